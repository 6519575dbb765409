#pragma once

#include "TFramePacer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// The frame timer. It ticks on the display's refresh (never faster than the
// screen shows frames, so it does not keep a core busy) and, with
// ActiveOnly, only while the application is the active one. On demand (the
// drawing surface it is attached to sets that), it ticks only while a frame
// is owed: from a Wake until a tick in which nothing wakes it again, so an
// unchanging picture costs no frames at all.
class TDXTimer : public QObject
{
    Q_OBJECT
public:
    explicit TDXTimer(QObject* owner = nullptr);

    bool ActiveOnly = true;
    int Interval = 0; // shortest time between ticks in ms; 0: every refresh

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    bool OnDemand() const { return FOnDemand; }
    void SetOnDemand(bool onDemand);
    // Whether ticks are coming now (enabled, active when ActiveOnly, and a
    // frame owed when on demand).
    bool Running() const { return FTimer.isActive(); }
    // Time between ticks in whole ms, from the screen's refresh rate; the
    // ticks themselves keep the exact period on average.
    int TickInterval() const;

    // The application's activity as the timer last heard of it. It follows
    // QGuiApplication::applicationStateChanged; tests may feed it directly,
    // as the offscreen platform never leaves the active state by itself.
    void SetApplicationState(Qt::ApplicationState state);

    // The next frame could differ from the last one shown: a frame is owed,
    // due at the next refresh.
    void Wake();

signals:
    // lagCount: milliseconds since the previous tick, at least 1; after the
    // timer slept on demand, since the Wake.
    void OnTimer(QObject* sender, int lagCount);

private:
    bool ShouldRun() const;
    qint64 PeriodNs() const;
    void Update();
    void Tick();

    QTimer FTimer;
    QElapsedTimer FClock; // runs from construction: the pacer's time
    QElapsedTimer FSince; // since the previous tick, or the Wake after a sleep
    TFramePacer FPacer;
    bool FEnabled = true;
    bool FOnDemand = false;
    bool FOwed = true;
    bool FInTick = false;
    bool FAppActive = false;
};

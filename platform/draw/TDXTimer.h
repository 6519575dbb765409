#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// The frame timer. It ticks once per display refresh (never faster than the
// screen shows frames, so it does not keep a core busy) and, with
// ActiveOnly, only while the application is the active one.
class TDXTimer : public QObject
{
    Q_OBJECT
public:
    explicit TDXTimer(QObject* owner = nullptr);

    bool ActiveOnly = true;
    int Interval = 0; // shortest time between ticks in ms; 0: every refresh

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    // Whether ticks are coming now (enabled, and active when ActiveOnly).
    bool Running() const { return FTimer.isActive(); }
    // Time between ticks, from the screen's refresh rate.
    int TickInterval() const;

    // The application's activity as the timer last heard of it. It follows
    // QGuiApplication::applicationStateChanged; tests may feed it directly,
    // as the offscreen platform never leaves the active state by itself.
    void SetApplicationState(Qt::ApplicationState state);

signals:
    // lagCount: milliseconds since the previous tick, at least 1.
    void OnTimer(QObject* sender, int lagCount);

private:
    void Update();
    void Tick();

    QTimer FTimer;
    QElapsedTimer FSince;
    bool FEnabled = true;
    bool FInTick = false;
    bool FAppActive = false;
};

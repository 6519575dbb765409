#pragma once

#include <QObject>
#include <QTimer>

// A window timer in the class library's manner. Setting Interval or Enabled
// to the value it already has leaves a running countdown alone; a different
// interval restarts the countdown while the timer is enabled.
class TTimer : public QObject
{
    Q_OBJECT
public:
    explicit TTimer(QObject* owner = nullptr);

    int Interval() const { return FInterval; }
    void SetInterval(int ms);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    // Milliseconds until the next tick, -1 while the timer is stopped.
    int RemainingTime() const { return FTimer.remainingTime(); }

signals:
    // Fires every Interval ms while enabled. Errors escaping a handler are
    // shown by the application and do not stop the timer.
    void OnTimer(QObject* sender);

private:
    void UpdateTimer();
    void Fire();

    QTimer FTimer;
    int FInterval = 1000;
    bool FEnabled = true;
};

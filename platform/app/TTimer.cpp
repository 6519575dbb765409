#include "TTimer.h"

#include "TApplication.h"

TTimer::TTimer(QObject* owner) : QObject(owner)
{
    // Precise, so that a countdown is exactly the interval it was given: the
    // pause after two cards is counted from the second card.
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, &TTimer::Fire);
    UpdateTimer();
}

void TTimer::SetInterval(int ms)
{
    if (ms == FInterval)
        return;
    FInterval = ms;
    UpdateTimer();
}

void TTimer::SetEnabled(bool enabled)
{
    if (enabled == FEnabled)
        return;
    FEnabled = enabled;
    UpdateTimer();
}

void TTimer::UpdateTimer()
{
    FTimer.stop();
    if (FEnabled && FInterval > 0)
        FTimer.start(FInterval);
}

void TTimer::Fire()
{
    // A handler's error ends the handler, not the timer: it is shown here,
    // where the tick enters the game, and the next tick comes as usual.
    Application()->RaiseSafely([this] { emit OnTimer(this); });
}

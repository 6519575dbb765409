#include "TDXTimer.h"

#include "TApplication.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace {

constexpr double FallbackRefreshRate = 60.0;

double RefreshRate()
{
    const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    const double rate = screen ? screen->refreshRate() : 0.0;
    return rate > 0.0 ? rate : FallbackRefreshRate;
}

} // namespace

TDXTimer::TDXTimer(QObject* owner) : QObject(owner)
{
    // A coarse timer may drift by up to 5 %, which shows as uneven frames.
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, &TDXTimer::Tick);
    if (qGuiApp) {
        FAppActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                &TDXTimer::SetApplicationState);
    }
    Update();
}

void TDXTimer::SetEnabled(bool enabled)
{
    FEnabled = enabled;
    Update();
}

int TDXTimer::TickInterval() const
{
    const int refresh = std::max(1, int(std::lround(1000.0 / RefreshRate())));
    return Interval > 0 ? std::max(refresh, Interval) : refresh;
}

void TDXTimer::SetApplicationState(Qt::ApplicationState state)
{
    FAppActive = state == Qt::ApplicationActive;
    Update();
}

void TDXTimer::Update()
{
    const bool run = FEnabled && (!ActiveOnly || FAppActive);
    if (!run) {
        FTimer.stop();
        return;
    }
    if (FTimer.isActive() && FTimer.interval() == TickInterval())
        return;
    FTimer.start(TickInterval());
    // Lags count from the previous tick, also across a pause while the
    // application was inactive; only the first start has none before it.
    if (!FSince.isValid())
        FSince.start();
}

void TDXTimer::Tick()
{
    // ActiveOnly and Interval are plain settings; pick up a change made
    // since the timer was started.
    Update();
    if (!FTimer.isActive())
        return;
    // A handler that opens a modal box runs a nested event loop in which
    // this timer still fires; those ticks are dropped, not stacked.
    if (FInTick)
        return;
    FInTick = true;
    const auto leave = qScopeGuard([this] { FInTick = false; });
    const int lag = int(std::max<qint64>(1, FSince.restart()));
    Application()->RaiseSafely([this, lag] { emit OnTimer(this, lag); });
}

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
    // Each tick is one wait to the next due time of the pacer. A coarse
    // timer may drift by up to 5 %, which shows as uneven frames.
    FTimer.setSingleShot(true);
    FTimer.setTimerType(Qt::PreciseTimer);
    FClock.start();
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

void TDXTimer::SetOnDemand(bool onDemand)
{
    FOnDemand = onDemand;
    Update();
}

int TDXTimer::TickInterval() const
{
    return std::max(1, int(std::lround(double(PeriodNs()) / 1e6)));
}

void TDXTimer::SetApplicationState(Qt::ApplicationState state)
{
    const bool wasActive = FAppActive;
    FAppActive = state == Qt::ApplicationActive;
    // The window may have been covered or changed while the application
    // was away: show a fresh frame on its return.
    if (FAppActive && !wasActive)
        Wake();
    else
        Update();
}

void TDXTimer::Wake()
{
    // Asleep on demand: the frame this wakes covers the time from here, not
    // the idle stretch before, which showed one unchanging picture.
    if (FOnDemand && !FOwed && !FInTick)
        FSince.restart();
    FOwed = true;
    Update();
}

bool TDXTimer::ShouldRun() const
{
    return FEnabled && (!ActiveOnly || FAppActive) && (!FOnDemand || FOwed);
}

qint64 TDXTimer::PeriodNs() const
{
    const auto refresh = qint64(std::llround(1e9 / RefreshRate()));
    return std::max(refresh, qint64(Interval) * 1000000);
}

void TDXTimer::Update()
{
    if (!ShouldRun()) {
        FTimer.stop();
        return;
    }
    if (FTimer.isActive())
        return;
    FPacer.SetPeriod(PeriodNs());
    FTimer.start(FPacer.NextWait(FClock.nsecsElapsed()));
    // Lags count from the previous tick, also across a pause while the
    // application was inactive; only the first start has none before it.
    if (!FSince.isValid())
        FSince.start();
}

void TDXTimer::Tick()
{
    // ActiveOnly and Interval are plain settings; pick up a change made
    // since this tick was scheduled.
    if (!ShouldRun()) {
        Update();
        return;
    }
    // A handler that opens a modal box runs a nested event loop in which
    // this timer may be started again; those ticks are dropped, not
    // stacked, and the outer tick schedules the next one when it is done.
    if (FInTick)
        return;
    FInTick = true;
    const auto leave = qScopeGuard([this] {
        FInTick = false;
        Update();
    });
    // Whatever changes from here on, the handler included, owes one more
    // frame; a handler that changes nothing lets the timer sleep.
    FOwed = false;
    const int lag = int(std::max<qint64>(1, FSince.restart()));
    Application()->RaiseSafely([this, lag] { emit OnTimer(this, lag); });
}

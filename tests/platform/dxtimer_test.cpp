// Frame timer: paced to the display, only while the application is active,
// never re-entered from a nested event loop.
#include "Exception.h"
#include "Settle.h"
#include "TApplication.h"
#include "TDXTimer.h"
#include "WaitFor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace {

class DXTimerTest : public ::testing::Test
{
protected:
    DXTimerTest()
    {
        timer.SetApplicationState(Qt::ApplicationActive);
        QObject::connect(&timer, &TDXTimer::OnTimer, [this](QObject* sender, int lag) {
            EXPECT_EQ(sender, &timer);
            lags.push_back(lag);
        });
    }

    int Ticks() const { return int(lags.size()); }

    TDXTimer timer;
    std::vector<int> lags;
};

TEST_F(DXTimerTest, TickIntervalFollowsTheScreenAndIntervalIsALowerBound)
{
    const double rate = QGuiApplication::primaryScreen()->refreshRate();
    const int refresh = int(std::lround(1000.0 / (rate > 0 ? rate : 60.0)));
    ASSERT_GE(refresh, 1);
    struct Case
    {
        int interval;
        int expected;
    };
    for (const Case& c : {Case{0, refresh}, Case{-5, refresh}, Case{1, refresh},
                          Case{refresh + 80, refresh + 80}}) {
        SCOPED_TRACE(c.interval);
        timer.Interval = c.interval;
        EXPECT_EQ(timer.TickInterval(), c.expected);
    }
}

TEST_F(DXTimerTest, TicksWhileActiveAndStopsWhenInactive)
{
    EXPECT_TRUE(timer.Running());
    ASSERT_TRUE(WaitFor([&] { return Ticks() >= 3; }));

    timer.SetApplicationState(Qt::ApplicationInactive);
    EXPECT_FALSE(timer.Running());
    lags.clear();
    RunFor(150);
    EXPECT_EQ(Ticks(), 0);

    timer.SetApplicationState(Qt::ApplicationActive);
    EXPECT_TRUE(timer.Running());
    EXPECT_TRUE(WaitFor([&] { return Ticks() >= 2; }));
}

TEST_F(DXTimerTest, FollowsTheApplicationsStateSignal)
{
    struct Case
    {
        Qt::ApplicationState state;
        bool running;
    };
    for (const Case& c : {Case{Qt::ApplicationInactive, false}, Case{Qt::ApplicationActive, true},
                          Case{Qt::ApplicationHidden, false}, Case{Qt::ApplicationActive, true},
                          Case{Qt::ApplicationSuspended, false}}) {
        SCOPED_TRACE(c.state);
        emit qGuiApp->applicationStateChanged(c.state);
        EXPECT_EQ(timer.Running(), c.running);
    }
    // Leave the other tests the state the window system reported.
    emit qGuiApp->applicationStateChanged(QGuiApplication::applicationState());
}

TEST_F(DXTimerTest, WithoutActiveOnlyItTicksWhileInactive)
{
    timer.ActiveOnly = false;
    timer.SetApplicationState(Qt::ApplicationInactive);
    EXPECT_TRUE(timer.Running());
    EXPECT_TRUE(WaitFor([&] { return Ticks() >= 2; }));
}

TEST_F(DXTimerTest, DisabledTimerDoesNotTickEvenWhenActive)
{
    timer.SetEnabled(false);
    EXPECT_FALSE(timer.Enabled());
    EXPECT_FALSE(timer.Running());
    timer.SetApplicationState(Qt::ApplicationActive);
    EXPECT_FALSE(timer.Running());
    RunFor(100);
    EXPECT_EQ(Ticks(), 0);

    timer.SetEnabled(true);
    EXPECT_TRUE(timer.Running());
    EXPECT_TRUE(WaitFor([&] { return Ticks() >= 1; }));
}

TEST(DXTimerLag, LagCountIsTheTimeSinceThePreviousTick)
{
    QElapsedTimer wall;
    wall.start();
    TDXTimer timer; // lags count from here
    timer.SetApplicationState(Qt::ApplicationActive);
    std::vector<int> lags;
    QObject::connect(&timer, &TDXTimer::OnTimer, [&](QObject*, int lag) { lags.push_back(lag); });
    ASSERT_TRUE(WaitFor([&] { return lags.size() >= 10; }));
    const qint64 elapsed = wall.elapsed();

    long long sum = 0;
    for (int lag : lags) {
        EXPECT_GE(lag, 1);
        sum += lag;
    }
    // Each lag counts from the tick before, so together they cover the run
    // once; counted from the start they would add up to many times it.
    EXPECT_LE(sum, elapsed + qint64(lags.size()));
}

// A handler that opens a modal box runs a nested event loop. The window
// system may report the application leaving and coming back meanwhile,
// which starts the timer afresh inside that loop.
struct NestedCase
{
    const char* name;
    bool reactivatedInside;
};

TEST_F(DXTimerTest, NestedEventLoopInAHandlerGetsNoReentrantTick)
{
    for (const NestedCase& c :
         {NestedCase{"plain nested loop", false}, NestedCase{"switched away and back", true}}) {
        SCOPED_TRACE(c.name);
        int depth = 0;
        int deepest = 0;
        int calls = 0;
        int lagAfterNestedLoop = 0;
        auto connection = QObject::connect(&timer, &TDXTimer::OnTimer, [&](QObject*, int lag) {
            ++calls;
            if (calls == 2)
                lagAfterNestedLoop = lag;
            deepest = std::max(deepest, ++depth);
            if (calls == 1) {
                if (c.reactivatedInside) {
                    timer.SetApplicationState(Qt::ApplicationInactive);
                    timer.SetApplicationState(Qt::ApplicationActive);
                }
                RunFor(150);
            }
            --depth;
        });
        const bool ticked = WaitFor([&] { return calls >= 3; });
        QObject::disconnect(connection);
        ASSERT_TRUE(ticked);
        EXPECT_EQ(deepest, 1);
        // The ticks dropped during the nested loop do not restart the lag.
        EXPECT_GE(lagAfterNestedLoop, 140);
    }
}

TEST_F(DXTimerTest, ErrorInTheHandlerIsShownAndTicksGoOn)
{
    std::vector<QString> shown;
    int boxesOpen = 0;
    int ticksWhileBoxOpen = 0;
    auto watch =
        QObject::connect(Application(), &TApplication::ExceptionShown, [&](const QString& text) {
            shown.push_back(text);
            ++boxesOpen;
            // Keep the box open a while: no tick
            // may reach the handler meanwhile.
            QTimer::singleShot(100, [&] {
                if (QWidget* box = QApplication::activeModalWidget())
                    box->close();
                --boxesOpen;
            });
        });
    int calls = 0;
    QObject::connect(&timer, &TDXTimer::OnTimer, [&] {
        if (boxesOpen > 0)
            ++ticksWhileBoxOpen;
        if (++calls == 1)
            throw Exception(QStringLiteral("Frame failed"));
    });
    const bool ticked = WaitFor([&] { return calls >= 3; });
    QObject::disconnect(watch);

    ASSERT_TRUE(ticked);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringLiteral("Frame failed."));
    EXPECT_EQ(ticksWhileBoxOpen, 0);
    EXPECT_TRUE(timer.Running());
}

} // namespace

namespace {

// On demand, as the drawing surface sets it: a tick for each wake, then
// sleep. Running() is the timer's own word on whether a tick is coming, so
// these tests need no clock. Each starts once the first frame is done.
class OnDemandTimerTest : public DXTimerTest
{
protected:
    OnDemandTimerTest() { timer.SetOnDemand(true); }

    void SetUp() override
    {
        ASSERT_TRUE(Settle(timer)) << "the timer never sleeps";
        firstFrames = Ticks();
        lags.clear();
    }

    int firstFrames = 0;
};

TEST_F(OnDemandTimerTest, TicksForTheFirstFrameThenSleepsUntilWoken)
{
    EXPECT_EQ(firstFrames, 1);
    RunFor(150);
    EXPECT_EQ(Ticks(), 0);

    timer.Wake();
    EXPECT_TRUE(timer.Running());
    ASSERT_TRUE(Settle(timer));
    EXPECT_EQ(Ticks(), 1);
}

TEST_F(OnDemandTimerTest, WakesCountOnceUntilTheirTick)
{
    timer.Wake();
    timer.Wake();
    timer.Wake();
    ASSERT_TRUE(Settle(timer));
    EXPECT_EQ(Ticks(), 1);
}

TEST_F(OnDemandTimerTest, AWakeInsideTheTickOwesOneMoreFrame)
{
    bool woken = false;
    QObject::connect(&timer, &TDXTimer::OnTimer, [&] {
        if (!std::exchange(woken, true))
            timer.Wake();
    });
    timer.Wake();
    ASSERT_TRUE(Settle(timer));
    EXPECT_EQ(Ticks(), 2);
}

TEST_F(OnDemandTimerTest, AfterASleepTheLagCountsFromTheWake)
{
    RunFor(200);
    QElapsedTimer sinceWake;
    qint64 wokenFor = -1;
    QObject::connect(&timer, &TDXTimer::OnTimer, [&] { wokenFor = sinceWake.elapsed(); });
    sinceWake.start();
    timer.Wake();
    ASSERT_TRUE(Settle(timer));
    ASSERT_EQ(Ticks(), 1);
    // Not the 200 ms and more of unchanged picture since the last tick.
    EXPECT_LE(lags[0], wokenFor + 1);
}

TEST_F(OnDemandTimerTest, AWakeWhileHeldBackIsOwedUntilReleased)
{
    struct Case
    {
        const char* name;
        std::function<void(TDXTimer&)> hold;
        std::function<void(TDXTimer&)> release;
    };
    const Case cases[] = {
        {"application inactive",
         [](TDXTimer& t) { t.SetApplicationState(Qt::ApplicationInactive); },
         [](TDXTimer& t) { t.SetApplicationState(Qt::ApplicationActive); }},
        {"disabled", [](TDXTimer& t) { t.SetEnabled(false); },
         [](TDXTimer& t) { t.SetEnabled(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lags.clear();
        c.hold(timer);
        timer.Wake();
        EXPECT_FALSE(timer.Running());
        RunFor(100);
        EXPECT_EQ(Ticks(), 0);
        c.release(timer);
        ASSERT_TRUE(Settle(timer));
        EXPECT_EQ(Ticks(), 1);
    }
}

TEST_F(OnDemandTimerTest, TheApplicationsReturnAloneOwesAFrame)
{
    timer.SetApplicationState(Qt::ApplicationInactive);
    timer.SetApplicationState(Qt::ApplicationActive);
    EXPECT_TRUE(timer.Running());
    ASSERT_TRUE(Settle(timer));
    EXPECT_EQ(Ticks(), 1);
}

TEST_F(OnDemandTimerTest, BackToEveryRefreshWithoutOnDemand)
{
    timer.SetOnDemand(false);
    EXPECT_TRUE(timer.Running());
    EXPECT_TRUE(WaitFor([&] { return Ticks() >= 3; }));
}

} // namespace

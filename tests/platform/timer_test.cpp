// The window timer behind the pause after a turn's second card.
#include "Exception.h"
#include "ModalCloser.h"
#include "TTimer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace {

// Runs the event loop until quit() or until the safety limit has passed, so
// that a timer that never fires fails the test instead of hanging it.
class EventLoop
{
public:
    // Returns true when Quit() ended the loop and false when the limit did. Call Quit() from a
    // handler that runs inside the loop: a quit made before exec() has no effect.
    bool Run(int limitMs = 5000)
    {
        QTimer limit;
        limit.setSingleShot(true);
        bool timedOut = false;
        QObject::connect(&limit, &QTimer::timeout, &FLoop, [&] {
            timedOut = true;
            FLoop.quit();
        });
        limit.start(limitMs);
        FLoop.exec();
        return !timedOut;
    }
    void Quit() { FLoop.quit(); }

private:
    QEventLoop FLoop;
};

// A remaining time above 0 shows that the countdown has begun with construction alone.
TEST(TimerTest, StartsEnabledWithOneSecond)
{
    TTimer timer;
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000);
    EXPECT_GT(timer.RemainingTime(), 0);
    EXPECT_LE(timer.RemainingTime(), 1000);
}

TEST(TimerTest, FiresRepeatedlyWithItselfAsSender)
{
    TTimer timer;
    timer.SetInterval(10);
    EventLoop loop;
    int ticks = 0;
    QObject::connect(&timer, &TTimer::OnTimer, [&](QObject* sender) {
        EXPECT_EQ(sender, &timer);
        // Leaving the loop at the third tick keeps a fourth from being handled, so the count can
        // be compared exactly.
        if (++ticks == 3)
            loop.Quit();
    });
    EXPECT_TRUE(loop.Run());
    EXPECT_EQ(ticks, 3);
}

// RemainingTime() is -1 while nothing runs. An interval of 0 means stopped here, unlike a plain
// QTimer, which would fire on every pass of the event loop.
TEST(TimerTest, DisabledOrZeroIntervalDoesNotRun)
{
    const struct
    {
        bool enabled;
        int interval;
        bool running;
    } cases[] = {{true, 500, true}, {false, 500, false}, {true, 0, false}, {false, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << " " << c.interval);
        TTimer timer;
        timer.SetEnabled(c.enabled);
        timer.SetInterval(c.interval);
        EXPECT_EQ(timer.RemainingTime() >= 0, c.running);
    }
}

TEST(TimerTest, StoppedTimerDoesNotFire)
{
    TTimer timer;
    timer.SetInterval(5);
    timer.SetEnabled(false);
    int ticks = 0;
    QObject::connect(&timer, &TTimer::OnTimer, [&] { ++ticks; });
    EventLoop loop;
    // 100 ms would hold some twenty intervals of 5 ms, so reaching the limit is the success here.
    EXPECT_FALSE(loop.Run(100)); // runs to the limit
    EXPECT_EQ(ticks, 0);
}

// The pause: 5000 ms set once, then the same or a different interval set
// again while it runs.
class PauseCountdown : public ::testing::Test
{
protected:
    // The sleep lets the clock run without handling events. About 4600 ms are then left, so at
    // most 4800 means the countdown went on and more than 4800 means it began afresh, with some
    // 200 ms of slack.
    void SetUp() override
    {
        timer.SetEnabled(false);
        timer.SetInterval(5000);
        timer.SetEnabled(true);
        QThread::msleep(400);
    }

    TTimer timer;
};

TEST_F(PauseCountdown, SameIntervalLeavesTheCountdownRunning)
{
    timer.SetInterval(5000);
    EXPECT_LE(timer.RemainingTime(), 4800);
}

TEST_F(PauseCountdown, EnablingAgainLeavesTheCountdownRunning)
{
    timer.SetEnabled(true);
    EXPECT_LE(timer.RemainingTime(), 4800);
}

TEST_F(PauseCountdown, DifferentIntervalStartsTheCountdownAgain)
{
    // A new total of 2000 less the 400 already gone would leave 1600; more than 1800 proves a full
    // restart.
    timer.SetInterval(2000);
    EXPECT_GT(timer.RemainingTime(), 1800);
    EXPECT_LE(timer.RemainingTime(), 2000);
    timer.SetInterval(5000);
    EXPECT_GT(timer.RemainingTime(), 4800);
}

TEST_F(PauseCountdown, DifferentIntervalWhileDisabledDoesNotStartIt)
{
    timer.SetEnabled(false);
    timer.SetInterval(2000);
    // A new interval must be remembered without starting the timer; enabling it then counts from
    // the full 2000.
    EXPECT_EQ(timer.RemainingTime(), -1);
    timer.SetEnabled(true);
    EXPECT_GT(timer.RemainingTime(), 1800);
}

TEST(TimerTest, HandlerErrorIsShownAndTheTimerGoesOn)
{
    ModalCloser boxes;
    TTimer timer;
    timer.SetInterval(50);
    EventLoop loop;
    int ticks = 0;
    QObject::connect(&timer, &TTimer::OnTimer, [&] {
        // The exception must not escape into Qt's event loop. It ends up as an error box, its text
        // gaining a full stop, and the second tick shows that the timer survived.
        if (++ticks == 1)
            throw Exception("Wave 'openOK' not found");
        loop.Quit();
    });

    EXPECT_TRUE(loop.Run());

    EXPECT_EQ(boxes.Errors, QStringList({"Wave 'openOK' not found."}));
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace

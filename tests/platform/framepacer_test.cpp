// Frame pacing: waits in whole milliseconds that follow the display's exact
// refresh period, driven by a clock of the test's own.
#include "TFramePacer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr qint64 Ms = 1000000;

struct RateCase
{
    double hz;
};

class FramePacerRates : public ::testing::TestWithParam<RateCase>
{
};

TEST_P(FramePacerRates, TicksKeepTheRefreshPeriodOnAverageWithNoDrift)
{
    const double hz = GetParam().hz;
    const auto period = qint64(std::llround(1e9 / hz));
    TFramePacer pacer;
    pacer.SetPeriod(period);
    const int wholeMs = int(period / Ms);
    qint64 now = 5 * Ms;
    const qint64 start = now + pacer.NextWait(now) * Ms;
    now = start;
    const int ticks = int(std::lround(hz * 10)); // ten seconds of frames
    for (int i = 0; i < ticks; ++i) {
        const int wait = pacer.NextWait(now);
        // Each wait rounds the period to a neighbouring whole millisecond.
        ASSERT_GE(wait, wholeMs) << "tick " << i;
        ASSERT_LE(wait, wholeMs + 1) << "tick " << i;
        now += wait * Ms;
        // Never more than half a millisecond off the exact grid.
        ASSERT_LE(std::llabs(now - start - (i + 1) * period), Ms / 2) << "tick " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, FramePacerRates,
                         ::testing::Values(RateCase{60.0}, RateCase{59.94}, RateCase{75.0},
                                           RateCase{144.0}, RateCase{50.0}),
                         [](const auto& info) {
                             return "Hz" + std::to_string(int(info.param.hz));
                         });

TEST(FramePacer, TheFirstTickIsDueAtOnce)
{
    TFramePacer pacer;
    pacer.SetPeriod(16667 * 1000);
    EXPECT_EQ(pacer.NextWait(123 * Ms), 0);
}

TEST(FramePacer, AfterASleepTheNextTickComesWithinOnePeriodOnTheSameGrid)
{
    TFramePacer pacer;
    const qint64 period = 20 * Ms;
    pacer.SetPeriod(period);
    ASSERT_EQ(pacer.NextWait(0), 0); // due at 0: the grid is 0, 20, 40...
    struct Case
    {
        qint64 wokenAt;
        int wait;
    };
    // Woken long after the last tick, at various points between two grid
    // points: the wait is to the next one, never a full idle stretch.
    for (const Case& c : {Case{1000 * Ms + 3 * Ms, 17}, Case{5000 * Ms + 19 * Ms, 1},
                          Case{9000 * Ms, 0}, Case{12345 * Ms, 15}}) {
        SCOPED_TRACE(c.wokenAt);
        EXPECT_EQ(pacer.NextWait(c.wokenAt), c.wait);
    }
}

TEST(FramePacer, ATickThatCameEarlyIsNotDueAgainAtOnce)
{
    TFramePacer pacer;
    pacer.SetPeriod(16667 * 1000);
    ASSERT_EQ(pacer.NextWait(0), 0);
    ASSERT_EQ(pacer.NextWait(0), 17); // due at 16.667 ms
    // That wait ended at 16.5 ms, before its due time: the next tick is the
    // one due at 33.333 ms, not a second one at 16.667.
    EXPECT_EQ(pacer.NextWait(16 * Ms + Ms / 2), 17);
}

TEST(FramePacer, ALongerPeriodAppliesFromTheLastDueTime)
{
    TFramePacer pacer;
    pacer.SetPeriod(10 * Ms);
    ASSERT_EQ(pacer.NextWait(0), 0);
    ASSERT_EQ(pacer.NextWait(0), 10);
    pacer.SetPeriod(100 * Ms);
    EXPECT_EQ(pacer.NextWait(10 * Ms), 100);
}

} // namespace

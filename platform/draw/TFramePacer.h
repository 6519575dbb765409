#pragma once

#include <QtGlobal>

// When the frame timer's next tick is due. Ticks are due on a grid of whole
// refresh periods, kept in nanoseconds, so that a timer that only counts
// whole milliseconds still follows the display: at 60 Hz the waits are 16
// or 17 ms and average 16.67, where a fixed 17 ms would fall a frame behind
// the display about every 0.85 s.
class TFramePacer
{
public:
    // The period between ticks; a new one applies from the last due time.
    void SetPeriod(qint64 periodNs);

    // Milliseconds from now to the next due time: one period after the last
    // one handed out or, when that has passed (the first tick, or after the
    // timer slept), the first grid point from now, so within one period.
    int NextWait(qint64 nowNs);

private:
    qint64 FPeriod = 1;
    qint64 FDue = -1; // the last due time handed out; none yet
};

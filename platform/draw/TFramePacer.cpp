#include "TFramePacer.h"

#include <algorithm>

namespace {

constexpr qint64 NsPerMs = 1000000;

} // namespace

void TFramePacer::SetPeriod(qint64 periodNs)
{
    FPeriod = std::max<qint64>(1, periodNs);
}

int TFramePacer::NextWait(qint64 nowNs)
{
    if (FDue < 0)
        FDue = nowNs - FPeriod;
    FDue += FPeriod;
    // Fallen behind: the first due time not before now, on the same grid.
    if (FDue < nowNs)
        FDue += (nowNs - FDue + FPeriod - 1) / FPeriod * FPeriod;
    // Rounded to the nearest millisecond, so a wait is early or late by at
    // most half of one and the errors do not add up.
    return int((FDue - nowNs + NsPerMs / 2) / NsPerMs);
}

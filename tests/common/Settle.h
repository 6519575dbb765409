#pragma once

#include "TDXTimer.h"
#include "WaitFor.h"

// Runs the event loop until a frame timer on demand has drawn every frame it
// owed and sleeps; false when it does not within the bound.
inline bool Settle(const TDXTimer& timer, int ms = 5000)
{
    return WaitFor([&] { return !timer.Running(); }, ms);
}

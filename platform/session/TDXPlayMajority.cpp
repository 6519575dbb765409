#include "TDXPlayMajority.h"

void TDXPlayMajority::Add(bool counted, bool heard)
{
    if (!counted)
        return;
    if (FCounted++ == 0)
        FEarliestHeard = heard;
    FHeard += heard ? 1 : 0;
}

bool TDXPlayMajority::Holds() const
{
    if (2 * FHeard != FCounted)
        return 2 * FHeard > FCounted;
    // Exactly half: the half with the earliest joined of them goes on.
    return FEarliestHeard;
}

#pragma once

#include "GameMessages.h"

#include <array>

// The card values of a deal that runs twice through every value in order,
// shift values on: card n shows value (n - 1 + shift) mod 18, plus one.
inline std::array<qint32, CardCount> CyclicDeal(int shift = 0)
{
    std::array<qint32, CardCount> values{};
    for (int i = 0; i < CardCount; ++i)
        values[size_t(i)] = (i + shift) % CardValueCount + 1;
    return values;
}

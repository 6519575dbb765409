#pragma once

#include <QtGlobal>

// Card states: plain integers, as they travel in the game's own logic.
constexpr qint32 csFaceDown = 0;
constexpr qint32 csFaceUp = 1;
constexpr qint32 csRemoved = 2;

// One card of the current deal. Number and value never change after the
// deal; only the state does.
class TPelmioTable
{
public:
    qint32 FNumber = 0; // 1..36, its place on the board, row by row
    qint32 FValue = 0;  // 1..18, also the index of its face picture
    qint32 FState = csFaceDown;
};

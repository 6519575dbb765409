#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <array>

// Game message types, the first little-endian word of every block.
constexpr qint32 gmDeal = 1;
constexpr qint32 gmTurn = 2;
constexpr qint32 gmOpenCard = 3;
constexpr qint32 gmRemoveCard = 4;
constexpr qint32 gmCloseCard = 5;
constexpr qint32 gmPoint = 6;
constexpr qint32 gmNextRound = 7;

constexpr int CardCount = 36;
constexpr int CardValueCount = 18;

// Types 2 to 7: eight bytes on the wire.
struct TGameMessage
{
    qint32 MsgType = 0;
    qint32 MsgValue = 0;

    static constexpr int Size = 8;
    QByteArray ToBytes() const;
};

// Type 1: the 36 card values of a deal, card 1 first; 148 bytes.
struct TDealMessage
{
    qint32 MsgType = gmDeal;
    std::array<qint32, CardCount> CardValues{};

    static constexpr int Size = 4 + 4 * CardCount;
    QByteArray ToBytes() const;
};

// The little-endian word at a word index of a block; the caller has checked
// that the block is long enough.
qint32 MessageWord(const QByteArray& data, int wordIndex);

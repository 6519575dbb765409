// The game's wire format.
#include "GameMessages.h"

#include <gtest/gtest.h>

// Pins the byte layout of the messages: each field is a 32-bit word sent low byte first, so a type
// with one value makes 8 bytes and a deal makes 4 * (1 + 36) = 148.
TEST(MessagesTest, ShortMessagesAreTwoLittleEndianWords)
{
    EXPECT_EQ(TGameMessage({gmOpenCard, 12}).ToBytes(), QByteArray::fromHex("030000000c000000"));
    // The top bit has to survive: 0x80000001 is negative as a qint32 and goes out as 01 00 00 80.
    EXPECT_EQ(TGameMessage({gmTurn, qint32(0x80000001u)}).ToBytes(),
              QByteArray::fromHex("0200000001000080"));
    EXPECT_EQ(TGameMessage({gmNextRound, 0}).ToBytes(), QByteArray::fromHex("0700000000000000"));
}

TEST(MessagesTest, ADealIs148BytesWithCardNAtOffsetFourTimesN)
{
    TDealMessage deal;
    // Neighbouring cards get different values (8, 15, 4 for cards 1 to 3), so a word at the wrong
    // offset shows up.
    for (int n = 1; n <= 36; ++n)
        deal.CardValues[size_t(n - 1)] = (n * 7) % 18 + 1;
    const QByteArray bytes = deal.ToBytes();
    ASSERT_EQ(bytes.size(), 148);
    EXPECT_EQ(MessageWord(bytes, 0), gmDeal);
    for (int n = 1; n <= 36; ++n) {
        EXPECT_EQ(MessageWord(bytes, n), (n * 7) % 18 + 1);
        EXPECT_EQ(quint8(bytes[4 * n]), quint8((n * 7) % 18 + 1)) << "little-endian low byte first";
    }
}

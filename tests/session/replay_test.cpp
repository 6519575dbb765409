// What a link keeps to send again over a fresh connection: every frame the
// other end has not confirmed, and nothing it has.
#include "TDXPlayReplay.h"

#include <gtest/gtest.h>

namespace {

TDXPlayReplay Sent(int frames)
{
    TDXPlayReplay replay;
    for (int n = 1; n <= frames; ++n)
        replay.Add(QByteArray(n, char('0' + n)));
    return replay;
}

} // namespace

TEST(LinkReplay, SendsAgainWhatCameAfterTheFramesTaken)
{
    TDXPlayReplay replay = Sent(4);
    EXPECT_EQ(replay.Sent(), 4u);
    EXPECT_EQ(replay.Bytes(), 1 + 2 + 3 + 4);
    QByteArray again;
    ASSERT_TRUE(replay.After(2, again));
    EXPECT_EQ(again, "333"
                     "4444");
    EXPECT_EQ(replay.Bytes(), 3 + 4);
    // Confirmed frames are gone for good; the rest stays until confirmed.
    ASSERT_TRUE(replay.After(2, again));
    EXPECT_EQ(again, "333"
                     "4444");
    ASSERT_TRUE(replay.After(4, again));
    EXPECT_TRUE(again.isEmpty());
    EXPECT_EQ(replay.Bytes(), 0);
    replay.Add("x");
    EXPECT_EQ(replay.Sent(), 5u);
    ASSERT_TRUE(replay.After(4, again));
    EXPECT_EQ(again, "x");
}

// A count below one confirmed before, or above what was ever sent, is no
// count an honest end gives: nothing changes.
TEST(LinkReplay, RefusesACountThatCannotBe)
{
    TDXPlayReplay replay = Sent(4);
    ASSERT_TRUE(replay.Confirm(3));
    QByteArray again = "untouched";
    EXPECT_FALSE(replay.Confirm(2));
    EXPECT_FALSE(replay.Confirm(5));
    EXPECT_FALSE(replay.After(2, again));
    EXPECT_FALSE(replay.After(5, again));
    EXPECT_EQ(again, "untouched");
    EXPECT_EQ(replay.Sent(), 4u);
    EXPECT_EQ(replay.Bytes(), 4);
    EXPECT_TRUE(replay.Confirm(3));
}

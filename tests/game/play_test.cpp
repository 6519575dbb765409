// A whole single-play game through the real window: the connect panel,
// card clicks by position, the real pauses and the next round.
#include "GameFixture.h"

#include "TTimer.h"

using PlayTest = GameFixture;

TEST_F(PlayTest, ARoundPlayedByClicksWithItsPausesSoundsAndScores)
{
    // An empty name is refused first.
    QTest::mouseClick(probe->BitBtn1(), Qt::LeftButton);
    EXPECT_EQ(boxes.Messages, QStringList{QStringLiteral("Ierakstiet spēlētāja vārdu")});
    ASSERT_TRUE(probe->pnConnect()->isVisible());

    QTest::keyClicks(probe->edPlayer(), QStringLiteral("J"));
    probe->edPlayer()->insert(QStringLiteral("ānis")); // QTest types ASCII only
    QTest::mouseClick(probe->BitBtn1(), Qt::LeftButton);
    ASSERT_FALSE(probe->pnConnect()->isVisible());
    ASSERT_EQ(probe->Cards().Count(), 36);

    // A miss: both cards turn back once its five-second pause is over.
    const auto [a, b] = FindMiss();
    ClickCard(a);
    ClickCard(b);
    EXPECT_EQ(probe->GetCardState(a), csFaceUp);
    EXPECT_EQ(probe->GetCardState(b), csFaceUp);
    QTest::qWait(4000);
    EXPECT_EQ(probe->GetCardState(a), csFaceUp) << "still within the pause";
    QTRY_COMPARE_WITH_TIMEOUT(probe->GetCardState(a), csFaceDown, 3000);
    EXPECT_EQ(probe->GetCardState(b), csFaceDown);

    // A pair: taken after two seconds, and the player goes on.
    const auto [c, d] = FindPair();
    ClickCard(c);
    ClickCard(d);
    QTRY_COMPARE_WITH_TIMEOUT(probe->GetCardState(c), csRemoved, 3000);
    EXPECT_EQ(probe->GetCardState(d), csRemoved);
    EXPECT_EQ(probe->Field(1, "POINT"), 1);

    // The other 17 pairs, each pause cut short: the round is over and the
    // next one is dealt with the points in the total.
    for (int pair = 0; pair < 17; ++pair) {
        const auto [e, f] = FindPair();
        ClickCard(e);
        ClickCard(f);
        ASSERT_TRUE(probe->Pause().Enabled());
        probe->EndPause();
    }
    for (int n = 1; n <= 36; ++n)
        ASSERT_EQ(probe->GetCardState(n), csFaceDown);
    EXPECT_EQ(probe->Field(1, "ALL"), 18);
    EXPECT_EQ(probe->Field(1, "POINT"), 0);

    QStringList expected = {QStringLiteral("open"), QStringLiteral("openBAD")};
    for (int pair = 0; pair < 18; ++pair)
        expected << QStringLiteral("open") << QStringLiteral("openOK");
    EXPECT_EQ(sounds, expected);
    EXPECT_TRUE(boxes.Errors.isEmpty()) << boxes.Errors.join(QLatin1Char('\n')).toStdString();
}

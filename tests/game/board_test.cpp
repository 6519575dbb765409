// The card board: deals, look-ups by card number and the closed-card test.
#include "Deals.h"
#include "GameFixture.h"

using BoardTest = GameFixture;

// With no deal made the card list is empty, so look-ups give -1 for 1, 18 and 36 just as for
// numbers off the board.
TEST_F(BoardTest, BeforeTheFirstDealNoNumberFindsACard)
{
    for (int n : {-1, 0, 1, 18, 36, 37}) {
        EXPECT_EQ(probe->GetCardState(n), -1) << n;
        EXPECT_EQ(probe->GetCardValue(n), -1) << n;
        probe->SetCardState(n, csFaceUp);
    }
    // Setting the state of a card that is not found must be ignored: an entry added for it would
    // show up in this count.
    EXPECT_EQ(probe->Cards().Count(), 0);
    EXPECT_FALSE(probe->HasClosedCards());
}

TEST_F(BoardTest, ADealKeysCardsOneToThirtySixInOrderFaceDown)
{
    // The shift keeps values apart from card numbers: card 1 shows 6, card 13 shows 18 and card 14
    // starts again at 1.
    const auto values = CyclicDeal(5);
    probe->LayOutCards(values);
    ASSERT_EQ(probe->Cards().Count(), 36);
    for (int n = 1; n <= 36; ++n) {
        // Keys are numbers as text but stand in numeric order; sorted as text, "10" would come
        // before "2".
        EXPECT_EQ(probe->Cards().Strings(n - 1), QString::number(n));
        EXPECT_EQ(probe->Cards().Objects(n - 1)->FNumber, n);
        EXPECT_EQ(probe->GetCardState(n), csFaceDown);
        EXPECT_EQ(probe->GetCardValue(n), values[size_t(n - 1)]);
    }
    EXPECT_TRUE(probe->HasClosedCards());
}

TEST_F(BoardTest, NumbersOutsideTheBoardChangeNothing)
{
    probe->LayOutCards(CyclicDeal());
    for (int n : {0, -1, 37, 1000}) {
        EXPECT_EQ(probe->GetCardState(n), -1) << n;
        EXPECT_EQ(probe->GetCardValue(n), -1) << n;
    }
    probe->SetCardState(37, csFaceUp);
    probe->SetCardState(0, csRemoved);
    for (int n = 1; n <= 36; ++n)
        EXPECT_EQ(probe->GetCardState(n), csFaceDown) << n;
}

TEST_F(BoardTest, ClosedCardsCountOnlyFaceDownCards)
{
    struct Case
    {
        int removed;
        int faceUp;
        bool closed;
    } cases[] = {{36, 0, false}, {34, 2, false}, {35, 0, true}, {0, 0, true}};
    for (const Case& c : cases) {
        probe->LayOutCards(CyclicDeal());
        // n runs on through both loops: with 34 and 2, cards 1 to 34 are removed and 35 and 36
        // turned up, so none stays closed. With 35 and 0, card 36 alone keeps the answer true.
        int n = 1;
        for (int i = 0; i < c.removed; ++i)
            probe->SetCardState(n++, csRemoved);
        for (int i = 0; i < c.faceUp; ++i)
            probe->SetCardState(n++, csFaceUp);
        EXPECT_EQ(probe->HasClosedCards(), c.closed)
            << c.removed << " removed, " << c.faceUp << " up";
    }
}

TEST_F(BoardTest, ASecondDealReplacesEveryCardAndShowsHiddenSprites)
{
    probe->LayOutCards(CyclicDeal());
    for (int n = 1; n <= 36; ++n)
        probe->SetCardState(n, n % 2 ? csRemoved : csFaceUp);
    // The frame carries the card states over to the sprites. Sprites count from 0, so removed card
    // 1 is sprite 0 and open card 2 is sprite 1.
    probe->Frame();
    ASSERT_FALSE(probe->CardSprite(0)->Visible);
    ASSERT_EQ(probe->CardSprite(1)->FImageIndex, probe->GetCardValue(2));

    const auto second = CyclicDeal(7);
    probe->LayOutCards(second);
    // No frame is run after the second deal, so the deal itself must make the sprites visible
    // again and put them back to image 0.
    for (int n = 1; n <= 36; ++n) {
        EXPECT_EQ(probe->GetCardState(n), csFaceDown);
        EXPECT_EQ(probe->GetCardValue(n), second[size_t(n - 1)]);
        EXPECT_TRUE(probe->CardSprite(n - 1)->Visible);
        EXPECT_EQ(probe->CardSprite(n - 1)->FImageIndex, 0);
    }
}

TEST_F(BoardTest, ATakenCardTurnedBackCountsAsClosedButStaysHidden)
{
    probe->LayOutCards(CyclicDeal());
    for (int n = 1; n <= 36; ++n)
        probe->SetCardState(n, csRemoved);
    probe->Frame();
    // The closed-card test goes by the state alone, while a frame does not bring back a sprite
    // hidden by an earlier removal; a new deal does.
    probe->SetCardState(5, csFaceDown);
    EXPECT_EQ(probe->GetCardState(5), csFaceDown);
    EXPECT_TRUE(probe->HasClosedCards());
    probe->Frame();
    EXPECT_FALSE(probe->CardSprite(4)->Visible);
}

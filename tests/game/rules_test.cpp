// Rounds and turn play for the local player: the deal, opening cards and
// the end of the pause.
#include "GameFixture.h"

#include "TTimer.h"

#include <map>

using RulesTest = GameFixture;

TEST_F(RulesTest, SinglePlayOkDealsEveryValueTwiceAndGivesTheTurn)
{
    machine.StartSinglePlay();
    std::map<int, int> counts;
    for (int n = 1; n <= 36; ++n) {
        EXPECT_EQ(probe->GetCardState(n), csFaceDown);
        ++counts[probe->GetCardValue(n)];
    }
    // With 18 different values, each counted twice below, all 36 cards are accounted for.
    ASSERT_EQ(counts.size(), 18u);
    for (const auto& [value, count] : counts) {
        EXPECT_GE(value, 1);
        EXPECT_LE(value, 18);
        EXPECT_EQ(count, 2) << value;
    }
    EXPECT_TRUE(probe->MyTurn());
    EXPECT_EQ(probe->OpenCount(), 0);
    EXPECT_FALSE(probe->btBegin()->isEnabled());
    EXPECT_FALSE(probe->pnConnect()->isVisible());
    EXPECT_EQ(probe->PlayerCount(), 1);
    EXPECT_EQ(probe->Field(1, "STATUS"), 1);
    // The deal itself is silent; sounds come from opening cards.
    EXPECT_TRUE(sounds.isEmpty()) << sounds.join(QLatin1Char(',')).toStdString();
}

TEST_F(RulesTest, SaktDealsAnewAndDisablesItself)
{
    machine.StartSinglePlay();
    const int a = FindMiss().first;
    // One card is left open, so the face-down state and the count of 0 checked later can only come
    // from the new deal.
    probe->OpenCard(a);
    probe->btBegin()->setEnabled(true); // as a player's join enables it
    QTest::mouseClick(probe->btBegin(), Qt::LeftButton);
    EXPECT_FALSE(probe->btBegin()->isEnabled());
    EXPECT_EQ(probe->GetCardState(a), csFaceDown) << "a new deal";
    EXPECT_EQ(probe->OpenCount(), 0);
    EXPECT_TRUE(probe->MyTurn());
}

TEST_F(RulesTest, DealsDiffer)
{
    machine.StartSinglePlay();
    std::array<qint32, 36> first{};
    for (int n = 1; n <= 36; ++n)
        first[size_t(n - 1)] = probe->GetCardValue(n);
    // One card with another value is enough to tell two deals apart, and the loop stops at the
    // first such deal.
    bool differs = false;
    for (int attempt = 0; attempt < 5 && !differs; ++attempt) {
        QTest::qWait(2); // the generator is reseeded from the clock
        // The handler is called directly because a deal leaves the button disabled, and a disabled
        // button takes no mouse click.
        form->btBeginClick(nullptr);
        for (int n = 1; n <= 36; ++n)
            differs = differs || probe->GetCardValue(n) != first[size_t(n - 1)];
    }
    EXPECT_TRUE(differs);
}

TEST_F(RulesTest, RefusedClicksChangeNothing)
{
    machine.StartSinglePlay();
    // Plain copies: clang 14 cannot capture structured bindings.
    const auto miss = FindMiss();
    const int a = miss.first, b = miss.second;
    struct Case
    {
        const char* what;
        std::function<void()> prepare;
        int card;
    } cases[] = {
        {"not my turn", [&] { probe->SetMyTurn(false); }, a},
        {"face-up card", [&] { probe->SetCardState(a, csFaceUp); }, a},
        {"removed card", [&] { probe->SetCardState(a, csRemoved); }, a},
        {"no such card", [] {}, 37},
        {"two already open", [&] { probe->SetOpenCount(2); }, b},
    };
    for (const Case& c : cases) {
        // A new deal before each case restores the turn, the open count and the card states.
        // Without it the first case's lost turn would refuse all later clicks, and those cases
        // would pass for the wrong reason. The deal may change the values of a and b, but no case
        // depends on them.
        form->btBeginClick(nullptr);
        c.prepare();
        // The state is compared with itself, not with a constant, because the cases start from
        // different states and one asks for card 37, which is past the last card.
        const qint32 stateBefore = probe->GetCardState(c.card);
        const qint32 openBefore = probe->OpenCount();
        sounds.clear();
        probe->OpenCard(c.card);
        EXPECT_EQ(probe->GetCardState(c.card), stateBefore) << c.what;
        EXPECT_EQ(probe->OpenCount(), openBefore) << c.what;
        EXPECT_TRUE(sounds.isEmpty()) << c.what;
        EXPECT_FALSE(probe->Pause().Enabled()) << c.what;
    }
}

TEST_F(RulesTest, APairPausesTwoSecondsScoresAndKeepsTheTurn)
{
    machine.StartSinglePlay();
    const auto [a, b] = FindPair();
    probe->OpenCard(a);
    EXPECT_EQ(sounds, QStringList{QStringLiteral("open")});
    EXPECT_FALSE(probe->Pause().Enabled());
    probe->OpenCard(b);
    // The second card doesn't play "open" again: its sound tells the result, here "openOK".
    EXPECT_EQ(sounds, (QStringList{QStringLiteral("open"), QStringLiteral("openOK")}));
    EXPECT_TRUE(probe->Pause().Enabled());
    EXPECT_EQ(probe->Pause().Interval(), 2000);
    // The count stays at 2 for the length of the pause, and that is what refuses a third card
    // meanwhile.
    EXPECT_EQ(probe->OpenCount(), 2);

    // Ends the pause at once instead of waiting two seconds; the cards are removed and the point
    // is counted here, not when the second card opens.
    probe->EndPause();
    EXPECT_FALSE(probe->Pause().Enabled());
    EXPECT_EQ(probe->GetCardState(a), csRemoved);
    EXPECT_EQ(probe->GetCardState(b), csRemoved);
    EXPECT_EQ(probe->Field(1, "POINT"), 1);
    EXPECT_TRUE(probe->MyTurn());
    EXPECT_EQ(probe->OpenCount(), 0);
    EXPECT_EQ(sounds.size(), 2) << "no sound at the end of the pause";
}

TEST_F(RulesTest, AMissPausesFiveSecondsAndTurnsBothCardsBack)
{
    machine.StartSinglePlay();
    const auto [a, b] = FindMiss();
    probe->OpenCard(a);
    probe->OpenCard(b);
    EXPECT_EQ(sounds.last(), QStringLiteral("openBAD"));
    EXPECT_EQ(probe->Pause().Interval(), 5000);
    probe->EndPause();
    EXPECT_EQ(probe->GetCardState(a), csFaceDown);
    EXPECT_EQ(probe->GetCardState(b), csFaceDown);
    EXPECT_EQ(probe->Field(1, "POINT"), 0);
    // After a miss the turn passes to the next row, and with a single row that is the same player.
    EXPECT_TRUE(probe->MyTurn()) << "single play: the turn comes back";
    EXPECT_EQ(probe->Field(1, "STATUS"), 1);
}

TEST_F(RulesTest, TheLastPairDealsTheNextRoundAndRollsPointsIntoTheTotal)
{
    machine.StartSinglePlay();
    for (int pair = 0; pair < 18; ++pair) {
        // The pair is looked up anew each time because the cards found earlier are gone.
        const auto [a, b] = FindPair();
        // Card numbers start at 1, so 0 can't be a card to open.
        ASSERT_NE(a, 0);
        probe->OpenCard(a);
        probe->OpenCard(b);
        // The last of these calls removes the final pair and also deals the next round, so no deal
        // is requested after the loop.
        probe->EndPause();
    }
    // The new round lies face down; the 18 points went into the total.
    for (int n = 1; n <= 36; ++n)
        EXPECT_EQ(probe->GetCardState(n), csFaceDown);
    // One point for each of the 18 pairs, moved from POINT to ALL by that deal.
    EXPECT_EQ(probe->Field(1, "ALL"), 18);
    EXPECT_EQ(probe->Field(1, "POINT"), 0);
    EXPECT_TRUE(probe->MyTurn());
    EXPECT_EQ(probe->OpenCount(), 0);
}

TEST_F(RulesTest, ADealDuringThePauseResolvesTheRememberedNumbersOnTheNewBoard)
{
    machine.StartSinglePlay();
    const auto [a, b] = FindPair();
    probe->OpenCard(a);
    probe->OpenCard(b);
    // The new deal sets the open count back to 0 but leaves the timer running with the two card
    // numbers it was started for.
    form->btBeginClick(nullptr); // a new deal while the pause runs
    EXPECT_TRUE(probe->Pause().Enabled());
    probe->EndPause();
    // Both cards are removed by number, whatever values the new deal has put there.
    EXPECT_EQ(probe->GetCardState(a), csRemoved);
    EXPECT_EQ(probe->GetCardState(b), csRemoved);
}

TEST_F(RulesTest, ASecondCardWhileThePauseRunsStartsNoSecondPause)
{
    machine.StartSinglePlay();
    const auto [a, b] = FindMiss();
    probe->OpenCard(a);
    probe->OpenCard(b);
    // Read before the sleep, as the mark that the countdown is measured against later.
    const int remaining = probe->Pause().RemainingTime();
    // Let the countdown run on a while (no events: the pause cannot end),
    // so that a countdown started anew would show a clearly longer wait.
    const int slept = 100;
    QTest::qSleep(slept);
    form->btBeginClick(nullptr); // FOpenCount back to 0 while the pause runs
    const auto [c, d] = FindMiss();
    probe->OpenCard(c);
    probe->OpenCard(d);
    EXPECT_TRUE(probe->Pause().Enabled());
    // Both misses use 5000 ms. A countdown that went on has lost about 100 ms by now, while one
    // started anew would be back near 5000. Asking for only half of the sleep leaves room for an
    // inexact timer.
    EXPECT_LE(probe->Pause().RemainingTime(), remaining - slept / 2)
        << "the same interval keeps the countdown";
}

TEST_F(RulesTest, ASecondCardWhoseSoundIsMissingStillEndsInAPause)
{
    machine.StartSinglePlay();
    probe->Waves().Clear(); // every sound now raises "not found"
    const auto [a, b] = FindMiss();
    // Clicks are used rather than OpenCard because an error raised on the way through the window
    // ends up in a message box, which the test can read.
    ClickCard(a);
    ClickCard(b);
    ASSERT_EQ(boxes.Errors.size(), 2);
    EXPECT_EQ(boxes.Errors[0], QStringLiteral("Wave 'open' not found."));
    EXPECT_EQ(boxes.Errors[1], QStringLiteral("Wave 'openBAD' not found."));
    EXPECT_EQ(probe->GetCardState(b), csFaceUp);
    // The pause has to start although the sound failed. Otherwise two cards would stay open with
    // nothing to turn them back, and every further card would be refused.
    EXPECT_TRUE(probe->Pause().Enabled());
    probe->EndPause();
    EXPECT_EQ(probe->GetCardState(a), csFaceDown);
    EXPECT_EQ(probe->GetCardState(b), csFaceDown);
}

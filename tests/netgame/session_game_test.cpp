// Three game windows in one process: one hosts, two join, and they play.
#include "GameMessages.h"
#include "NetFixture.h"
#include "WaitFor.h"

using SessionGameTest = NetFixture;

TEST_F(SessionGameTest, HostAndTwoJoinersPlayARoundInStep)
{
    Machine& host = Connect(QStringLiteral("Anna"), true);
    ASSERT_TRUE(boxes.Errors.isEmpty()) << boxes.Errors.join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(host->pnConnect()->isVisible());
    EXPECT_TRUE(host.form->DXPlay->IsHost());
    EXPECT_EQ(host.sounds, QStringList{QStringLiteral("conect")});
    EXPECT_FALSE(host->btBegin()->isEnabled());

    Machine& first = Connect(QStringLiteral("Bruno"), false);
    ASSERT_FALSE(first->pnConnect()->isVisible())
        << boxes.Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(first.form->DXPlay->IsHost());
    QTRY_COMPARE_WITH_TIMEOUT(host->PlayerCount(), 2, 5000);
    EXPECT_TRUE(host->btBegin()->isEnabled());
    EXPECT_FALSE(first->btBegin()->isEnabled());

    Machine& second = Connect(QStringLiteral("Cilda"), false);
    ASSERT_FALSE(second->pnConnect()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(host->PlayerCount(), 3, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(first->PlayerCount(), 3, 5000);
    EXPECT_TRUE(first->btBegin()->isEnabled());
    EXPECT_FALSE(second->btBegin()->isEnabled());

    // Each table lists the players in the order its machine learned of them.
    const QList<qint32> order = {LocalId(host), LocalId(first), LocalId(second)};
    for (Machine* m : {&host, &first, &second})
        EXPECT_EQ(Rows(*m), order);
    EXPECT_EQ(host.sounds.count(QStringLiteral("conect")), 3);
    EXPECT_EQ(first.sounds.count(QStringLiteral("conect")), 2);
    EXPECT_EQ(second.sounds.count(QStringLiteral("conect")), 1);

    // The host deals: everyone shows the same board and the host's turn.
    QTest::mouseClick(host->btBegin(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(AllAgree() && second->Cards().Count() == 36, 5000);
    ASSERT_EQ(TurnHolder(), &host);
    ClickCard(second, 1);
    EXPECT_EQ(second->GetCardState(1), csFaceDown) << "not this player's turn";

    // A miss on the host: the others see the cards open and turned back,
    // and the turn passes to the next row.
    auto [a, b] = TwoCards(host, false);
    ClickCard(host, a);
    ClickCard(host, b);
    QTRY_VERIFY_WITH_TIMEOUT(
        second->GetCardState(b) == csFaceUp && first->GetCardState(b) == csFaceUp, 5000);
    EXPECT_EQ(first.sounds.mid(first.sounds.size() - 2),
              (QStringList{QStringLiteral("open"), QStringLiteral("open")}));
    host->EndPause();
    QTRY_VERIFY_WITH_TIMEOUT(TurnHolder() == &first && AllAgree(), 5000);
    EXPECT_EQ(second.sounds.mid(second.sounds.size() - 2),
              (QStringList{QStringLiteral("selectOK"), QStringLiteral("selectOK")}));

    // A pair on the first joiner: taken everywhere, scored, and it goes on.
    auto [c, d] = TwoCards(first, true);
    ClickCard(first, c);
    ClickCard(first, d);
    first->EndPause();
    QTRY_VERIFY_WITH_TIMEOUT(host->GetCardState(d) == csRemoved && AllAgree(), 5000);
    EXPECT_EQ(TurnHolder(), &first);
    EXPECT_EQ(host->Field(LocalId(first), "POINT"), 1);
    EXPECT_EQ(host.sounds.mid(host.sounds.size() - 2),
              (QStringList{QStringLiteral("selectBAD"), QStringLiteral("selectBAD")}));

    // The joiner clears the board: it asks the host, which deals the next
    // round, and the point goes into everyone's total.
    for (int pair = 1; pair < 18; ++pair) {
        auto [e, f] = TwoCards(first, true);
        ASSERT_NE(e, 0);
        ClickCard(first, e);
        ClickCard(first, f);
        first->EndPause();
    }
    EXPECT_FALSE(first->HasClosedCards()) << "waiting for the host's deal";
    QTRY_VERIFY_WITH_TIMEOUT(
        AllAgree() && host->HasClosedCards() && host->Field(LocalId(first), "ALL") == 18, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(TurnHolder() != nullptr, 5000);
    EXPECT_TRUE(boxes.Errors.isEmpty()) << boxes.Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SessionGameTest, TheHostsSaktIsEnabledByAJoinAndDisabledByItsDeal)
{
    Machine& host = Connect(QStringLiteral("Anna"), true);
    ASSERT_FALSE(host->pnConnect()->isVisible());
    EXPECT_FALSE(host->btBegin()->isEnabled()) << "nobody to play with yet";
    Machine& joiner = Connect(QStringLiteral("Bruno"), false);
    ASSERT_FALSE(joiner->pnConnect()->isVisible())
        << boxes.Errors.join(QLatin1Char('\n')).toStdString();
    QTRY_VERIFY_WITH_TIMEOUT(host->btBegin()->isEnabled(), 5000);

    QTest::mouseClick(host->btBegin(), Qt::LeftButton);
    EXPECT_FALSE(host->btBegin()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(AllAgree() && joiner->Cards().Count() == 36, 5000);
    EXPECT_EQ(TurnHolder(), &host);
}

TEST_F(SessionGameTest, SaktAfterAJoinDuringARoundDealsEveryoneIn)
{
    Machine& host = Connect(QStringLiteral("Anna"), true);
    Machine& first = Connect(QStringLiteral("Bruno"), false);
    QTRY_VERIFY_WITH_TIMEOUT(host->btBegin()->isEnabled(), 5000);
    QTest::mouseClick(host->btBegin(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(AllAgree() && first->Cards().Count() == 36, 5000);
    const auto hostMiss = TwoCards(host, false);
    host->OpenCard(hostMiss.first);
    host->OpenCard(hostMiss.second);
    host->EndPause();
    QTRY_VERIFY_WITH_TIMEOUT(TurnHolder() == &first && AllAgree(), 5000);

    // A player joins during the round: a place in the turn order, no cards.
    Machine& late = Connect(QStringLiteral("Cilda"), false);
    ASSERT_FALSE(late->pnConnect()->isVisible())
        << boxes.Errors.join(QLatin1Char('\n')).toStdString();
    QTRY_VERIFY_WITH_TIMEOUT(
        host->PlayerCount() == 3 && first->PlayerCount() == 3 && late->PlayerCount() == 3, 5000);
    EXPECT_EQ(late->Cards().Count(), 0);

    // The turn reaches the newcomer, who has nothing to open.
    const auto firstMiss = TwoCards(first, false);
    first->OpenCard(firstMiss.first);
    first->OpenCard(firstMiss.second);
    first->EndPause();
    QTRY_VERIFY_WITH_TIMEOUT(TurnHolder() == &late && Scores(host) == Scores(late) &&
                                 Scores(first) == Scores(late),
                             5000);
    EXPECT_EQ(late->Cards().Count(), 0);

    // "Sākt", which the join enabled, deals everyone in.
    ASSERT_TRUE(host->btBegin()->isEnabled());
    QTest::mouseClick(host->btBegin(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(late->Cards().Count() == 36 && AllAgree() && TurnHolder() != nullptr,
                             5000);
    EXPECT_EQ(TurnHolder(), &host) << "the turn goes on from the newcomer's row";
    EXPECT_TRUE(boxes.Errors.isEmpty()) << boxes.Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SessionGameTest, JoiningWhereNoSessionIsReportsItAndKeepsThePanel)
{
    Machine& lone = Connect(QStringLiteral("Anna"), false);
    ASSERT_EQ(boxes.Errors.size(), 1);
    EXPECT_EQ(boxes.Errors[0], QStringLiteral("Session 'pelmio' not found."));
    EXPECT_TRUE(lone->pnConnect()->isVisible());
    EXPECT_EQ(lone->PlayerCount(), 0);

    // Pressing "OK" again, at the port it is hosted on, finds the session.
    Connect(QStringLiteral("Host"), true);
    lone->edPort()->setValue(port);
    QTest::mouseClick(lone->BitBtn1(), Qt::LeftButton);
    EXPECT_FALSE(lone->pnConnect()->isVisible())
        << boxes.Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lone->PlayerCount(), 2);
}

TEST_F(SessionGameTest, WhenTheTurnHolderLeavesTheHostPassesTheTurnOn)
{
    Machine& host = Connect(QStringLiteral("Anna"), true);
    Connect(QStringLiteral("Bruno"), false);
    Machine& second = Connect(QStringLiteral("Cilda"), false);
    QTRY_COMPARE_WITH_TIMEOUT(host->PlayerCount(), 3, 5000);
    QTest::mouseClick(host->btBegin(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(AllAgree() && second->Cards().Count() == 36, 5000);
    // The host misses: the turn goes to the first joiner, who opens one card
    // and leaves.
    auto [a, b] = TwoCards(host, false);
    host->OpenCard(a);
    host->OpenCard(b);
    host->EndPause();
    QTRY_VERIFY_WITH_TIMEOUT(TurnHolder() == machines[1].get(), 5000);
    const int open = TwoCards(*machines[1], false).first;
    (*machines[1])->OpenCard(open);
    QTRY_COMPARE_WITH_TIMEOUT(second->GetCardState(open), csFaceUp, 5000);
    machines.erase(machines.begin() + 1);

    QTRY_COMPARE_WITH_TIMEOUT(second->PlayerCount(), 2, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(TurnHolder() != nullptr && AllAgree(), 5000);
    EXPECT_EQ(second->GetCardState(open), csFaceDown) << "the leaver's card is turned back";
}

TEST_F(SessionGameTest, EachEventSendsItsMessagesInOrder)
{
    Machine& host = Connect(QStringLiteral("Anna"), true);
    Machine& joiner = Connect(QStringLiteral("Bruno"), false);
    QTRY_COMPARE_WITH_TIMEOUT(host->PlayerCount(), 2, 5000);
    QList<QByteArray> received;
    QObject::connect(joiner.form->DXPlay, &TDXPlay::OnMessage, &joiner.context,
                     [&](QObject*, TDXPlayPlayer*, const QByteArray& data) { received << data; });
    auto expect = [&](const QList<QByteArray>& blocks) {
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), blocks.size(), 5000);
        EXPECT_EQ(received, blocks);
        received.clear();
    };
    const qint32 hostId = LocalId(host);
    auto block = [](qint32 type, qint32 value) { return TGameMessage{type, value}.ToBytes(); };

    QTest::mouseClick(host->btBegin(), Qt::LeftButton);
    TDealMessage deal;
    for (int n = 1; n <= 36; ++n)
        deal.CardValues[size_t(n - 1)] = host->GetCardValue(n);
    expect({deal.ToBytes(), block(gmTurn, hostId)});

    auto [a, b] = TwoCards(host, true);
    host->OpenCard(a);
    host->OpenCard(b);
    host->EndPause();
    expect({block(gmOpenCard, a), block(gmOpenCard, b), block(gmRemoveCard, a),
            block(gmRemoveCard, b), block(gmPoint, hostId), block(gmTurn, hostId)});

    auto [c, d] = TwoCards(host, false);
    host->OpenCard(c);
    host->OpenCard(d);
    host->EndPause();
    expect({block(gmOpenCard, c), block(gmOpenCard, d), block(gmCloseCard, c),
            block(gmCloseCard, d), block(gmTurn, LocalId(joiner))});
}

TEST_F(SessionGameTest, ALeaveDealsOnlyARoundWhoseCardsAreAllTaken)
{
    const struct
    {
        const char* what;
        bool dealt;     // the host deals and misses: the first joiner has the turn
        int pairs;      // pairs the first joiner takes then
        bool lastOpen;  // it opens the last pair and stays in its pause
        size_t leaver;  // 0: the host, 2: the second joiner
        bool nextRound; // the leave deals the next round
    } cases[] = {
        // The host goes before it has seen the request for the next deal
        // from the scorer of the last pair, who is next in line.
        {"the host, asked for the next deal", true, 18, false, 0, true},
        {"a player, with cards still closed", true, 3, false, 2, false},
        {"a player, during the last pair's pause", true, 17, true, 2, false},
        {"a player, before any deal", false, 0, false, 2, false},
    };
    for (const auto& c : cases) {
        machines.clear();
        Machine& host = Connect(QStringLiteral("Anna"), true);
        Machine& first = Connect(QStringLiteral("Bruno"), false);
        Connect(QStringLiteral("Cilda"), false);
        ASSERT_TRUE(WaitFor([&] { return MeshUp(3); })) << c.what;
        if (c.dealt) {
            QTest::mouseClick(host->btBegin(), Qt::LeftButton);
            ASSERT_TRUE(WaitFor([&] {
                return AllAgree() && (*machines[2])->Cards().Count() == 36;
            })) << c.what;
            const auto miss = TwoCards(host, false);
            host->OpenCard(miss.first);
            host->OpenCard(miss.second);
            host->EndPause();
            ASSERT_TRUE(WaitFor([&] { return TurnHolder() == &first && AllAgree(); })) << c.what;
        }
        for (int pair = 0; pair < c.pairs; ++pair) {
            const auto [a, b] = TwoCards(first, true);
            ASSERT_NE(a, 0) << c.what;
            first->OpenCard(a);
            first->OpenCard(b);
            first->EndPause();
        }
        const auto last = TwoCards(first, true);
        if (c.lastOpen) {
            first->OpenCard(last.first);
            first->OpenCard(last.second);
        }
        if (c.leaver != 0) {
            // The host has seen every card taken and opened so far.
            ASSERT_TRUE(WaitFor([&] { return AllAgree(); })) << c.what;
        }
        const QString board = host->Board();
        machines.erase(machines.begin() + std::ptrdiff_t(c.leaver));
        // Each one has handled the leave once its session lists two players.
        ASSERT_TRUE(WaitFor([&] { return MeshUp(2); }, 10000)) << c.what;
        Machine& now = machines[0]->form->DXPlay->IsHost() ? *machines[0] : *machines[1];
        const qint32 scorer = LocalId(first);

        if (c.nextRound) {
            EXPECT_TRUE(WaitFor([&] {
                return AllAgree() && first->HasClosedCards() && TurnHolder() != nullptr;
            })) << c.what;
            int faceDown = 0;
            for (int n = 1; n <= CardCount; ++n)
                faceDown += first->GetCardState(n) == csFaceDown;
            EXPECT_EQ(faceDown, CardCount) << c.what << ": a new board";
            EXPECT_EQ(first->Field(scorer, "ALL"), 18) << c.what;
            continue;
        }
        EXPECT_EQ(now->Board().toStdString(), board.toStdString()) << c.what;
        EXPECT_EQ(now->Field(scorer, "ALL"), 0) << c.what;
        if (c.lastOpen) {
            // The pause ends as ever: the scorer asks and the host deals.
            first->EndPause();
            EXPECT_TRUE(WaitFor([&] {
                return AllAgree() && first->HasClosedCards() && TurnHolder() != nullptr;
            })) << c.what;
            EXPECT_EQ(first->Field(scorer, "ALL"), 18) << c.what;
        }
    }
    EXPECT_TRUE(boxes.Errors.isEmpty()) << boxes.Errors.join(QLatin1Char('\n')).toStdString();
}

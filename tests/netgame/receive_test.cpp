// Game messages of other machines applied to this machine's board, table
// and turn, fed straight to the message handler.
#include "Deals.h"
#include "GameMessages.h"
#include "NetFixture.h"

#include <functional>

namespace {

// Builds a whole block of two 32-bit words, type then value, 8 bytes in all. Tests that need a
// damaged block cut this one down with left().
QByteArray Short(qint32 type, qint32 value)
{
    return TGameMessage{type, value}.ToBytes();
}

// A full deal takes 148 bytes: the type word and 36 card values of 4 bytes each. A different shift
// gives a board that can be told from an earlier one.
QByteArray Deal(int shift = 0)
{
    TDealMessage deal;
    deal.CardValues = CyclicDeal(shift);
    return deal.ToBytes();
}

} // namespace

// A hosted session with this machine alone, and two more rows for players
// who live elsewhere.
class ReceiveTest : public NetFixture
{
protected:
    // The two extra rows have no machine behind them, so whatever happens to them comes from
    // blocks a test feeds in. Sounds are cleared last, so that tests count only those their own
    // messages cause.
    void SetUp() override
    {
        host = &Connect(QStringLiteral("Anna"), true);
        ASSERT_FALSE((*host)->pnConnect()->isVisible());
        me = LocalId(*host);
        (*host)->AddPlayer(other, QStringLiteral("Bruno"));
        (*host)->AddPlayer(third, QStringLiteral("Cilda"));
        host->sounds.clear();
    }

    // Calls the handler directly, with no network or event loop between, so a test can check the
    // result on the next line. The sender is null: the handler has only the block to go by.
    void Receive(const QByteArray& block) { host->form->DXPlayMessage(nullptr, nullptr, block); }
    TF_MainProbe& p() { return *host->probe; }

    Machine* host = nullptr;
    qint32 me = 0;
    // With its top bit set this id is negative as a qint32, while 77 is positive, so both signs
    // are looked up in the table.
    const qint32 other = qint32(0x80000005u);
    const qint32 third = 77;
};

TEST_F(ReceiveTest, UnknownTypesAndShortBlocksChangeNothing)
{
    Receive(Deal());
    Receive(Short(gmTurn, me));
    const QString board = host->probe->Board();
    const QString scores = Scores(*host);
    // The first three have types the game does not know, at full length. The others are too short:
    // 7 of 8 bytes, 147 of 148, none at all, or less than one type word.
    const QByteArray blocks[] = {
        Short(0, 1),
        Short(8, 1),
        Short(qint32(0x80000003u), 1),
        Short(gmOpenCard, 1).left(7),
        Short(gmPoint, me).left(4),
        Deal().left(147),
        QByteArray(),
        QByteArray("\x03\x00", 2),
    };
    for (const QByteArray& block : blocks)
        Receive(block);
    EXPECT_EQ(host->probe->Board(), board);
    EXPECT_EQ(Scores(*host), scores);
    EXPECT_TRUE(host->sounds.isEmpty());
}

TEST_F(ReceiveTest, ADealThenATurnForThisPlayer)
{
    // A count of 2 is a marker: it must survive the deal and be cleared by the turn message that
    // follows.
    p().SetOpenCount(2);
    Receive(Short(gmPoint, other));
    Receive(Deal(4));
    for (int n = 1; n <= 36; ++n) {
        EXPECT_EQ(p().GetCardState(n), csFaceDown);
        // With shift 4, card 1 gets 0 + 4 + 1 = 5, and card 15 wraps round to 18 % 18 + 1 = 1.
        EXPECT_EQ(p().GetCardValue(n), (n - 1 + 4) % 18 + 1);
    }
    // The point given before the deal stays in ALL, while POINT starts the new round at 0.
    EXPECT_EQ(p().Field(other, "ALL"), 1);
    EXPECT_EQ(p().Field(other, "POINT"), 0);
    EXPECT_EQ(p().OpenCount(), 2) << "a deal leaves the turn state to the turn message";
    Receive(Short(gmTurn, me));
    EXPECT_TRUE(p().MyTurn());
    EXPECT_EQ(p().OpenCount(), 0);
    EXPECT_EQ(p().Field(me, "STATUS"), 1);
    EXPECT_EQ(p().Field(other, "STATUS"), 0);
    EXPECT_TRUE(host->sounds.isEmpty());
}

TEST_F(ReceiveTest, ATurnNamesOnePlayerOrNobody)
{
    Receive(Deal());
    // This player's turn stands between two others, so it is both gained and lost. No row has id
    // 4242, so that turn must clear every marker.
    const struct
    {
        qint32 id;
        bool mine;
    } turns[] = {{other, false}, {me, true}, {third, false}, {4242, false}};
    for (const auto& t : turns) {
        // Set again for each message, so that the 0 below is that message's doing and not left
        // from the one before.
        p().SetOpenCount(1);
        Receive(Short(gmTurn, t.id));
        EXPECT_EQ(p().MyTurn(), t.mine) << t.id;
        EXPECT_EQ(p().OpenCount(), 0);
        for (qint32 id : {me, other, third})
            EXPECT_EQ(p().Field(id, "STATUS"), id == t.id ? 1 : 0) << t.id << " row " << id;
    }
}

TEST_F(ReceiveTest, CardMessagesSetTheStateAndPlayTheirSounds)
{
    Receive(Deal());
    const struct
    {
        qint32 type;
        qint32 state;
        const char* sound;
    } cases[] = {{gmOpenCard, csFaceUp, "open"},
                 {gmRemoveCard, csRemoved, "selectBAD"},
                 {gmCloseCard, csFaceDown, "selectOK"}};
    // Cards 5 and 6 keep their state from case to case, going from open to removed to face down.
    // Two messages must give two sounds.
    for (const auto& c : cases) {
        host->sounds.clear();
        Receive(Short(c.type, 5));
        Receive(Short(c.type, 6));
        EXPECT_EQ(p().GetCardState(5), c.state);
        EXPECT_EQ(p().GetCardState(6), c.state);
        EXPECT_EQ(host->sounds, QStringList(2, QString::fromLatin1(c.sound)));
    }
}

TEST_F(ReceiveTest, AnOpenCardBeforeTheFirstDealOnlyPlaysItsSound)
{
    Receive(Short(gmOpenCard, 3));
    EXPECT_EQ(p().Cards().Count(), 0);
    EXPECT_EQ(host->sounds, QStringList{QStringLiteral("open")});
}

TEST_F(ReceiveTest, PointsGoToTheNamedRowOnly)
{
    Receive(Short(gmPoint, other));
    Receive(Short(gmPoint, other));
    Receive(Short(gmPoint, 999));
    EXPECT_EQ(p().Field(other, "POINT"), 2);
    // A row that never got a point holds null, not 0.
    EXPECT_TRUE(p().FieldIsNull(me, "POINT"));
    EXPECT_TRUE(p().FieldIsNull(third, "POINT"));
}

TEST_F(ReceiveTest, ADealOfSomethingOtherThanCardValuesIsIgnoredWhole)
{
    Receive(Deal(0));
    const QString board = host->probe->Board();
    for (qint32 bad : {0, 19, -1, qint32(0x80000001u)}) {
        TDealMessage deal;
        deal.CardValues = CyclicDeal();
        // Values run from 1 to 18. The bad one sits at card 21, after twenty good ones, so a
        // handler that applied values as it read them would be caught half way.
        deal.CardValues[20] = bad;
        Receive(deal.ToBytes());
        EXPECT_EQ(host->probe->Board(), board) << bad;
    }
}

TEST_F(ReceiveTest, ANextRoundRequestDealsOnTheHostOnly)
{
    Machine& joiner = Connect(QStringLiteral("Dace"), false);
    ASSERT_FALSE(joiner->pnConnect()->isVisible());
    // The joiner goes first: once the host has dealt, its board fills over the network and an
    // empty one would prove nothing.
    joiner.form->DXPlayMessage(nullptr, nullptr, Short(gmNextRound, 0));
    EXPECT_EQ(joiner->Cards().Count(), 0);

    Receive(Short(gmNextRound, 0));
    EXPECT_EQ(p().Cards().Count(), 36);
    // The host's deal and turn reach the joiner.
    QTRY_COMPARE_WITH_TIMEOUT(joiner->Cards().Count(), 36, 5000);
    EXPECT_EQ(joiner->Board(), host->probe->Board());
}

TEST_F(ReceiveTest, APairsScorerGoesOnWhateverCameDuringThePause)
{
    const struct
    {
        const char* what;
        std::function<void()> meanwhile;
    } cases[] = {
        {"another player's turn", [&] { Receive(Short(gmTurn, other)); }},
        {"a deal and its turn",
         [&] {
             Receive(Deal(1));
             Receive(Short(gmTurn, third));
         }},
        {"a deal before its turn", [&] { Receive(Deal(2)); }},
    };
    // Each case starts with a fresh deal, which puts POINT back to 0, so the expected score is 1
    // every time.
    for (const auto& c : cases) {
        Receive(Deal());
        Receive(Short(gmTurn, me));
        const auto pair = TwoCards(*host, true);
        p().OpenCard(pair.first);
        p().OpenCard(pair.second);
        // Runs between the second card and the end of the pause, when the pair is open but not yet
        // settled.
        c.meanwhile();
        p().EndPause();
        EXPECT_TRUE(p().MyTurn()) << c.what;
        EXPECT_EQ(p().OpenCount(), 0) << c.what;
        EXPECT_EQ(p().Field(me, "POINT"), 1) << c.what;
        // Even where a new deal has laid this card face down meanwhile, ending the pause removes
        // it by its number.
        EXPECT_EQ(p().GetCardState(pair.first), csRemoved) << c.what;
        // The others mark the scorer on its turn message; so must this table.
        for (qint32 id : {me, other, third})
            EXPECT_EQ(p().Field(id, "STATUS"), id == me ? 1 : 0) << c.what << ", row " << id;
    }
}

TEST_F(ReceiveTest, AfterALostSessionTheRulesGoOnWithTheLastLocalId)
{
    Receive(Deal());
    host->form->DXPlay->Close();
    ASSERT_EQ(host->form->DXPlay->LocalPlayer(), nullptr);
    // There is no local player to compare with now, so the turn is recognised only if the window
    // kept its id from before the close.
    Receive(Short(gmTurn, me));
    EXPECT_TRUE(p().MyTurn());
    auto [a, b] = TwoCards(*host, true);
    p().OpenCard(a);
    p().OpenCard(b);
    p().EndPause();
    EXPECT_EQ(p().Field(me, "POINT"), 1) << "the point goes to this player's row";
}

// The players table: rows, the turn marker and the scores.
#include "GameFixture.h"

#include "TDXPlayPlayer.h"

using PlayersTest = GameFixture;

TEST_F(PlayersTest, ANewRowHasOnlyItsIdNameStatusAndLabels)
{
    probe->AddPlayer(7, QStringLiteral("Ilze"));
    ASSERT_EQ(probe->PlayerCount(), 1);
    EXPECT_EQ(probe->Field(7, "ID"), 7);
    EXPECT_EQ(probe->Players().FieldByName(QStringLiteral("NAME"))->AsString(),
              QStringLiteral("Ilze"));
    EXPECT_EQ(probe->Field(7, "STATUS"), 0);
    // The scores start as null rather than 0; AddUpPoints is what first turns them into numbers.
    EXPECT_TRUE(probe->FieldIsNull(7, "POINT"));
    EXPECT_TRUE(probe->FieldIsNull(7, "ALL"));
    for (const char* image : {"playerIMG", "pointIMG", "allIMG"})
        EXPECT_FALSE(probe->FieldIsNull(7, image)) << image;
}

TEST_F(PlayersTest, SinglePlayNextTurnAlwaysGivesTheOnePlayerTheTurn)
{
    probe->AddPlayer(1, QStringLiteral("Anna"));
    // With one row the turn passes from the row to itself. The open count and the turn are spoilt
    // before each call, so the checks prove that NextTurn sets them again.
    for (int round = 0; round < 3; ++round) {
        probe->SetOpenCount(2);
        probe->SetMyTurn(false);
        EXPECT_EQ(probe->NextTurn(), 1);
        EXPECT_TRUE(probe->MyTurn());
        EXPECT_EQ(probe->OpenCount(), 0);
        EXPECT_EQ(probe->Field(1, "STATUS"), 1);
    }
}

TEST_F(PlayersTest, TheTurnMovesRowByRowAndWraps)
{
    probe->chSingle()->setChecked(false); // networked: only the local id may play
    // The middle id has its top bit set and is negative as a qint32, so the marker must also find
    // rows with such ids.
    const qint32 ids[] = {11, qint32(0x80000002u), 33};
    for (qint32 id : ids)
        probe->AddPlayer(id, QString::number(id));
    // No row is marked at first: the first row gets the turn.
    const qint32 expected[] = {ids[0], ids[1], ids[2], ids[0], ids[1]};
    // Five calls over three rows: 11, 0x80000002 and 33 in table order, then round to 11 and
    // 0x80000002 again.
    for (qint32 id : expected) {
        probe->SetOpenCount(2);
        EXPECT_EQ(probe->NextTurn(), id);
        EXPECT_FALSE(probe->MyTurn()) << "no session: no local player";
        EXPECT_EQ(probe->OpenCount(), 0);
        // The marker must leave the old row as it reaches the new one; exactly one row may hold
        // STATUS 1.
        for (qint32 other : ids)
            EXPECT_EQ(probe->Field(other, "STATUS"), other == id ? 1 : 0);
    }
}

TEST_F(PlayersTest, DeletingTheMarkedRowLeavesNoTurnUntilTheFirstRowGetsIt)
{
    for (qint32 id : {1, 2, 3})
        probe->AddPlayer(id, QString::number(id));
    probe->NextTurn();
    probe->NextTurn(); // row 2 marked
    TDXPlayPlayer leaving(2, QStringLiteral("2"), true);
    probe->RemovePlayer(&leaving);
    ASSERT_EQ(probe->PlayerCount(), 2);
    // The marker goes with the deleted row and isn't handed on. The next turn therefore starts
    // over at row 1 instead of going on to row 3.
    EXPECT_FALSE(probe->Players().Locate(QStringLiteral("STATUS"), 1));
    EXPECT_EQ(probe->NextTurn(), 1);
}

TEST_F(PlayersTest, RemovingMatchesAllThirtyTwoBitsAndKeepsTheOrder)
{
    // The ids differ in few bits: 0xFFFFFFFF and 0x7FFFFFFF only in the top one. A comparison that
    // dropped or clamped the sign bit could remove the wrong row.
    const qint32 ids[] = {qint32(0xFFFFFFFFu), qint32(0x80000000u), 0x7FFFFFFF, 5};
    for (qint32 id : ids)
        probe->AddPlayer(id, QString::number(id));
    // No row has id 6, so this removal must leave all four rows in place.
    TDXPlayPlayer stranger(6, QStringLiteral("?"), true);
    probe->RemovePlayer(&stranger);
    EXPECT_EQ(probe->PlayerCount(), 4);
    // The name differs from the one in the row, so the match rests on the id alone.
    TDXPlayPlayer leaving(0x80000000u, QStringLiteral("x"), true);
    probe->RemovePlayer(&leaving);
    ASSERT_EQ(probe->PlayerCount(), 3);
    // A row added after a removal goes to the end, not into the gap left by the removed one.
    probe->AddPlayer(9, QStringLiteral("late"));
    const qint32 order[] = {ids[0], ids[2], ids[3], 9};
    probe->Players().First();
    for (qint32 id : order) {
        EXPECT_EQ(probe->Players().FieldByName(QStringLiteral("ID"))->AsInteger(), id);
        probe->Players().Next();
    }
}

TEST_F(PlayersTest, PointsRollIntoTotalsRoundByRound)
{
    probe->AddPlayer(1, QStringLiteral("A"));
    probe->AddPlayer(2, QStringLiteral("B"));
    // Both totals after each deal, and the points found in the round it starts.
    const struct
    {
        int total[2];
        int found[2];
    } deals[] = {{{0, 0}, {3, 1}}, {{3, 1}, {0, 0}}, {{3, 1}, {5, 2}}, {{8, 3}, {0, 0}}};
    TField* point = probe->Players().FieldByName(QStringLiteral("POINT"));
    // AddUpPoints adds each row's POINT to ALL and sets POINT to 0. Traced: null scores become 0
    // and 0; 3 and 1 found give totals 3 and 1; a round without finds keeps them; 5 and 2 more
    // give 8 and 3.
    for (const auto& deal : deals) {
        probe->AddUpPoints();
        for (int player = 0; player < 2; ++player) {
            const qint32 id = player + 1;
            EXPECT_EQ(probe->Field(id, "ALL"), deal.total[player]) << id;
            EXPECT_EQ(probe->Field(id, "POINT"), 0) << id;
            // A new row's empty scores are numbers from its first deal on.
            EXPECT_FALSE(probe->FieldIsNull(id, "ALL")) << id;
            EXPECT_FALSE(probe->FieldIsNull(id, "POINT")) << id;
            // The field object writes to the table's current row, so the cursor must stand on this
            // player before Edit.
            probe->Players().Locate(QStringLiteral("ID"), id);
            probe->Players().Edit();
            point->SetAsInteger(deal.found[player]);
            probe->Players().Post();
        }
    }
}

TEST_F(PlayersTest, ALongNameIsStoredCutToFiftyCharactersNeverInsideOne)
{
    // The fiftieth character needs two UTF-16 code units.
    const QString kept = QString(49, QLatin1Char('a')) + QString::fromUtf8("😀");
    // The kept part is 50 characters but 51 code units, 49 + 2. A cut after 50 code units would
    // leave half of the last character.
    probe->AddPlayer(1, kept + QString(10, QLatin1Char('b')));
    const QString stored = probe->Players().FieldByName(QStringLiteral("NAME"))->AsString();
    EXPECT_EQ(stored.toStdString(), kept.toStdString());
}

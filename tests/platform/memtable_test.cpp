// The players table component: the behaviour the game's turn, score and
// label code relies on.
#include "ErrorOf.h"
#include "Exception.h"
#include "TkbmMemTable.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <vector>

namespace {

// The eight fields of the players table, with the turn marker's default.
class PlayersTable : public ::testing::Test
{
protected:
    // The fields are added before Open because an open table refuses new ones. The default is also
    // in place before the first row is appended.
    void SetUp() override
    {
        id = table.AddField("ID", TFieldType::ftInteger);
        name = table.AddField("NAME", TFieldType::ftString, 50);
        point = table.AddField("POINT", TFieldType::ftInteger);
        all = table.AddField("ALL", TFieldType::ftInteger);
        status = table.AddField("STATUS", TFieldType::ftInteger);
        // Makes STATUS the one field that is not null in a fresh row. The tests on defaults and on
        // Locate depend on that difference.
        status->DefaultExpression = "0";
        for (const char* image : {"pointIMG", "allIMG", "playerIMG"})
            table.AddField(image, TFieldType::ftInteger);
        table.Open();
    }

    // Leaves the table browsing with the new row current, so a following Edit works on the row
    // just added. An omitted name reads back as empty text.
    void AddRow(int rowId, const QString& rowName = QString())
    {
        table.Append();
        id->SetAsInteger(rowId);
        name->SetAsString(rowName);
        table.Post();
    }

    // Moves the table: afterwards the last row is current and Eof is set. First also posts a row
    // still being written. A row whose ID is null appears as 0.
    std::vector<int> Ids()
    {
        std::vector<int> ids;
        for (table.First(); !table.Eof(); table.Next())
            ids.push_back(id->AsInteger());
        return ids;
    }

    TkbmMemTable table;
    // These pointers stand for columns, not for cells. Each reads and writes the row that is
    // current at the time, so the same pointer gives another value after the table moves.
    TField* id = nullptr;
    TField* name = nullptr;
    TField* point = nullptr;
    TField* all = nullptr;
    TField* status = nullptr;
};

// With no row to stand on, RecNo is -1, the same value as after the last row is deleted.
TEST_F(PlayersTable, OpensBrowsingWithNoRows)
{
    EXPECT_TRUE(table.Active());
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_EQ(table.RecNo(), -1);
    EXPECT_EQ(table.FieldCount(), 8);
}

// A null field reads as 0 and as empty text, so IsNull is what tells it from a real zero. The text
// comparison does not separate a null QString from an empty one, as Qt treats the two as equal.
TEST_F(PlayersTable, NewRowIsNullExceptDefaultAndNullReadsAsZeroAndEmpty)
{
    table.Append();
    for (TField* field : {id, name, point, all}) {
        SCOPED_TRACE(field->FieldName().toStdString());
        EXPECT_TRUE(field->IsNull());
        EXPECT_EQ(field->AsInteger(), 0);
        EXPECT_EQ(field->AsString(), QString());
    }
    EXPECT_FALSE(status->IsNull());
    EXPECT_EQ(status->AsInteger(), 0);
    EXPECT_EQ(status->AsString(), "0");
}

// Null survives Post: a cleared field is not turned into 0 or given a default when the row is
// stored.
TEST_F(PlayersTable, ZeroIsNotNullAndClearMakesNullAgain)
{
    table.Append();
    point->SetAsInteger(0);
    EXPECT_FALSE(point->IsNull());
    point->Clear();
    EXPECT_TRUE(point->IsNull());
    table.Post();
    EXPECT_TRUE(point->IsNull());
}

TEST_F(PlayersTable, DefaultHandlerRunsInsideAppendWhileOtherFieldsAreNull)
{
    // A snapshot taken inside the handler. It has to be copied out there, since the table's state
    // and row have moved on by the time the test checks it.
    struct Seen
    {
        TDataSetState state;
        int recNo;
        int recordCount;
        int statusValue;
        bool othersNull;
    };
    std::vector<Seen> seen;
    // Set before any Append, because giving the default is itself an assignment and calls this
    // handler.
    status->OnChange = [&](TField* sender) {
        EXPECT_EQ(sender, status);
        bool othersNull = true;
        for (TField* field : {id, name, point, all})
            othersNull = othersNull && field->IsNull();
        seen.push_back(
            {table.State(), table.RecNo(), table.RecordCount(), status->AsInteger(), othersNull});
    };

    table.Append();
    // One call has already happened although the test has assigned nothing yet, so the default is
    // given within Append and not at Post.
    ASSERT_EQ(seen.size(), 1u);
    id->SetAsInteger(7);
    name->SetAsString("Anna");
    point->SetAsInteger(3);
    table.Post();
    // The second row's default must be given on the new row, not on the
    // full row before it.
    table.Append();

    // For the second row the handler must see RecNo 1 and RecordCount 2: the new row is current
    // and counted before it is posted. Its other fields are null, although the row before holds 7,
    // "Anna" and 3.
    ASSERT_EQ(seen.size(), 2u);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(seen[row].state, TDataSetState::dsInsert);
        EXPECT_EQ(seen[row].recNo, row);
        EXPECT_EQ(seen[row].recordCount, row + 1);
        EXPECT_EQ(seen[row].statusValue, 0);
        EXPECT_TRUE(seen[row].othersNull);
    }
}

// Five assignments must give five calls. Nothing is skipped for an equal value, so the second 0 is
// reported again, and Clear counts as an assignment too.
TEST_F(PlayersTable, HandlerRunsOnEveryAssignmentIncludingEqualValueAndNull)
{
    AddRow(1);
    QStringList seen;
    // Reads the field instead of being handed a value, which works because the new value is stored
    // before the handler runs.
    point->OnChange = [&](TField*) {
        seen << (point->IsNull() ? QStringLiteral("null") : point->AsString());
    };

    table.Edit();
    point->SetAsInteger(0);
    point->SetAsInteger(0);
    point->SetAsInteger(1);
    point->Clear();
    point->SetAsString("4");
    table.Post();

    EXPECT_EQ(seen, QStringList({"0", "0", "1", "null", "4"}));
}

TEST_F(PlayersTable, HandlerReadsOtherFieldsOfTheAssignedRow)
{
    AddRow(10, "A");
    AddRow(20, "B");
    AddRow(30, "C");
    // The row added last is current, so the 5 points go to C. A and B keep a null POINT, which
    // adds as 0.
    table.Edit();
    point->SetAsInteger(5);
    table.Post();

    QStringList seen;
    all->OnChange = [&](TField*) {
        seen << QStringLiteral("%1 %2 all=%3 point=%4")
                    .arg(id->AsInteger())
                    .arg(name->AsString())
                    .arg(all->AsInteger())
                    .arg(point->AsInteger());
    };
    // The score roll-up: the total's handler still sees the round's points.
    for (table.First(); !table.Eof(); table.Next()) {
        // The order of the two assignments matters. For C, ALL becomes 0 + 5 and its handler sees
        // point=5, because POINT is set to 0 one line later. Swapped, the sum would be 0 + 0 and
        // the points would be lost.
        table.Edit();
        all->SetAsInteger(all->AsInteger() + point->AsInteger());
        point->SetAsInteger(0);
        table.Post();
    }

    EXPECT_EQ(seen,
              QStringList({"10 A all=0 point=0", "20 B all=0 point=0", "30 C all=5 point=5"}));
}

// Callers go on reading fields after Post, so the current row must not change, neither for a row
// just appended at the end nor for one edited in the middle.
TEST_F(PlayersTable, PostKeepsThePostedRowCurrent)
{
    for (int row = 0; row < 3; ++row) {
        AddRow(100 + row);
        EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
        EXPECT_EQ(table.RecNo(), row);
        EXPECT_EQ(id->AsInteger(), 100 + row);
    }
    ASSERT_TRUE(table.Locate("ID", 101));
    table.Edit();
    status->SetAsInteger(1);
    table.Post();
    EXPECT_EQ(table.RecNo(), 1);
    EXPECT_EQ(id->AsInteger(), 101);
    EXPECT_EQ(status->AsInteger(), 1);
}

class PlayersTableRows : public PlayersTable, public ::testing::WithParamInterface<int>
{
};

// With no rows the same checks still hold: Next is harmless, Eof is true, and RecNo is rows - 1,
// which gives -1.
TEST_P(PlayersTableRows, FirstNextWalkEveryRowAndEofStaysOnTheLast)
{
    const int rows = GetParam();
    std::vector<int> expected;
    for (int row = 0; row < rows; ++row) {
        AddRow(row + 1);
        expected.push_back(row + 1);
    }

    table.First();
    EXPECT_EQ(table.Eof(), rows == 0);
    // Ids ends with Eof set, so the Next that follows is a call past the end already reached.
    EXPECT_EQ(Ids(), expected);

    // Past the end the last row stays current; First clears the flag again.
    table.Next();
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.RecNo(), rows - 1);
    table.First();
    EXPECT_EQ(table.Eof(), rows == 0);
    EXPECT_EQ(table.RecNo(), rows == 0 ? -1 : 0);
}

INSTANTIATE_TEST_SUITE_P(ZeroOneThree, PlayersTableRows, ::testing::Values(0, 1, 3));

// Standing on the last row is not yet Eof. The flag is set by a Next that finds no further row,
// which lets a loop of First, Eof and Next visit the last row as well.
TEST_F(PlayersTable, NextClearsEofWhenItMovesOn)
{
    AddRow(1);
    AddRow(2);
    table.First();
    table.Next();
    EXPECT_FALSE(table.Eof());
    EXPECT_EQ(id->AsInteger(), 2);
}

TEST_F(PlayersTable, LocateComparesAllThirtyTwoBits)
{
    // Ids that agree in their low 16 or 31 bits, and the extremes.
    const std::vector<int> ids = {1,  int(0x80000001u), int(0x00010001u),
                                  -1, int(0x80000000u), 0x7fffffff};
    // The name holds the ID's bit pattern in hex, so -1 is stored as "ffffffff". It shows that the
    // row found is the right one and not one whose ID agrees in the low bits, as 1 and 0x80000001
    // do.
    for (int rowId : ids)
        AddRow(rowId, QString::number(quint32(rowId), 16));

    for (int rowId : ids) {
        SCOPED_TRACE(rowId);
        table.First();
        ASSERT_TRUE(table.Locate("ID", rowId));
        EXPECT_EQ(id->AsInteger(), rowId);
        EXPECT_EQ(name->AsString(), QString::number(quint32(rowId), 16));
    }
}

TEST_F(PlayersTable, LocateFindsTheFirstMatchFromTheTop)
{
    AddRow(5, "first");
    AddRow(5, "second");
    // Makes the starting point count: a search going on from the current row would meet "second"
    // first.
    table.Next(); // on the last row
    ASSERT_TRUE(table.Locate("ID", 5));
    EXPECT_EQ(name->AsString(), "first");
}

// A failed Locate returns false and leaves row 1 current, so its result has to be checked before
// the fields are read as if they belonged to the ID asked for.
TEST_F(PlayersTable, LocateNotFoundKeepsTheCurrentRowAndNullNeverMatches)
{
    AddRow(1);
    AddRow(2);
    AddRow(3);
    ASSERT_TRUE(table.Locate("ID", 2));

    EXPECT_FALSE(table.Locate("ID", 42));
    EXPECT_EQ(table.RecNo(), 1);
    // Every POINT is null and reads 0, yet no row holds 0.
    EXPECT_FALSE(table.Locate("POINT", 0));
    EXPECT_EQ(table.RecNo(), 1);
    // STATUS was given a real 0 by its default, so here 0 does match, and the first such row is at
    // the top.
    EXPECT_TRUE(table.Locate("STATUS", 0));
    EXPECT_EQ(table.RecNo(), 0);
}

// The handler runs while the row is still current and still counted, hence "B of 4". That lets it
// read the fields of the row about to go.
TEST_F(PlayersTable, DeleteRunsBeforeDeleteOnTheDoomedRowAndKeepsTheOrder)
{
    AddRow(1, "A");
    AddRow(2, "B");
    AddRow(3, "C");
    AddRow(4, "D");
    QStringList seen;
    table.BeforeDelete = [&](TkbmMemTable* dataSet) {
        EXPECT_EQ(dataSet, &table);
        seen << QStringLiteral("%1 of %2").arg(name->AsString()).arg(table.RecordCount());
    };

    ASSERT_TRUE(table.Locate("ID", 2));
    table.Delete();

    EXPECT_EQ(seen, QStringList({"B of 4"}));
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(Ids(), std::vector<int>({1, 3, 4}));
    // An appended row goes to the end and does not fill the gap left by the deleted one.
    AddRow(5, "E");
    EXPECT_EQ(Ids(), std::vector<int>({1, 3, 4, 5}));
}

// An exception from the handler cancels the deletion and reaches the caller of Delete unchanged,
// so a handler can refuse to let a row go.
TEST_F(PlayersTable, ThrowingBeforeDeleteKeepsTheRow)
{
    AddRow(1);
    AddRow(2);
    table.BeforeDelete = [](TkbmMemTable*) { throw Exception("Name picture missing"); };

    ASSERT_TRUE(table.Locate("ID", 2));
    EXPECT_EQ(ErrorOf([&] { table.Delete(); }), "Name picture missing");
    EXPECT_EQ(Ids(), std::vector<int>({1, 2}));
}

TEST_F(PlayersTable, DeletingEveryRowLeavesAnEmptyTable)
{
    AddRow(1);
    AddRow(2);
    // The last row goes first and then the only one left, so both deletions happen with no row
    // after the current one.
    for (int rowId : {2, 1}) {
        ASSERT_TRUE(table.Locate("ID", rowId));
        table.Delete();
    }
    EXPECT_EQ(table.RecordCount(), 0);
    table.First();
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.RecNo(), -1);
}

// The value is stored before the handler is called and is not rolled back when it throws. The
// caller gets the exception with the row still open for editing.
TEST_F(PlayersTable, HandlerErrorLeavesTheValueStoredAndTheRowInEdit)
{
    AddRow(1);
    point->OnChange = [](TField*) { throw Exception("label failed"); };
    table.Edit();
    EXPECT_EQ(ErrorOf([&] { point->SetAsInteger(9); }), "label failed");
    EXPECT_EQ(point->AsInteger(), 9);
    EXPECT_EQ(table.State(), TDataSetState::dsEdit);
}

// Leaving a row counts as finishing it, so unposted values are kept and not discarded.
TEST_F(PlayersTable, MovingOrAppendingWhileWritingPostsTheRowFirst)
{
    const std::vector<std::pair<const char*, std::function<void()>>> moves = {
        {"First", [&] { table.First(); }},
        {"Next", [&] { table.Next(); }},
        {"Locate", [&] { table.Locate("ID", 1); }},
    };
    AddRow(1);
    // The table has one row, so each move ends on the row it started from. Next has nowhere to go
    // and Locate finds the same row, yet both must still post it.
    for (const auto& [label, move] : moves) {
        SCOPED_TRACE(label);
        table.Edit();
        point->SetAsInteger(3);
        move();
        EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
        EXPECT_EQ(point->AsInteger(), 3);
    }

    table.Append();
    id->SetAsInteger(2);
    table.Append(); // the first appended row is posted, a new one begins
    EXPECT_EQ(table.State(), TDataSetState::dsInsert);
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(table.RecNo(), 2);
    table.Post();
    // The third row was posted without an ID, and its null reads as 0.
    EXPECT_EQ(Ids(), std::vector<int>({1, 2, 0}));
}

// The limit counts code points, not UTF-16 units or UTF-8 bytes.
TEST_F(PlayersTable, NameIsCutToFiftyCodePoints)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // outside the BMP
    const QString aMacron = QString::fromUtf8("\xC4\x81");
    // The emoji takes two UTF-16 units. 49 letters and one emoji make 50 code points in 51 units
    // and are kept whole, while after 50 letters the emoji is dropped entirely, never cut in half.
    // Sixty emoji are cut to fifty, which is 100 units.
    const struct
    {
        QString typed;
        QString stored;
    } cases[] = {
        {QString(60, 'x'), QString(50, 'x')},
        {QString(50, 'y'), QString(50, 'y')},
        {QString("Jānis"), QString("Jānis")},
        {QString(49, 'a') + emoji + "bbb", QString(49, 'a') + emoji},
        {QString(50, 'a') + emoji, QString(50, 'a')},
        {QString(55, aMacron[0]), QString(50, aMacron[0])},
        {emoji.repeated(60), emoji.repeated(50)},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        table.Append();
        name->SetAsString(c.typed);
        table.Post();
        EXPECT_EQ(name->AsString(), c.stored);
    }
}

// Empty text clears the field and does not store 0. Text that is no number raises an error which
// quotes it.
TEST_F(PlayersTable, IntegerFieldTakesNumberTextsAndEmptyTextAsNull)
{
    AddRow(1);
    table.Edit();
    point->SetAsString("-12");
    EXPECT_EQ(point->AsInteger(), -12);
    point->SetAsString("");
    EXPECT_TRUE(point->IsNull());
    EXPECT_EQ(ErrorOf([&] { point->SetAsString("abc"); }), "'abc' is not a valid integer value");
}

// The lookup ignores case, but FieldName gives back the spelling used when the field was added.
TEST_F(PlayersTable, FieldByNameFindsDeclaredFieldsIgnoringCase)
{
    EXPECT_EQ(table.FieldByName("POINT"), point);
    EXPECT_EQ(table.FieldByName("point"), point);
    EXPECT_EQ(table.FieldByName("playerimg")->FieldName(), "playerIMG");
}

// A table state, an action that is not allowed in it and the exact error text expected. The closed
// cases have no rows, since Append needs an open table.
struct Misuse
{
    const char* label;
    bool open;
    int rows;
    std::function<void(TkbmMemTable&)> action;
    QString message;
};

class TableMisuse : public ::testing::TestWithParam<Misuse>
{
};

const QString notEditing = "Dataset not in edit or insert mode";
const QString closed = "Cannot perform this operation on a closed dataset";
const QString empty = "Cannot perform this operation on an empty dataset";

// Builds its own table because PlayersTable opens its table in SetUp, and several cases need a
// closed one.
TEST_P(TableMisuse, RaisesAClearError)
{
    const Misuse& c = GetParam();
    TkbmMemTable table;
    table.AddField("ID", TFieldType::ftInteger);
    table.AddField("NAME", TFieldType::ftString, 50);
    if (c.open)
        table.Open();
    // Each row is posted, so the table is browsing when the action runs, and any complaint about
    // the edit mode comes from the action alone.
    for (int row = 0; row < c.rows; ++row) {
        table.Append();
        table.FieldByName("ID")->SetAsInteger(row + 1);
        table.Post();
    }
    EXPECT_EQ(ErrorOf([&] { c.action(table); }), c.message);
}

// On a closed table, assigning to a field reports the missing edit mode, while Post, the moves and
// reading a field report the closed dataset. The labels are plain identifiers, so they can serve
// as test names as they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableMisuse,
    ::testing::Values(
        Misuse{"AssignWhileBrowsing", true, 1,
               [](TkbmMemTable& t) { t.FieldByName("ID")->SetAsInteger(5); }, notEditing},
        Misuse{"ClearWhileBrowsing", true, 1,
               [](TkbmMemTable& t) { t.FieldByName("NAME")->Clear(); }, notEditing},
        Misuse{"AssignOnClosed", false, 0,
               [](TkbmMemTable& t) { t.FieldByName("NAME")->SetAsString("x"); }, notEditing},
        Misuse{"PostWhileBrowsing", true, 1, [](TkbmMemTable& t) { t.Post(); }, notEditing},
        Misuse{"AppendOnClosed", false, 0, [](TkbmMemTable& t) { t.Append(); }, closed},
        Misuse{"EditOnClosed", false, 0, [](TkbmMemTable& t) { t.Edit(); }, closed},
        Misuse{"PostOnClosed", false, 0, [](TkbmMemTable& t) { t.Post(); }, closed},
        Misuse{"FirstOnClosed", false, 0, [](TkbmMemTable& t) { t.First(); }, closed},
        Misuse{"NextOnClosed", false, 0, [](TkbmMemTable& t) { t.Next(); }, closed},
        Misuse{"LocateOnClosed", false, 0, [](TkbmMemTable& t) { t.Locate("ID", 1); }, closed},
        Misuse{"DeleteOnClosed", false, 0, [](TkbmMemTable& t) { t.Delete(); }, closed},
        Misuse{"ReadOnClosed", false, 0, [](TkbmMemTable& t) { t.FieldByName("ID")->AsInteger(); },
               closed},
        Misuse{"EditOnEmpty", true, 0, [](TkbmMemTable& t) { t.Edit(); }, empty},
        Misuse{"DeleteOnEmpty", true, 0, [](TkbmMemTable& t) { t.Delete(); }, empty},
        Misuse{"UnknownField", true, 1, [](TkbmMemTable& t) { t.FieldByName("SCORE"); },
               "Field 'SCORE' not found"},
        Misuse{"LocateUnknownField", true, 1, [](TkbmMemTable& t) { t.Locate("SCORE", 1); },
               "Field 'SCORE' not found"},
        Misuse{"AddFieldWhenOpen", true, 0,
               [](TkbmMemTable& t) { t.AddField("X", TFieldType::ftInteger); },
               "Cannot add field 'X' to an open dataset"}),
    [](const ::testing::TestParamInfo<Misuse>& info) { return info.param.label; });

} // namespace

// Player labels: where they stand, which items they use and when they are
// redrawn.
#include "GameFixture.h"

#include "Exception.h"
#include "TDXPlayPlayer.h"
#include "TImageSprite.h"

namespace {

// Pixels of a label item's picture that are not the black background.
int InkPixels(const TPictureCollectionItem& item)
{
    int ink = 0;
    // The mask drops the alpha byte, so opaque black (0xFF000000) counts as background and a pixel
    // of any other colour as one.
    for (int y = 0; y < item.Picture.height(); ++y)
        for (int x = 0; x < item.Picture.width(); ++x)
            ink += (item.Picture.pixel(x, y) & 0xFFFFFF) != 0;
    return ink;
}

} // namespace

class LabelsTest : public GameFixture
{
protected:
    // Gives the live item whose index the row's field holds, so a test can paint over it. The
    // look-up also makes that player's row the current one, which a following Edit() then acts on.
    TPictureCollectionItem& Item(qint32 id, const char* field)
    {
        return probe->Images().Items(probe->Field(id, field));
    }
    // Sprites 0 to 35 are the cards and the labels follow, three to a row in the order the rows
    // were added. Null when the sprite there is of another type.
    const TImageSprite* LabelSprite(int labelIndex) const
    {
        return dynamic_cast<const TImageSprite*>(probe->Engine().Items(36 + labelIndex));
    }
};

TEST_F(LabelsTest, RowsStandTwentyFivePixelsApartWithThreeLabelsEach)
{
    for (qint32 id : {1, 2, 3})
        probe->AddPlayer(id, QString::number(id));
    ASSERT_EQ(probe->Engine().Count(), 36 + 9);
    const int xs[] = {10, 155, 185};
    for (int row = 0; row < 3; ++row)
        for (int label = 0; label < 3; ++label) {
            // Label 5, for example, is the third one of row 1: x is 185 and y is 10 + 25 = 35.
            const TImageSprite* sprite = LabelSprite(row * 3 + label);
            ASSERT_NE(sprite, nullptr);
            EXPECT_EQ(sprite->X, xs[label]);
            EXPECT_EQ(sprite->Y, 10 + 25 * row);
            EXPECT_EQ(sprite->Z(), 1);
            EXPECT_EQ(sprite->Width, probe->Images().Find(QStringLiteral("Name")).Width());
        }
}

TEST_F(LabelsTest, LabelItemsAreAppendedAfterTheLoadedPicturesInOrder)
{
    // Counted before the player is added, so the expected indexes hold however many pictures the
    // data files bring.
    const int loaded = probe->Images().Count();
    probe->AddPlayer(4, QStringLiteral("Ilze"));
    EXPECT_EQ(probe->Field(4, "playerIMG"), loaded);
    EXPECT_EQ(probe->Field(4, "pointIMG"), loaded + 1);
    EXPECT_EQ(probe->Field(4, "allIMG"), loaded + 2);
    // An item's name ends in its own index: with 20 pictures loaded, this one would be
    // "pointIMG21".
    EXPECT_EQ(probe->Images().Items(loaded + 1).Name, QStringLiteral("pointIMG%1").arg(loaded + 1));
    const TPictureCollectionItem& name = probe->Images().Items(loaded);
    EXPECT_TRUE(name.Transparent);
    EXPECT_EQ(name.TransparentColor & 0xFFFFFF, 0u);
    EXPECT_GT(InkPixels(name), 0);
    // Black is see-through in the drawing copy.
    EXPECT_EQ(qAlpha(name.DrawingCopy().pixel(name.Width() - 1, name.Height() - 1)), 0);
}

TEST_F(LabelsTest, TheNameIsBoldWhileThePlayerHasTheTurn)
{
    // Both players bear the same name, so a difference in ink can only come from the weight of the
    // font.
    probe->AddPlayer(1, QStringLiteral("Anna"));
    probe->AddPlayer(2, QStringLiteral("Anna"));
    const int plain = InkPixels(Item(1, "playerIMG"));
    probe->NextTurn(); // row 1 gets the turn
    const int bold = InkPixels(Item(1, "playerIMG"));
    EXPECT_GT(bold, plain);
    probe->NextTurn(); // row 2 gets it
    // Passing the turn on has to redraw two labels, the one that loses the bold type and the one
    // that gets it.
    EXPECT_EQ(InkPixels(Item(1, "playerIMG")), plain);
    EXPECT_EQ(InkPixels(Item(2, "playerIMG")), bold);
}

TEST_F(LabelsTest, ScoresRedrawTheirLabelsOnEveryAssignment)
{
    probe->AddPlayer(1, QStringLiteral("Anna"));
    // A QImage held by value keeps its pixels when the label is painted again, so it can serve as
    // the picture to compare with.
    const QImage zero = Item(1, "pointIMG").Picture;
    probe->Players().Locate(QStringLiteral("ID"), 1);
    probe->Players().Edit();
    probe->Players().FieldByName(QStringLiteral("POINT"))->SetAsInteger(12);
    probe->Players().Post();
    EXPECT_NE(Item(1, "pointIMG").Picture, zero);

    // Scribble over the label: an assignment of the same value paints it anew.
    Item(1, "pointIMG").Picture.fill(Qt::white);
    probe->Players().Edit();
    probe->Players().FieldByName(QStringLiteral("POINT"))->SetAsInteger(12);
    probe->Players().Post();
    // A label left white counts as ink all over, which at a height of 25 or more reaches this
    // bound; a few digits on black stay far below it.
    EXPECT_LT(InkPixels(Item(1, "pointIMG")), Item(1, "pointIMG").Picture.width() * 25);

    // Null leaves the label as it is.
    const QImage twelve = Item(1, "pointIMG").Picture;
    probe->Players().Edit();
    probe->Players().FieldByName(QStringLiteral("POINT"))->Clear();
    probe->Players().Post();
    EXPECT_EQ(Item(1, "pointIMG").Picture, twelve);
}

TEST_F(LabelsTest, ADealRedrawsTheScoreLabelsOfEveryRowEvenWithoutPoints)
{
    // A row that scored, one that scored nothing, and one of a newcomer whose
    // scores are still empty.
    for (qint32 id : {1, 2, 3})
        probe->AddPlayer(id, QString::number(id));
    const QImage zero = Item(1, "pointIMG").Picture;
    // Row 3 is left out on purpose: its scores stay null, the case in which an assignment of the
    // points alone would not repaint a label.
    for (const auto& [id, points] : {std::pair{1, 3}, std::pair{2, 0}}) {
        probe->Players().Locate(QStringLiteral("ID"), id);
        probe->Players().Edit();
        probe->Players().FieldByName(QStringLiteral("POINT"))->SetAsInteger(points);
        probe->Players().Post();
    }
    const QImage three = Item(1, "pointIMG").Picture;
    // If 0 and 3 looked the same, the comparisons after the deal could not tell a moved score from
    // one left in place.
    ASSERT_TRUE(three != zero);
    // Spoil every score label: the deal must paint each one anew.
    for (qint32 id : {1, 2, 3})
        for (const char* field : {"pointIMG", "allIMG"})
            Item(id, field).Picture.fill(Qt::white);

    // The deal adds the round's points to the total and sets them back to 0. Row 1 goes from 3
    // points to none with a total of 3; rows 2 and 3 show 0 in both labels.
    form->btBeginClick(nullptr);
    const struct
    {
        qint32 id;
        const QImage& points;
        const QImage& total;
    } rows[] = {{1, zero, three}, {2, zero, zero}, {3, zero, zero}};
    for (const auto& row : rows) {
        EXPECT_TRUE(Item(row.id, "pointIMG").Picture == row.points) << "points of row " << row.id;
        EXPECT_TRUE(Item(row.id, "allIMG").Picture == row.total) << "total of row " << row.id;
    }
}

TEST_F(LabelsTest, ALeavingPlayerIsStruckOutAndTheNextRowLiesBeneath)
{
    for (qint32 id : {1, 2, 3})
        probe->AddPlayer(id, QStringLiteral("Name"));
    // Read while the player is still there, so that the check after the removal does not depend on
    // finding the row of id 2.
    const int nameItem = probe->Field(2, "playerIMG");
    const QImage before = probe->Images().Items(nameItem).Picture;
    TDXPlayPlayer leaving(2, QStringLiteral("Name"), true);
    probe->RemovePlayer(&leaving);
    EXPECT_NE(probe->Images().Items(nameItem).Picture, before);
    probe->AddPlayer(4, QStringLiteral("D"));
    // Label 9 is the newcomer's first, as the nine earlier label sprites stay in the engine. Two
    // rows are left when it is added, so it stands at 10 + 25 * 2 = 60, the height of the third
    // player's labels, and not in the gap at 35.
    EXPECT_EQ(LabelSprite(9)->Y, 60) << "placed by the row count, under C's labels";
}

TEST_F(LabelsTest, AMissingNamePictureLeavesTheRowWithoutLabels)
{
    // Labels are made after the picture called "Name"; renaming it makes that look-up fail.
    probe->Images().Find(QStringLiteral("Name")).Name = QStringLiteral("Other");
    const int sprites = probe->Engine().Count();
    // The error comes after the row is stored but before its labels are made: the player counts,
    // its image field stays null and no sprite is added.
    EXPECT_THROW(probe->AddPlayer(1, QStringLiteral("Anna")), Exception);
    EXPECT_EQ(probe->PlayerCount(), 1);
    EXPECT_TRUE(probe->FieldIsNull(1, "playerIMG"));
    EXPECT_EQ(probe->Engine().Count(), sprites);
    // Its handlers skip the row instead of painting over picture 0.
    const QImage back = probe->Images().Items(0).Picture;
    // The turn goes to the row without labels. Its null image field must not be read as index 0,
    // which is a loaded picture.
    EXPECT_NO_THROW(probe->NextTurn());
    EXPECT_EQ(probe->Images().Items(0).Picture, back);
}

// Sprite engine: drawing order, the drawing rectangle, key colours and the
// hit test that turns a click into a card.
#include "TImageSprite.h"
#include "TPictureCollectionItem.h"
#include "TSpriteEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Records the order in which the engine draws it and counts its own end.
class ProbeSprite : public TSprite
{
public:
    // id is what DoDraw() writes to the log, so a test reads the drawing order as a list of ids.
    // The log is borrowed and must be there for as long as the engine may draw. freed may be left
    // null when a test does not count ends.
    ProbeSprite(TSprite* parent, int id, std::vector<int>* log, int* freed = nullptr)
        : TSprite(parent), FId(id), FLog(log), FFreed(freed)
    {
    }
    // Runs when the parent is freed as well as on a direct delete. A counter passed as freed must
    // therefore outlive the engine, not just the test's own use of the sprite.
    ~ProbeSprite() override
    {
        if (FFreed)
            ++*FFreed;
    }

protected:
    // The painter is ignored: an entry in the log means the engine chose to draw this sprite,
    // whatever would have reached the surface.
    void DoDraw(QPainter&) override { FLog->push_back(FId); }

private:
    int FId;
    std::vector<int>* FLog;
    int* FFreed;
};

// Sprites are made with plain new and never deleted here, because the engine, as their parent,
// frees them. The rectangle and the surface differ in size on purpose, so a test can tell which of
// the two the engine goes by.
class SpriteEngineTest : public ::testing::Test
{
protected:
    SpriteEngineTest()
    {
        // The game's engine rectangle (798 x 531) on the later, resized
        // surface (788 x 548).
        engine.SurfaceRect = QRect(0, 0, 798, 531);
        // A QImage made from a size alone has undefined pixels until it is filled.
        surface.fill(Qt::black);
    }

    // The id is engine.Count() taken before the new sprite has joined the engine, so the first
    // sprite gets 0, the next 1, and so on. After a sprite has been deleted the count falls and an
    // id can come up again.
    ProbeSprite* Make(int z, QRect rect = QRect(0, 0, 10, 10))
    {
        auto* s = new ProbeSprite(&engine, engine.Count(), &drawn);
        s->SetZ(z);
        s->X = rect.x();
        s->Y = rect.y();
        s->Width = rect.width();
        s->Height = rect.height();
        return s;
    }

    // Clearing first leaves just this one pass in the log; without it a second call would return
    // both passes one after the other.
    std::vector<int> DrawOrder()
    {
        drawn.clear();
        engine.Draw(surface);
        return drawn;
    }

    TSpriteEngine engine;
    QImage surface{788, 548, QImage::Format_RGB32};
    // Destroyed before engine, while the probes still hold its address. That works because
    // ~ProbeSprite() touches the freed counter and not the log, and it must stay so.
    std::vector<int> drawn;
};

// These starting values matter to the other tests, which set only what they need: a sprite left
// alone sits at (0, 0) with Z 0 and is visible, but has no size of its own.
TEST_F(SpriteEngineTest, NewSpriteStartsVisibleAtOriginWithoutPicture)
{
    auto* first = new TImageSprite(&engine);
    auto* second = new TImageSprite(&engine);

    ASSERT_EQ(engine.Count(), 2);
    EXPECT_EQ(engine.Items(0), first);
    EXPECT_EQ(engine.Items(1), second);
    EXPECT_EQ(second->Parent(), &engine);
    EXPECT_TRUE(second->Visible);
    EXPECT_EQ(second->X, 0.0);
    EXPECT_EQ(second->Y, 0.0);
    EXPECT_EQ(second->Z(), 0);
    EXPECT_EQ(second->Width, 0);
    EXPECT_EQ(second->Height, 0);
    EXPECT_EQ(second->Image, nullptr);
}

struct OrderCase
{
    const char* name;
    std::vector<int> zAtCreation;              // sprite i made with this Z
    std::vector<std::pair<int, int>> zChanges; // (sprite, new Z), in turn
    std::vector<int> expected;                 // sprites in drawing order
};

// Drawing goes from low Z to high, and a sprite given a new Z goes in ahead of those that already
// have it. In the last case the order starts as 1, 0; raising sprite 0 to Z 3 keeps it last, and
// lowering it to 0 puts it in front of sprite 1, giving 0, 1. So the order depends on the history
// of changes, not on Z and age alone.
const OrderCase OrderCases[] = {
    {"equal Z: later made drawn first", {0, 0, 0}, {}, {2, 1, 0}},
    {"ascending Z", {1, 2, 3}, {}, {0, 1, 2}},
    {"descending Z", {3, 2, 1}, {}, {2, 1, 0}},
    {"cards over labels", {10, 1, 10, 1}, {}, {3, 1, 2, 0}},
    {"raised to the top", {0, 0, 0}, {{2, 5}}, {1, 0, 2}},
    {"lowered to the bottom", {0, 0, 0}, {{0, -1}}, {0, 2, 1}},
    {"moved into an equal group goes first", {0, 0, 5}, {{2, 0}}, {2, 1, 0}},
    {"raised then lowered again", {0, 0}, {{0, 3}, {0, 0}}, {0, 1}},
};

TEST_F(SpriteEngineTest, DrawingOrderFollowsZAndInsertionRule)
{
    for (const OrderCase& c : OrderCases) {
        SCOPED_TRACE(c.name);
        // A fresh engine per case, so that sprites of earlier cases do not turn up in the log,
        // which the cases share.
        TSpriteEngine local;
        local.SurfaceRect = engine.SurfaceRect;
        std::vector<ProbeSprite*> sprites;
        for (int z : c.zAtCreation) {
            // The size is read before push_back() adds the sprite, so the id equals its index in
            // sprites, and the numbers in expected can be compared directly.
            sprites.push_back(new ProbeSprite(&local, int(sprites.size()), &drawn));
            sprites.back()->SetZ(z);
            sprites.back()->Width = sprites.back()->Height = 10;
        }
        // Applied in turn after creation is complete, since each change places the sprite relative
        // to the order left by the one before.
        for (auto [index, z] : c.zChanges)
            sprites[size_t(index)]->SetZ(z);
        drawn.clear();
        local.Draw(surface);
        EXPECT_EQ(drawn, c.expected);
    }
}

TEST_F(SpriteEngineTest, ThirtySixCardsAreDrawnOverLabelsMadeAfterThem)
{
    // Card i goes to column i % 6 and row i / 6, 86 pixels apart: card 7 lies at (306, 96). The
    // last card covers 650 to 733 across and 440 to 523 down, inside 798 x 531, so none is left
    // out for its position.
    for (int i = 0; i < 36; ++i)
        Make(10, QRect(220 + (i % 6) * 86, 10 + (i / 6) * 86, 84, 84));
    for (int i = 0; i < 6; ++i)
        Make(1, QRect(10, 10 + i * 25, 140, 25));

    // The labels have ids 36 to 41 and the lower Z, so they come first although they were made
    // last. Within each group the ids run downwards, the latest made being drawn first.
    std::vector<int> expected;
    for (int label = 41; label >= 36; --label)
        expected.push_back(label);
    for (int card = 35; card >= 0; --card) // card 36 first, card 1 last
        expected.push_back(card);
    EXPECT_EQ(DrawOrder(), expected);
}

struct RectCase
{
    const char* name;
    // The position is cut towards zero before it is compared. -0.5 becomes 0, and 0 + 1 lies past
    // the left edge, so the sprite is drawn; rounding down would give -1 + 1 = 0 and lose it.
    // 797.9 becomes 797, still left of 798, where rounding to the nearest would put it outside.
    double x, y;
    // The far edge is exclusive: x -10 with width 10 ends at 0 and shows nothing, while width 11
    // ends at 1 and shows one column. A size of 0 x 0 inside the rectangle still counts as
    // overlapping, which an ordinary intersection of rectangles would deny.
    int width, height;
    bool drawn;
};

// Against the engine rectangle 798 x 531, not the 788 x 548 surface.
const RectCase RectCases[] = {
    {"top on the rectangle's bottom edge", 10, 531, 20, 20, false},
    {"top one row above it", 10, 530, 20, 20, true},
    {"left on the right edge", 798, 10, 20, 20, false},
    {"left one column before it", 797, 10, 20, 20, true},
    {"right edge touching x = 0", -10, 10, 10, 20, false},
    {"one column inside", -10, 10, 11, 20, true},
    {"bottom edge touching y = 0", 10, -5, 20, 5, false},
    {"one row inside", 10, -5, 20, 6, true},
    {"fraction cut towards zero", -0.5, 10, 1, 20, true},
    {"fraction cut down", 797.9, 10, 20, 20, true},
    {"zero size inside", 10, 10, 0, 0, true},
};

TEST_F(SpriteEngineTest, OnlySpritesOverlappingTheEngineRectangleAreDrawn)
{
    for (const RectCase& c : RectCases) {
        SCOPED_TRACE(c.name);
        TSpriteEngine local;
        local.SurfaceRect = engine.SurfaceRect;
        auto* s = new ProbeSprite(&local, 7, &drawn);
        s->X = c.x;
        s->Y = c.y;
        s->Width = c.width;
        s->Height = c.height;
        drawn.clear();
        local.Draw(surface);
        // Just the number of entries is compared, since the engine holds a single sprite and its
        // id says nothing here.
        EXPECT_EQ(drawn.size(), c.drawn ? 1u : 0u);
    }
}

// The hidden sprite keeps its place in the engine and its id 1, so the visible ones are 0 and 2,
// drawn latest first.
TEST_F(SpriteEngineTest, InvisibleSpritesAreNotDrawn)
{
    Make(0);
    Make(0)->Visible = false;
    Make(0);
    EXPECT_EQ(DrawOrder(), (std::vector<int>{2, 0}));
}

// The sprite is visible and inside the rectangle, so the null image is the one thing that can keep
// it out of the log.
TEST_F(SpriteEngineTest, NullSurfaceDrawsNothing)
{
    Make(0);
    QImage none;
    engine.Draw(none);
    EXPECT_TRUE(drawn.empty());
}

TEST_F(SpriteEngineTest, FreeingASpriteTakesItOutOfItsParent)
{
    Make(0);
    // A sprite may be deleted directly. It has to leave the parent's list as it goes, or the
    // engine would later draw it and free it a second time. The next probe sees a count of 1 and
    // so gets id 1 again, which is why the order below is 1, 0.
    delete Make(0);
    Make(0);
    ASSERT_EQ(engine.Count(), 2);
    EXPECT_EQ(DrawOrder(), (std::vector<int>{1, 0}));
}

// The engine's own block ends before freed is read. Five children and one sprite nested in child 2
// make 6, so a parent that freed only its direct children would stop at 5.
TEST(SpriteOwnership, ParentFreesEveryChild)
{
    std::vector<int> log;
    int freed = 0;
    {
        TSpriteEngine engine;
        for (int i = 0; i < 5; ++i)
            new ProbeSprite(&engine, i, &log, &freed);
        auto* nested = new ProbeSprite(engine.Items(2), 9, &log, &freed);
        EXPECT_EQ(nested->Parent(), engine.Items(2));
    }
    EXPECT_EQ(freed, 6);
}

// Image sprites drawn onto a real surface, checked pixel by pixel.
class ImageSpriteTest : public ::testing::Test
{
protected:
    // Both colours carry full alpha, because pixel() on an RGB32 image reports alpha 0xff and the
    // comparisons are on the whole value.
    static constexpr QRgb Background = 0xff0000a0;
    static constexpr QRgb Red = 0xffff0000;

    ImageSpriteTest()
    {
        engine.SurfaceRect = QRect(0, 0, 798, 531);
        surface.fill(Background);
    }

    // A red square whose left half is black, the key colour.
    std::unique_ptr<TPictureCollectionItem> Picture(int size, bool transparent)
    {
        auto item = std::make_unique<TPictureCollectionItem>();
        item->Picture = QImage(size, size, QImage::Format_RGB32);
        item->Picture.fill(Red);
        // For size 10 columns 0 to 4 become black and 5 to 9 stay red.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size / 2; ++x)
                item->Picture.setPixel(x, y, 0xff000000);
        item->Transparent = transparent;
        // The key is 0 while the black pixels hold 0xff000000: the match is on the colour without
        // its alpha byte.
        item->TransparentColor = 0;
        // Called after the picture and its key are set, so that it works from their final values.
        item->Restore();
        return item;
    }

    // The sprite borrows item: the tests own it through a unique_ptr, and it must live until the
    // last Draw(). The size is copied by hand because a new sprite has none.
    TImageSprite* Show(TPictureCollectionItem* item, double x, double y)
    {
        auto* s = new TImageSprite(&engine);
        s->Image = item;
        s->X = x;
        s->Y = y;
        s->Width = item->Width();
        s->Height = item->Height();
        return s;
    }

    TSpriteEngine engine;
    QImage surface{788, 548, QImage::Format_RGB32};
};

TEST_F(ImageSpriteTest, KeyColourLetsTheBackgroundShowThrough)
{
    struct Case
    {
        bool transparent;
        QRgb keyPixel;
    };
    // The same picture is drawn twice, and only the expected value of the black half changes: the
    // background when keyed, plain black when not.
    for (const Case& c : {Case{true, Background}, Case{false, 0xff000000}}) {
        SCOPED_TRACE(c.transparent ? "transparent" : "opaque");
        surface.fill(Background);
        TSpriteEngine local;
        local.SurfaceRect = engine.SurfaceRect;
        auto item = Picture(10, c.transparent);
        auto* s = new TImageSprite(&local);
        s->Image = item.get();
        s->X = 20;
        s->Y = 30;
        s->Width = s->Height = 10;
        local.Draw(surface);

        // The sprite covers columns 20 to 29 and rows 30 to 39. The two points of each half are
        // opposite corners of it, and the last two points lie just outside the sprite.
        EXPECT_EQ(surface.pixel(20, 30), c.keyPixel); // black half
        EXPECT_EQ(surface.pixel(24, 39), c.keyPixel);
        EXPECT_EQ(surface.pixel(25, 30), Red); // red half
        EXPECT_EQ(surface.pixel(29, 39), Red);
        EXPECT_EQ(surface.pixel(19, 30), Background); // around it
        EXPECT_EQ(surface.pixel(30, 40), Background);
    }
}

TEST_F(ImageSpriteTest, PicturesWithoutKeyColourAreOpaqueAndDrawnAsTheyAre)
{
    // An opaque drawing copy is copied onto the surface, with no blending
    // per pixel; a picture's own alpha never makes it see-through.
    struct Case
    {
        const char* name;
        QImage::Format format;
        // Written raw by fill(), alpha included. For the clear case 0x0000ff00 comes out as
        // 0xff00ff00: the colour is kept and the alpha is replaced by full.
        QRgb pixel;
        bool transparent;
        // Whether the drawing copy has an alpha channel. It follows from Transparent alone: the
        // keyed red picture has one although none of its pixels is the key.
        bool alpha;
        QRgb drawn;
    };
    for (const Case& c :
         {Case{"rgb", QImage::Format_RGB32, Red, false, false, Red},
          Case{"half-clear argb", QImage::Format_ARGB32, 0x80ff0000, false, false, Red},
          Case{"clear argb", QImage::Format_ARGB32, 0x0000ff00, false, false, 0xff00ff00},
          Case{"keyed, not the key", QImage::Format_RGB32, Red, true, true, Red},
          Case{"keyed, the key", QImage::Format_RGB32, 0xff000000, true, true, Background}}) {
        SCOPED_TRACE(c.name);
        TPictureCollectionItem item;
        item.Picture = QImage(4, 4, c.format);
        item.Picture.fill(c.pixel);
        item.Transparent = c.transparent;
        item.TransparentColor = 0;
        item.Restore();
        EXPECT_EQ(item.DrawingCopy().hasAlphaChannel(), c.alpha);
        surface.fill(Background);
        TSpriteEngine local;
        local.SurfaceRect = engine.SurfaceRect;
        auto* s = new TImageSprite(&local);
        s->Image = &item;
        s->Width = s->Height = 4;
        local.Draw(surface);
        EXPECT_EQ(surface.pixel(1, 1), c.drawn);
        EXPECT_EQ(surface.pixel(4, 4), Background);
    }
}

TEST_F(ImageSpriteTest, KeyColourShowsTheSpriteDrawnBefore)
{
    auto under = std::make_unique<TPictureCollectionItem>();
    under->Picture = QImage(10, 10, QImage::Format_RGB32);
    under->Picture.fill(0xff00ff00);
    under->Restore();
    auto over = Picture(10, true);
    // The lower Z is drawn first, so the keyed half of the upper picture lets green through at
    // column 2, while column 7 is covered in red.
    Show(under.get(), 0, 0)->SetZ(1);
    Show(over.get(), 0, 0)->SetZ(10);
    engine.Draw(surface);

    EXPECT_EQ(surface.pixel(2, 2), 0xff00ff00u);
    EXPECT_EQ(surface.pixel(7, 2), Red);
}

TEST_F(ImageSpriteTest, EqualZEarlierSpriteLiesOnTop)
{
    auto first = Picture(10, false); // red right half
    auto second = std::make_unique<TPictureCollectionItem>();
    second->Picture = QImage(10, 10, QImage::Format_RGB32);
    second->Picture.fill(0xffffffff);
    second->Restore();
    // With equal Z the white picture, made second, is drawn first and the red half then covers it.
    // The opposite order would leave white at (7, 7).
    Show(first.get(), 0, 0);
    Show(second.get(), 0, 0);
    engine.Draw(surface);

    EXPECT_EQ(surface.pixel(7, 7), Red);
}

TEST_F(ImageSpriteTest, SpriteBelowTheEngineRectangleIsNotDrawnOnTheTallerSurface)
{
    auto item = Picture(10, false);
    // Row 531 exists on the 548 high surface but is the first one outside the engine rectangle, so
    // this sprite is skipped altogether. Column 107 would have been in its red half.
    Show(item.get(), 100, 531);
    // The rectangle decides whether a sprite is drawn, not how much of it: starting at 525 it
    // passes, and its rows below 530 are painted too.
    Show(item.get(), 200, 525); // overlaps: drawn whole, down to row 534
    engine.Draw(surface);

    EXPECT_EQ(surface.pixel(107, 535), Background);
    EXPECT_EQ(surface.pixel(207, 525), Red);
    EXPECT_EQ(surface.pixel(207, 534), Red);
    EXPECT_EQ(surface.pixel(207, 535), Background);
}

TEST_F(ImageSpriteTest, SpritePartlyOutsideTheSurfaceIsClipped)
{
    auto item = Picture(20, false); // red from column 10 of the picture
    Show(item.get(), 775, 520);     // columns 775..794 of a 788 wide surface
    Show(item.get(), -15, -15);     // only its last 5 columns and rows show
    engine.Draw(surface);

    // Red begins at 775 + 10 = 785, so 784 is the last black column and 787 the last column of the
    // surface. At the other corner picture column 15 falls on x = 0, well inside the red half.
    EXPECT_EQ(surface.pixel(785, 520), Red);
    EXPECT_EQ(surface.pixel(787, 539), Red);
    EXPECT_EQ(surface.pixel(784, 520), 0xff000000u);
    EXPECT_EQ(surface.pixel(774, 520), Background);
    EXPECT_EQ(surface.pixel(787, 540), Background);
    EXPECT_EQ(surface.pixel(0, 0), Red);
    EXPECT_EQ(surface.pixel(4, 4), Red);
    EXPECT_EQ(surface.pixel(5, 0), Background);
}

// The size puts the sprite inside the rectangle, so drawing has to cope with the null Image
// itself.
TEST_F(ImageSpriteTest, SpriteWithoutPictureDrawsNothing)
{
    auto* s = new TImageSprite(&engine);
    s->Width = s->Height = 10;
    engine.Draw(surface);
    EXPECT_EQ(surface.pixel(5, 5), Background);
}

// Hit test on one sprite at (10, 20), 30 x 40: all four edges count.
struct HitCase
{
    const char* name;
    double x, y;
    int px, py;
    bool hit;
};

// Positions are rounded to the nearest here, whereas drawing cuts them: 10.6 becomes 11, so column
// 10 misses and 11 + 30 = 41 hits. Counting both edges makes the area 31 x 41, one column and one
// row more than a picture of that size covers.
const HitCase HitCases[] = {
    {"top left corner", 10, 20, 10, 20, true},
    {"inside", 10, 20, 25, 40, true},
    {"column x + w", 10, 20, 40, 30, true},
    {"column x + w + 1", 10, 20, 41, 30, false},
    {"row y + h", 10, 20, 20, 60, true},
    {"row y + h + 1", 10, 20, 20, 61, false},
    {"corner x + w, y + h", 10, 20, 40, 60, true},
    {"column x - 1", 10, 20, 9, 30, false},
    {"row y - 1", 10, 20, 20, 19, false},
    {"x rounded up, not cut", 10.6, 20, 10, 30, false},
    {"x rounded up reaches x + w", 10.6, 20, 41, 30, true},
    {"y rounded down", 10, 20.4, 20, 20, true},
};

TEST(SpriteHitTest, RectangleIncludesAllFourEdges)
{
    for (const HitCase& c : HitCases) {
        SCOPED_TRACE(c.name);
        TSpriteEngine engine;
        auto* s = new TSprite(&engine);
        s->X = c.x;
        s->Y = c.y;
        s->Width = 30;
        s->Height = 40;
        // A miss must give null and not the engine, which is itself a TSprite.
        EXPECT_EQ(engine.GetSpriteAt(c.px, c.py), c.hit ? s : nullptr);
    }
}

class HitOrderTest : public ::testing::Test
{
protected:
    // X and Y stay at 0, so the sprites overlap fully and a hit at (5, 5) depends on Z, age and
    // visibility alone.
    TSprite* Make(int z)
    {
        auto* s = new TSprite(&engine);
        s->SetZ(z);
        s->Width = s->Height = 50;
        return s;
    }
    TSpriteEngine engine;
};

TEST_F(HitOrderTest, NothingThereGivesNull)
{
    EXPECT_EQ(engine.GetSpriteAt(10, 10), nullptr);
    // Now there is a sprite, but it begins at column 100, so column 10 still misses.
    Make(0)->X = 100;
    EXPECT_EQ(engine.GetSpriteAt(10, 10), nullptr);
}

TEST_F(HitOrderTest, HighestZWinsWhicheverWasMadeFirst)
{
    TSprite* label = Make(1);
    TSprite* card = Make(10);
    TSprite* lower = Make(0);
    EXPECT_EQ(engine.GetSpriteAt(5, 5), card);
    // The oldest Z values must not linger: the very next hit test has to see the change.
    lower->SetZ(11);
    EXPECT_EQ(engine.GetSpriteAt(5, 5), lower);
    EXPECT_NE(engine.GetSpriteAt(5, 5), label);
}

TEST_F(HitOrderTest, AmongEqualZTheOneMadeFirstWins)
{
    TSprite* first = Make(10);
    Make(10);
    Make(10);
    EXPECT_EQ(engine.GetSpriteAt(5, 5), first);
    // Moving it away and back changes the drawing order, not the creation
    // order that the hit test goes by.
    first->SetZ(20);
    // Back among its equals, first is now drawn before the other two and so lies under them, yet
    // it is still the one hit.
    first->SetZ(10);
    EXPECT_EQ(engine.GetSpriteAt(5, 5), first);
}

TEST_F(HitOrderTest, HiddenSpriteIsPassedOverForWhatLiesBeneath)
{
    TSprite* label = Make(1);
    TSprite* card = Make(10);
    // Z 10 would win if hidden sprites took part; the click has to fall through to the label.
    card->Visible = false;
    EXPECT_EQ(engine.GetSpriteAt(5, 5), label);
    label->Visible = false;
    EXPECT_EQ(engine.GetSpriteAt(5, 5), nullptr);
}

} // namespace

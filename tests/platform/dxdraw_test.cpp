// Drawing surface: it makes itself once at the first showing, follows the
// widget's size afterwards, fills, presents and reports clicks.
#include "Exception.h"
#include "ModalCloser.h"
#include "TDXDraw.h"
#include "TDXImageList.h"
#include "TDXSpriteEngine.h"
#include "TImageSprite.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

// The surface sits in a host, as it sits in the game panel: hiding and
// showing the host shows the surface again, and resizes arrive at once.
class DXDrawTest : public ::testing::Test
{
protected:
    DXDrawTest()
    {
        host.resize(900, 700);
        draw->resize(798, 531);
        // Attached before any showing, so the engine is there when the surface initialises.
        engine.SetDXDraw(draw);
        QObject::connect(draw, &TDXDraw::OnInitialize, [this](QObject* sender) {
            ++initCount;
            initSender = sender;
        });
    }

    // Declared before draw, which takes it as parent. Members die in reverse order, so the engine
    // goes first and host then deletes draw.
    QWidget host;
    TDXDraw* draw = new TDXDraw(&host);
    TDXSpriteEngine engine;
    int initCount = 0;
    QObject* initSender = nullptr;
};

TEST_F(DXDrawTest, NotMadeBeforeTheFirstShowing)
{
    EXPECT_FALSE(draw->Initialized());
    EXPECT_FALSE(draw->CanDraw());
    EXPECT_TRUE(draw->Surface().isNull());
    engine.Draw(); // nothing to draw on yet
    EXPECT_EQ(initCount, 0);
}

TEST_F(DXDrawTest, InitialisesOnceAcrossShowHideShow)
{
    // Qt delivers the show event to the child inside this call, so the count can be checked
    // without running an event loop.
    host.show();
    ASSERT_EQ(initCount, 1);
    EXPECT_EQ(initSender, draw);
    EXPECT_TRUE(draw->CanDraw());
    EXPECT_EQ(draw->Surface().size(), QSize(798, 531));
    EXPECT_EQ(draw->Surface().format(), QImage::Format_RGB32);
    EXPECT_EQ(engine.Engine().SurfaceRect, QRect(0, 0, 798, 531));

    // Three ways to ask again: showing the host, showing the widget itself and calling Initialize
    // directly. None may raise the count.
    host.hide();
    host.show();
    draw->hide();
    draw->show();
    draw->Initialize();
    EXPECT_EQ(initCount, 1);
}

TEST_F(DXDrawTest, WithoutAutoInitializeShowingMakesNothing)
{
    draw->AutoInitialize = false;
    host.show();
    EXPECT_EQ(initCount, 0);
    EXPECT_FALSE(draw->CanDraw());
    draw->Initialize();
    EXPECT_EQ(initCount, 1);
    EXPECT_TRUE(draw->CanDraw());
}

TEST_F(DXDrawTest, EngineHasItsRectangleWhenOnInitializeRuns)
{
    // Starts as a null rectangle, so the test also fails if the handler never runs.
    QRect seen;
    QObject::connect(draw, &TDXDraw::OnInitialize, [&] { seen = engine.Engine().SurfaceRect; });
    host.show();
    EXPECT_EQ(seen, QRect(0, 0, 798, 531));
}

TEST_F(DXDrawTest, ResizeRemakesTheSurfaceButKeepsTheEngineRectangle)
{
    draw->resize(300, 200); // before the surface exists: nothing to remake
    EXPECT_TRUE(draw->Surface().isNull());
    draw->resize(798, 531);
    host.show();
    auto* sprite = new TImageSprite(&engine.Engine());

    // Narrower but taller than before, so both dimensions change. The engine keeps the rectangle
    // it got at initialisation, and its sprite stays in the list.
    draw->resize(788, 548);
    EXPECT_EQ(draw->Surface().size(), QSize(788, 548));
    EXPECT_EQ(engine.Engine().SurfaceRect, QRect(0, 0, 798, 531));
    ASSERT_EQ(engine.Engine().Count(), 1);
    EXPECT_EQ(engine.Engine().Items(0), sprite);
    EXPECT_EQ(initCount, 1);
}

TEST_F(DXDrawTest, ResizeToNothingSkipsFramesUntilItHasSizeAgain)
{
    host.show();
    // Without any area there is nothing to draw on, and the three calls below must pass
    // harmlessly. Getting a size back makes a new surface but is no second initialisation.
    draw->resize(0, 0);
    EXPECT_FALSE(draw->CanDraw());
    draw->Fill(160);
    draw->Flip();
    engine.Draw();
    draw->resize(50, 40);
    EXPECT_TRUE(draw->CanDraw());
    EXPECT_EQ(draw->Surface().size(), QSize(50, 40));
    EXPECT_EQ(initCount, 1);
}

TEST_F(DXDrawTest, InitialisingRebuildsTheAttachedPicturesDrawingCopies)
{
    TDXImageList images;
    draw->Attach(&images);
    draw->Attach(&images); // twice is once
    // Added after Attach, so the surface has to go through the list's contents when it
    // initialises, not when the list is attached.
    TPictureCollectionItem& item = images.Add();
    item.Picture = QImage(4, 3, QImage::Format_RGB32);
    item.Picture.fill(0xff123456);
    ASSERT_TRUE(item.DrawingCopy().isNull());

    host.show();
    ASSERT_EQ(item.DrawingCopy().size(), QSize(4, 3));
    EXPECT_EQ(item.DrawingCopy().pixel(3, 2), 0xff123456u);
}

TEST_F(DXDrawTest, ComponentsFreedBeforeTheSurfaceAreForgotten)
{
    auto images = std::make_unique<TDXImageList>();
    auto other = std::make_unique<TDXSpriteEngine>();
    draw->Attach(images.get());
    other->SetDXDraw(draw);
    // Both are destroyed while the surface still lives. If it kept their addresses, the showing
    // below would reach freed objects.
    images.reset();
    other.reset();
    host.show();
    EXPECT_EQ(initCount, 1);
}

TEST_F(DXDrawTest, EngineDrawsOntoTheBackBuffer)
{
    host.show();
    TPictureCollectionItem picture;
    picture.Picture = QImage(8, 8, QImage::Format_RGB32);
    picture.Picture.fill(0xffff0000);
    // Called by hand because this picture belongs to no attached list, whose drawing copies the
    // surface would rebuild.
    picture.Restore();
    auto* sprite = new TImageSprite(&engine.Engine());
    sprite->Image = &picture;
    sprite->X = 10;
    sprite->Y = 20;
    sprite->Width = sprite->Height = 8;

    draw->Fill(160);
    engine.Draw();
    // Eight pixels from (10, 20) cover columns 10 to 17 and rows 20 to 27, so (17, 27) is the
    // sprite's last pixel and column 18 shows the fill, 160 = 0xa0.
    EXPECT_EQ(draw->Surface().pixel(10, 20), 0xffff0000u);
    EXPECT_EQ(draw->Surface().pixel(17, 27), 0xffff0000u);
    EXPECT_EQ(draw->Surface().pixel(18, 27), 0xff0000a0u);
}

TEST_F(DXDrawTest, FillWritesTheRawPixelValueEverywhere)
{
    host.show();
    // Fill has to cover the remade surface, including the rows below the old height of 531.
    draw->resize(788, 548);
    draw->Fill(160);
    const QImage& s = draw->Surface();
    // Counted rather than checked one by one, so a failure gives one message instead of up to
    // 431,824.
    int wrong = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if ((s.pixel(x, y) & RGB_MASK) != 0x0000a0u)
                ++wrong;
    EXPECT_EQ(wrong, 0);
    const QRgb any = s.pixel(400, 300);
    EXPECT_EQ(qRed(any), 0);
    EXPECT_EQ(qGreen(any), 0);
    EXPECT_EQ(qBlue(any), 160);
}

TEST_F(DXDrawTest, FlipPresentsTheBackBufferAndKeepsItApart)
{
    host.show();
    EXPECT_TRUE(draw->Front().isNull());
    draw->Fill(160);
    draw->Flip();
    ASSERT_EQ(draw->Front().size(), QSize(798, 531));
    EXPECT_EQ(draw->Front(), draw->Surface());

    // Goes to the back buffer only: the front must stay blue until the next Flip.
    draw->Fill(0x00ff00);
    EXPECT_EQ(draw->Front().pixel(5, 5) & RGB_MASK, 0x0000a0u);
    draw->Flip();
    EXPECT_EQ(draw->Front().pixel(5, 5) & RGB_MASK, 0x00ff00u);
}

TEST_F(DXDrawTest, FlipTradesTheTwoBuffersInsteadOfCopyingTheSurface)
{
    host.show();
    draw->Fill(160);
    draw->Flip();
    // constBits, because bits() would detach an image that shares its data and so change the
    // address being compared.
    const uchar* back = draw->Surface().constBits();
    const uchar* front = draw->Front().constBits();
    ASSERT_NE(back, front);
    // Several rounds, since the buffers must change places at every Flip. The swap at the end of
    // the loop turns the expected addresses round for the next one.
    for (const QRgb colour : {0x00ff00u, 0xff0000u, 0x0000ffu}) {
        SCOPED_TRACE(colour);
        draw->Fill(colour);
        draw->Flip();
        EXPECT_EQ(draw->Front().constBits(), back);
        EXPECT_EQ(draw->Surface().constBits(), front);
        EXPECT_EQ(draw->Front().pixel(5, 5) & RGB_MASK, colour);
        std::swap(back, front);
    }
}

TEST_F(DXDrawTest, FlipAfterAResizePresentsTheNewSize)
{
    host.show();
    draw->Fill(160);
    draw->Flip();
    draw->resize(788, 548);
    draw->Fill(0x00ff00);
    draw->Flip();
    ASSERT_EQ(draw->Front().size(), QSize(788, 548));
    EXPECT_EQ(draw->Surface().size(), QSize(788, 548));
    EXPECT_EQ(draw->Front().pixel(787, 547) & RGB_MASK, 0x00ff00u);
    // A second Flip, because the first could have traded in the old 798x531 buffer. Row 547 exists
    // only in the new size.
    draw->Fill(0xff0000);
    draw->Flip();
    EXPECT_EQ(draw->Front().pixel(787, 547) & RGB_MASK, 0xff0000u);
}

TEST_F(DXDrawTest, PaintShowsTheLastFrameOrTheBackground)
{
    QPalette palette = draw->palette();
    palette.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
    draw->setPalette(palette);
    host.show();
    EXPECT_EQ(draw->grab().toImage().pixel(5, 5), qRgb(0x12, 0x34, 0x56));

    draw->Fill(160);
    draw->Flip();
    draw->Fill(0xffffff); // drawn, not presented
    EXPECT_EQ(draw->grab().toImage().pixel(5, 5), qRgb(0, 0, 160));

    // Grown after the last frame: the new strip shows the background.
    draw->resize(820, 531);
    // The last frame is 798 pixels wide, so column 797 is its last and column 810 lies in the new
    // strip, 798 to 819.
    const QImage shown = draw->grab().toImage();
    EXPECT_EQ(shown.pixel(797, 5), qRgb(0, 0, 160));
    EXPECT_EQ(shown.pixel(810, 5), qRgb(0x12, 0x34, 0x56));
}

// A press, if sent, goes to (100, 100) with the same button; only the place of the release varies.
struct ClickCase
{
    const char* name;
    Qt::MouseButton button;
    bool press;
    QPoint release;
    int clicks;
};

// The widget is 798x531, so (797, 530) is its last pixel and x = 798 is already outside.
const ClickCase ClickCases[] = {
    {"left press and release inside", Qt::LeftButton, true, {100, 100}, 1},
    {"release on the last pixel", Qt::LeftButton, true, {797, 530}, 1},
    {"release outside", Qt::LeftButton, true, {900, 100}, 0},
    {"release just past the edge", Qt::LeftButton, true, {798, 100}, 0},
    {"right button", Qt::RightButton, true, {100, 100}, 0},
    {"release without press", Qt::LeftButton, false, {100, 100}, 0},
};

void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button)
{
    // Qt leaves the button that caused a release out of the held buttons, so they are empty then.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? button : Qt::NoButton;
    QMouseEvent event(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

TEST_F(DXDrawTest, ClickIsPressAndReleaseOfTheLeftButtonOnTheWidget)
{
    host.show();
    // The cases share one widget, so a press left over from an earlier case would make the final
    // one, a release alone, count as a click.
    for (const ClickCase& c : ClickCases) {
        SCOPED_TRACE(c.name);
        int clicks = 0;
        QObject* sender = nullptr;
        auto connection = QObject::connect(draw, &TDXDraw::OnClick, [&](QObject* s) {
            ++clicks;
            sender = s;
        });
        if (c.press)
            SendMouse(draw, QEvent::MouseButtonPress, {100, 100}, c.button);
        SendMouse(draw, QEvent::MouseButtonRelease, c.release, c.button);
        // The handler refers to variables of this round, so it must be gone before they are.
        QObject::disconnect(connection);
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(sender, c.clicks ? draw : nullptr);
    }
}

TEST_F(DXDrawTest, ReleaseAfterAnEarlierClickIsNoClick)
{
    host.show();
    int clicks = 0;
    QObject::connect(draw, &TDXDraw::OnClick, [&] { ++clicks; });
    SendMouse(draw, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    SendMouse(draw, QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton);
    // The first release used up the press, so this one has none to complete.
    SendMouse(draw, QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST_F(DXDrawTest, ErrorInOnInitializeIsShownOnce)
{
    // Must exist before the showing, because the error box opens inside host.show() and would wait
    // there for a user.
    ModalCloser boxes;
    QObject::connect(draw, &TDXDraw::OnInitialize,
                     [] { throw Exception(QStringLiteral("Images.dxg missing")); });
    host.show();
    host.hide();
    host.show();

    ASSERT_EQ(boxes.Errors.size(), 1);
    // The box adds a full stop after a letter. The OnClick error below ends in a bracket and is
    // shown unchanged.
    EXPECT_EQ(boxes.Errors[0], QStringLiteral("Images.dxg missing."));
    // The fixture's handler was connected first and Qt calls handlers in that order, so it counted
    // before the other one threw.
    EXPECT_EQ(initCount, 1);
    EXPECT_TRUE(draw->CanDraw()); // the surface itself was made
}

TEST_F(DXDrawTest, ErrorInOnClickIsShownAndTheNextClickStillComes)
{
    host.show();
    ModalCloser boxes;
    int clicks = 0;
    QObject::connect(draw, &TDXDraw::OnClick, [&] {
        // Counts before throwing, so the failed call is included and the second click gets
        // through.
        if (++clicks == 1)
            throw Exception(QStringLiteral("List index out of bounds (40)"));
    });
    for (int i = 0; i < 2; ++i) {
        SendMouse(draw, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
        SendMouse(draw, QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton);
    }
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(boxes.Errors.size(), 1);
    EXPECT_EQ(boxes.Errors[0], QStringLiteral("List index out of bounds (40)"));
}

TEST_F(DXDrawTest, SurfaceThatCannotBeMadeIsShownAndNeverTriedAgain)
{
    ModalCloser boxes;
    draw->resize(0, 0);
    host.show();
    ASSERT_EQ(boxes.Errors.size(), 1);
    EXPECT_EQ(initCount, 0);
    EXPECT_FALSE(draw->CanDraw());
    EXPECT_TRUE(draw->Surface().isNull());
    EXPECT_TRUE(engine.Engine().SurfaceRect.isNull());

    // Now a surface could be made, so any new attempt by the showing or by Initialize would raise
    // initCount. The first failure has to be final.
    draw->resize(798, 531);
    host.hide();
    host.show();
    draw->Initialize();
    EXPECT_EQ(boxes.Errors.size(), 1);
    EXPECT_EQ(initCount, 0);
    EXPECT_FALSE(draw->CanDraw());
    EXPECT_TRUE(draw->Surface().isNull());
}

} // namespace

// The surface wakes its frame timer for every change that could show in the
// next frame, and for nothing else: a frame timer attached to a surface
// ticks on an unchanging picture never.
#include "CaseName.h"
#include "Settle.h"
#include "TDXDraw.h"
#include "TDXImageList.h"
#include "TDXSpriteEngine.h"
#include "TDXTimer.h"
#include "TImageSprite.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace {

// Restore comes last because it makes the copy that gets drawn: one of the cases below changes
// Picture without calling it, and the shown picture stays as it was.
std::unique_ptr<TPictureCollectionItem> Picture(QRgb colour)
{
    auto item = std::make_unique<TPictureCollectionItem>();
    item->Picture = QImage(6, 6, QImage::Format_RGB32);
    item->Picture.fill(colour);
    item->Restore();
    return item;
}

// A surface in a host with a sprite engine, an image list and a frame timer
// attached, as the game has them; each tick draws a whole frame.
struct Surface
{
    // The members are initialised before this body runs, so draw, both sprites and both pictures
    // already exist here. The timer's handler captures this, so a Surface has to stay at the
    // address where it was built.
    Surface()
    {
        host.resize(300, 200);
        draw->resize(200, 100);
        engine.SetDXDraw(draw);
        draw->Attach(&images);
        draw->Attach(&timer);
        timer.SetApplicationState(Qt::ApplicationActive);
        QObject::connect(&timer, &TDXTimer::OnTimer, [this] {
            ++frames;
            Frame();
        });
        // This 4 by 4 picture is filled but not restored here, and no sprite uses it. It serves
        // the cases that restore it or fill it again.
        listed = &images.Add();
        listed->Picture = QImage(4, 4, QImage::Format_RGB32);
        listed->Picture.fill(0xff00ff00);
        sprite->Image = red.get();
        // The size equals that of the red picture, and the "same size assigned" case relies on it:
        // assigning 6 again has to count as no change.
        sprite->Width = sprite->Height = 6;
        spare->Image = red.get();
        host.show();
    }

    // Flip is what brings the drawn frame to Front. Fill and Draw alone leave the shown picture
    // alone, which is why the last case expects no wake from them.
    void Frame()
    {
        draw->Fill(160);
        engine.Draw();
        draw->Flip();
    }

    // Declaration order matters: the sprites are made on the engine and so come after it. On
    // destruction the timer, list and engine go first, then host, which draw was given as its
    // parent.
    QWidget host;
    TDXDraw* draw = new TDXDraw(&host);
    TDXSpriteEngine engine;
    TDXImageList images;
    TDXTimer timer;
    std::unique_ptr<TPictureCollectionItem> red = Picture(0xffff0000);
    std::unique_ptr<TPictureCollectionItem> blue = Picture(0xff0000ff);
    // Never added to images, so restoring it has no surface to tell.
    TPictureCollectionItem unlisted;
    TPictureCollectionItem* listed = nullptr;
    TImageSprite* sprite = new TImageSprite(&engine.Engine());
    TImageSprite* spare = new TImageSprite(&engine.Engine());
    int frames = 0;
};

// Building the Surface is itself a change that calls for frames. Settle lets those pass, and the
// counter is cleared after it, so that a single later tick would fail the test.
TEST(FrameWake, AnUntouchedSurfaceGetsNoFrames)
{
    Surface s;
    ASSERT_TRUE(Settle(s.timer));
    s.frames = 0;
    RunFor(300);
    EXPECT_EQ(s.frames, 0);
    EXPECT_FALSE(s.timer.Running());
}

// One change and whether it must wake the timer. The flag is compared twice: with the timer's
// state right after the change, and with whether frames were drawn before it slept again.
struct WakeCase
{
    const char* name;
    std::function<void(Surface&)> change;
    bool wakes;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const WakeCase& c, std::ostream* os)
{
    *os << c.name;
}

// The cases that wake come first, then those that must not. Among the latter are assignments of
// the value already held: z is 0 from the start, and the picture is the red one set up in Surface.
const WakeCase WakeCases[] = {
    {"sprite moved across", [](Surface& s) { s.sprite->X = 20; }, true},
    {"sprite moved down", [](Surface& s) { s.sprite->Y = 0.5; }, true},
    {"sprite made wider", [](Surface& s) { s.sprite->Width = 7; }, true},
    {"sprite made taller", [](Surface& s) { s.sprite->Height = 7; }, true},
    {"sprite hidden", [](Surface& s) { s.sprite->Visible = false; }, true},
    {"sprite raised", [](Surface& s) { s.sprite->SetZ(5); }, true},
    {"sprite shows another picture", [](Surface& s) { s.sprite->Image = s.blue.get(); }, true},
    {"sprite shows no picture", [](Surface& s) { s.sprite->Image = nullptr; }, true},
    {"sprite made", [](Surface& s) { new TImageSprite(&s.engine.Engine()); }, true},
    {"sprite made on a sprite", [](Surface& s) { new TSprite(s.sprite); }, true},
    {"sprite freed", [](Surface& s) { delete s.spare; }, true},
    {"sprite says it changed", [](Surface& s) { s.sprite->Changed(); }, true},
    {"listed picture restored", [](Surface& s) { s.listed->Restore(); }, true},
    {"picture added to the list", [](Surface& s) { s.images.Add(); }, true},
    {"list cleared", [](Surface& s) { s.images.Clear(); }, true},
    {"surface resized", [](Surface& s) { s.draw->resize(210, 100); }, true},
    {"surface shown again",
     [](Surface& s) {
         s.host.hide();
         s.host.show();
     },
     true},
    {"surface told directly", [](Surface& s) { s.draw->Changed(); }, true},
    {"application back",
     [](Surface& s) {
         s.timer.SetApplicationState(Qt::ApplicationInactive);
         s.timer.SetApplicationState(Qt::ApplicationActive);
     },
     true},
    {"same place assigned", [](Surface& s) { s.sprite->X = s.sprite->X; }, false},
    {"same size assigned", [](Surface& s) { s.sprite->Width = s.sprite->Height = 6; }, false},
    {"visible made visible", [](Surface& s) { s.sprite->Visible = true; }, false},
    {"same z", [](Surface& s) { s.sprite->SetZ(0); }, false},
    {"same picture", [](Surface& s) { s.sprite->Image = s.red.get(); }, false},
    {"listed picture changed, drawing copy not made",
     [](Surface& s) { s.listed->Picture.fill(0xff0000ff); }, false},
    {"picture of no list restored", [](Surface& s) { s.unlisted.Restore(); }, false},
    {"back buffer filled and drawn",
     [](Surface& s) {
         // Both calls are part of every frame the timer draws. If they woke it, each tick would
         // ask for the next and the timer would never sleep.
         s.draw->Fill(7);
         s.engine.Draw();
     },
     false},
};

class FrameWakeCases : public ::testing::TestWithParam<WakeCase>
{
};

TEST_P(FrameWakeCases, WakesTheTimerOnlyForWhatCouldShow)
{
    Surface s;
    ASSERT_TRUE(Settle(s.timer));
    s.frames = 0;
    GetParam().change(s);
    // Checked before events are processed again, so the wake has to happen within the change
    // itself.
    EXPECT_EQ(s.timer.Running(), GetParam().wakes);
    ASSERT_TRUE(Settle(s.timer)) << "the timer never sleeps again";
    EXPECT_EQ(s.frames > 0, GetParam().wakes);
    // What the surface presents is what a frame drawn now shows.
    const QImage shown = s.draw->Front().copy();
    // A frame drawn by hand must equal the one already shown, which proves that no visible change
    // went without a wake. It also holds where nothing woke: the fill with 7 is painted over by
    // 160 again.
    s.Frame();
    EXPECT_EQ(shown, s.draw->Front());
}

// Test names may hold no spaces or commas, so the readable case names go through CaseName first.
INSTANTIATE_TEST_SUITE_P(Changes, FrameWakeCases, ::testing::ValuesIn(WakeCases),
                         [](const auto& info) { return CaseName(info.param.name); });

} // namespace

// Frames only when the picture could change: the window's frame timer
// sleeps on an untouched board and every change of what the frame draws
// wakes it, so that the screen never shows a stale board.
#include "GameFixture.h"

#include "CaseName.h"
#include "Deals.h"
#include "Settle.h"
#include "WaitFor.h"

#include <functional>
#include <ostream>

namespace {

class FramesTest : public GameFixture
{
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        timer().SetApplicationState(Qt::ApplicationActive);
        QObject::connect(&timer(), &TDXTimer::OnTimer, &context, [this] { ++frames; });
        machine.StartSinglePlay(QStringLiteral("Anna"));
        ASSERT_TRUE(Settle(timer())) << "the frame timer never sleeps";
        frames = 0;
    }

    TDXTimer& timer() const { return probe->FrameTimer(); }

    // Frames presented while the event loop runs for a while.
    int FramesWithin(int ms)
    {
        const int before = frames;
        RunFor(ms);
        return frames - before;
    }

    QObject context;
    int frames = 0;
};

TEST_F(FramesTest, AnUntouchedBoardPresentsNothing)
{
    EXPECT_EQ(FramesWithin(500), 0);
    EXPECT_FALSE(timer().Running());
}

TEST_F(FramesTest, ARunningPauseAloneChangesNothingOnTheBoard)
{
    const auto [a, b] = FindMiss();
    ClickCard(a);
    ClickCard(b);
    ASSERT_TRUE(probe->Pause().Enabled());
    ASSERT_TRUE(Settle(timer()));
    EXPECT_EQ(FramesWithin(500), 0);
}

TEST_F(FramesTest, AnInactiveWindowPresentsNothingEvenWhenTheBoardChanges)
{
    timer().SetApplicationState(Qt::ApplicationInactive);
    probe->SetCardState(1, csFaceUp);
    EXPECT_EQ(FramesWithin(200), 0);
    // The first frame after the return shows it.
    timer().SetApplicationState(Qt::ApplicationActive);
    ASSERT_TRUE(Settle(timer()));
    EXPECT_GT(frames, 0);
    EXPECT_EQ(probe->CardSprite(0)->FImageIndex, probe->GetCardValue(1));
}

struct ChangeCase
{
    const char* name;
    std::function<void(TF_MainProbe&)> change;
    bool wakes;
    // Shown and settled before the change, when set.
    std::function<void(TF_MainProbe&)> before = nullptr;
};

void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

void OpenFirst(TF_MainProbe& p)
{
    p.ClickCard(p.TwoCards(false).first);
}

// Assigns a field of the only player's row, as the rules do.
void PointTo(TF_MainProbe& p, const char* field, int value)
{
    p.Players().Edit();
    p.Players().FieldByName(QString::fromLatin1(field))->SetAsInteger(value);
    p.Players().Post();
}

const ChangeCase ChangeCases[] = {
    {"a card opened by a click", OpenFirst, true},
    {"a card turned up", [](TF_MainProbe& p) { p.SetCardState(5, csFaceUp); }, true},
    {"a card taken", [](TF_MainProbe& p) { p.SetCardState(5, csRemoved); }, true},
    {"a card turned back", [](TF_MainProbe& p) { p.SetCardState(5, csFaceDown); }, true,
     [](TF_MainProbe& p) { p.SetCardState(5, csFaceUp); }},
    {"a new deal", [](TF_MainProbe& p) { p.LayOutCards(CyclicDeal(7)); }, true},
    {"the round's points", [](TF_MainProbe& p) { PointTo(p, "POINT", 3); }, true},
    {"the total", [](TF_MainProbe& p) { PointTo(p, "ALL", 12); }, true},
    {"the turn's marker", [](TF_MainProbe& p) { PointTo(p, "STATUS", 0); }, true},
    {"a player joined", [](TF_MainProbe& p) { p.AddPlayer(77, QStringLiteral("Bruno")); }, true},
    {"the window back in front",
     [](TF_MainProbe& p) {
         p.FrameTimer().SetApplicationState(Qt::ApplicationInactive);
         p.FrameTimer().SetApplicationState(Qt::ApplicationActive);
     },
     true},
    {"the drawing area resized", [](TF_MainProbe& p) { p.Panel4()->resize(790, 580); }, true},
    {"a click beside the cards", [](TF_MainProbe& p) { p.ClickBoard(QPoint(200, 500)); }, false},
};

class FrameChanges : public FramesTest, public ::testing::WithParamInterface<ChangeCase>
{
};

TEST_P(FrameChanges, EveryChangeOfTheBoardShowsOnceTheTimerSleeps)
{
    if (GetParam().before) {
        GetParam().before(*probe);
        ASSERT_TRUE(Settle(timer()));
        frames = 0;
    }
    GetParam().change(*probe);
    EXPECT_EQ(timer().Running(), GetParam().wakes);
    ASSERT_TRUE(Settle(timer())) << "the frame timer never sleeps again";
    EXPECT_EQ(frames > 0, GetParam().wakes);
    // What the window shows is what a frame drawn now shows.
    const QImage shown = probe->Draw()->Front().copy();
    probe->Frame();
    EXPECT_EQ(shown, probe->Draw()->Front());
    EXPECT_TRUE(boxes.Errors.isEmpty()) << boxes.Errors.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Board, FrameChanges, ::testing::ValuesIn(ChangeCases),
                         [](const auto& info) { return CaseName(info.param.name); });

} // namespace

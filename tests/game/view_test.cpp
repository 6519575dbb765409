// The board view: card places, the frame and the click path.
#include "GameFixture.h"

#include "Exception.h"

namespace {

std::array<qint32, 36> OrderedDeal()
{
    std::array<qint32, 36> values{};
    // Gives neighbours the same value: cards 1 and 2 get 1, cards 3 and 4 get 2, and so on up to
    // 18 for cards 35 and 36.
    for (int i = 0; i < 36; ++i)
        values[size_t(i)] = i / 2 + 1;
    return values;
}

} // namespace

class ViewTest : public GameFixture
{
protected:
    // Sizes come from picture 0, the card back, so the expected places follow the loaded picture.
    int w() const { return probe->Images().Items(0).Width(); }
    int h() const { return probe->Images().Items(0).Height(); }
};

TEST_F(ViewTest, CardBacksStandInASixBySixGrid)
{
    const struct
    {
        int card;
        QPoint at;
    } places[] = {
        {1, {220, 10}},
        {6, {230 + 5 * w(), 10}},
        {7, {220, 12 + h()}},
        {36, {230 + 5 * w(), 20 + 5 * h()}},
    };
    // The cards stand 2 pixels apart, starting at (220, 10). Card 6 is five steps to the right,
    // 220 + 5 * (w + 2) = 230 + 5w, and card 36 is five steps down as well, 10 + 5 * (h + 2) = 20
    // + 5h.
    for (const auto& p : places) {
        // Sprites count from 0 and cards from 1.
        const TPelmioSprite* sprite = probe->CardSprite(p.card - 1);
        EXPECT_EQ(sprite->FNumber, p.card);
        EXPECT_EQ(QPoint(int(sprite->X), int(sprite->Y)), p.at) << p.card;
        EXPECT_EQ(sprite->FImageIndex, 0);
        EXPECT_EQ(sprite->Z(), 10);
    }
}

TEST_F(ViewTest, TheFrameFillsTheBackgroundAndShowsEachCardByItsState)
{
    machine.StartSinglePlay();
    probe->SetCardState(1, csFaceUp);
    probe->SetCardState(2, csRemoved);
    // Drawing a frame is what carries the card states over to the sprites, so picture and
    // visibility are checked only after it.
    probe->Frame();
    const QImage& frame = probe->Draw()->Front();
    ASSERT_EQ(frame.size(), QSize(788, 548));
    // The mask drops the alpha byte and leaves the colour.
    EXPECT_EQ(frame.pixel(215, 300) & 0xFFFFFF, 0x0000A0u) << "dark blue background";
    EXPECT_EQ(frame.pixel(787, 547) & 0xFFFFFF, 0x0000A0u);
    EXPECT_EQ(probe->CardSprite(0)->FImageIndex, probe->GetCardValue(1));
    EXPECT_FALSE(probe->CardSprite(1)->Visible);
    // A removed card shows the background at its place.
    const TPelmioSprite* removed = probe->CardSprite(1);
    EXPECT_EQ(frame.pixel(int(removed->X) + w() / 2, int(removed->Y) + h() / 2) & 0xFFFFFF,
              0x0000A0u);
    // The face-up card shows its face picture.
    const QImage face = probe->Images().Items(probe->GetCardValue(1)).DrawingCopy();
    // Card 1 starts at (220, 10), so the middle of its place in the frame is the middle of the
    // face picture.
    EXPECT_EQ(frame.pixel(220 + w() / 2, 10 + h() / 2), face.pixel(w() / 2, h() / 2));
}

TEST_F(ViewTest, ClickEdgesIncludeOneColumnAndRowBeyondThePicture)
{
    machine.StartSinglePlay();
    probe->LayOutCards(OrderedDeal());
    // Card 8 is second in the second row and so has neighbours on all sides, with gaps of 2
    // pixels. The first gap column, x + w, still belongs to it; the second, x + w + 1, belongs to
    // no card.
    const TPelmioSprite* card8 = probe->CardSprite(7);
    const int x = int(card8->X), y = int(card8->Y);
    const struct
    {
        QPoint at;
        int opens; // card number, 0 for none
    } clicks[] = {
        {{x + w(), y + 1}, 8}, {{x + w() + 1, y + 1}, 0},
        {{x + 1, y + h()}, 8}, {{x + 1, y + h() + 1}, 0},
        {{x, y}, 8},
    };
    for (const auto& c : clicks) {
        form->btBeginClick(nullptr);
        // The known values go on after the deal, which would otherwise overwrite them; the deal
        // itself is needed to give back the turn and close the card opened by the previous click.
        probe->LayOutCards(OrderedDeal());
        ClickBoard(c.at);
        for (int n = 1; n <= 36; ++n)
            EXPECT_EQ(probe->GetCardState(n), n == c.opens ? csFaceUp : csFaceDown)
                << "click at " << c.at.x() << "," << c.at.y() << " card " << n;
    }
}

TEST_F(ViewTest, AClickOnARemovedCardOrALabelOpensNothing)
{
    machine.StartSinglePlay();
    probe->SetCardState(1, csRemoved);
    // Brings the sprite into line with the removed state before the click is made.
    probe->Frame();
    ClickCard(1);
    ClickBoard(QPoint(20, 15)); // the player's name label
    EXPECT_EQ(probe->OpenCount(), 0);
    EXPECT_TRUE(sounds.isEmpty());
}

TEST_F(ViewTest, BeforeAnyDealAClickReachesTheRulesAndIsRefused)
{
    ClickCard(1);
    EXPECT_EQ(probe->OpenCount(), 0);
    EXPECT_TRUE(sounds.isEmpty());
    EXPECT_TRUE(boxes.Errors.isEmpty());
}

TEST_F(ViewTest, ACardValueWithoutAPictureFailsOnceNotEveryFrame)
{
    machine.StartSinglePlay();
    auto values = OrderedDeal();
    values[0] = 99;
    probe->LayOutCards(values);
    // A face-down card shows picture 0, so the bad value matters only once the card is face up.
    probe->SetCardState(1, csFaceUp);
    // Each frame has its own catch, so an error repeated on every frame would be counted five
    // times.
    for (int frame = 0; frame < 5; ++frame) {
        try {
            probe->Frame();
        } catch (const Exception& e) {
            boxes.Errors << e.Message();
        }
    }
    EXPECT_EQ(boxes.Errors.size(), 1);
}

TEST_F(ViewTest, HidingAndShowingAgainMakesNoNewSprites)
{
    machine.StartSinglePlay();
    form->hide();
    ASSERT_TRUE(machine.Show());
    // 36 card sprites and three others; sprites made again on the second showing would raise the
    // count.
    EXPECT_EQ(probe->Engine().Count(), 36 + 3);
}

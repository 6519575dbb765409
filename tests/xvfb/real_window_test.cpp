// The game in a real X window: what the X server shows after the first
// frames, and after a card has been clicked.
#include "Machine.h"
#include "ModalCloser.h"
#include "Settle.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr QRgb DarkBlue = qRgb(0, 0, 160);

bool Near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 8 && qAbs(qGreen(a) - qGreen(b)) <= 8 &&
           qAbs(qBlue(a) - qBlue(b)) <= 8;
}

} // namespace

class RealWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(machine.Show());
        // No window manager runs here: the window must take the input focus
        // itself, since only the active application draws frames.
        machine.form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(machine.form.get()));
    }

    // A screenshot of the whole X screen, cut to a widget, after a few
    // frames at the display's rate.
    QImage Screenshot(const QWidget* widget)
    {
        QTest::qWait(300);
        const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return screen.copy(QRect(origin, widget->size()));
    }
    QImage Board() { return Screenshot(machine->Draw()); }
    // The window's client area.
    QImage Window() { return Screenshot(machine.form.get()); }

    ModalCloser boxes;
    Machine machine;
};

TEST_F(RealWindowTest, TheScreenShowsBackgroundCardBacksAndTheConnectPanel)
{
    const QImage board = Board();
    ASSERT_EQ(board.size(), QSize(788, 548));
    EXPECT_TRUE(Near(board.pixel(210, 300), DarkBlue));
    EXPECT_TRUE(Near(board.pixel(780, 540), DarkBlue));
    const QImage back = machine->Images().Items(0).DrawingCopy();
    for (int card = 1; card <= 36; ++card) {
        const QPoint at = machine->CardCentre(card);
        EXPECT_TRUE(Near(board.pixel(at), back.pixel(back.width() / 2, back.height() / 2)))
            << "card " << card;
    }
    // The connect panel covers the drawing area's top-left corner: its OK
    // button is on the screen there.
    const QPoint ok =
        machine->BitBtn1()->mapTo(machine->Draw()->window(), machine->BitBtn1()->rect().center()) -
        machine->Draw()->mapTo(machine->Draw()->window(), QPoint(0, 0));
    EXPECT_FALSE(Near(board.pixel(ok), DarkBlue));
    EXPECT_TRUE(boxes.Errors.isEmpty()) << boxes.Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(RealWindowTest, AClickedCardShowsItsFace)
{
    machine.StartSinglePlay(QStringLiteral("Anna"));
    ASSERT_FALSE(machine->pnConnect()->isVisible());
    const QPoint at = machine->CardCentre(14);
    machine->ClickBoard(at);
    ASSERT_EQ(machine->GetCardState(14), csFaceUp);
    const QImage board = Board();
    const QImage face = machine->Images().Items(machine->GetCardValue(14)).DrawingCopy();
    const QImage back = machine->Images().Items(0).DrawingCopy();
    const QPoint mid(face.width() / 2, face.height() / 2);
    EXPECT_TRUE(Near(board.pixel(at), face.pixel(mid)));
    EXPECT_FALSE(Near(board.pixel(at), back.pixel(mid)));
    // The name label shows on the background where the panel was.
    bool ink = false;
    for (int x = 12; x < 100 && !ink; ++x)
        ink = !Near(board.pixel(x, 20), DarkBlue);
    EXPECT_TRUE(ink);
}

namespace {

// The first point from start, stepping by step, whose pixel is not the
// panels' dark blue; start when there is none within the image.
QPoint FirstInk(const QImage& image, QPoint start, QPoint step)
{
    for (QPoint at = start; image.rect().contains(at); at += step)
        if (!Near(image.pixel(at), DarkBlue))
            return at;
    return start;
}

} // namespace

TEST_F(RealWindowTest, ControlsSitInTheirPanelsClientAreasInsideBothBevels)
{
    const QImage window = Window();
    // Window coordinates: the top bar's client area starts at (3, 3), the
    // connect panel's at (9, 49); "Sākt" lies at (8, 6) of the one and "OK"
    // at (110, 144) of the other.
    EXPECT_EQ(FirstInk(window, {5, 21}, {1, 0}).x(), 11) << "left of Sākt";
    EXPECT_EQ(FirstInk(window, {48, 5}, {0, 1}).y(), 9) << "top of Sākt";
    EXPECT_EQ(FirstInk(window, {11, 205}, {1, 0}).x(), 119) << "left of OK";
    EXPECT_EQ(FirstInk(window, {155, 185}, {0, 1}).y(), 193) << "top of OK";

    // Inside each 2-pixel sunken edge: a pixel of the panel's own colour,
    // then the raised bevel, light at the top and left, dark at the bottom
    // and right.
    const QPalette& palette = machine->Panel3()->palette();
    const QRgb light = palette.color(QPalette::Light).rgb();
    const QRgb dark = palette.color(QPalette::Dark).rgb();
    const struct
    {
        const char* where;
        QPoint at;
        QRgb colour;
    } edges[] = {
        {"top bar, left space", {3, 20}, DarkBlue},
        {"top bar, left bevel", {4, 20}, light},
        {"top bar, top bevel", {400, 4}, light},
        {"top bar, right bevel", {785, 20}, dark},
        {"top bar, bottom bevel", {400, 37}, dark},
        {"connect panel, left space", {9, 140}, DarkBlue},
        {"connect panel, left bevel", {10, 140}, light},
        {"connect panel, top bevel", {100, 50}, light},
        {"connect panel, right bevel", {197, 140}, dark},
        {"connect panel, bottom bevel", {100, 229}, dark},
    };
    for (const auto& e : edges)
        EXPECT_TRUE(Near(window.pixel(e.at), e.colour))
            << e.where << ": " << std::hex << window.pixel(e.at) << " against " << e.colour;
}

TEST_F(RealWindowTest, NameLabelsKeepTheirDescenders)
{
    machine.StartSinglePlay(QStringLiteral("gjģņ"));
    ASSERT_FALSE(machine->pnConnect()->isVisible());
    const QImage board = Board();
    // The name label starts at (10, 10); a 25-pixel picture would end at
    // row 34 and cut off every descender below the letters' baseline.
    int ink = 0;
    for (int y = 35; y < 45; ++y)
        for (int x = 10; x < 150; ++x)
            ink += Near(board.pixel(x, y), DarkBlue) ? 0 : 1;
    EXPECT_GT(ink, 10);
}

TEST_F(RealWindowTest, ChangesMadeWhileTheFrameTimerSleepsReachTheScreen)
{
    machine.StartSinglePlay(QStringLiteral("Anna"));
    TDXTimer& timer = machine->FrameTimer();
    // The X screen shows exactly the last frame presented, whether the
    // timer is drawing or asleep.
    const auto showsTheLastFrame = [&] {
        const QImage shown = Board().convertToFormat(QImage::Format_RGB32);
        return shown == machine->Draw()->Front();
    };
    ASSERT_TRUE(Settle(timer));
    EXPECT_TRUE(showsTheLastFrame());

    const auto [a, b] = machine->TwoCards(false);
    machine->ClickCard(a);
    machine->ClickCard(b);
    ASSERT_TRUE(Settle(timer));
    EXPECT_TRUE(showsTheLastFrame());
    const QImage face = machine->Images().Items(machine->GetCardValue(a)).DrawingCopy();
    const QPoint mid(face.width() / 2, face.height() / 2);
    EXPECT_TRUE(Near(Board().pixel(machine->CardCentre(a)), face.pixel(mid)));

    machine->EndPause(); // the two turn back
    ASSERT_TRUE(Settle(timer));
    EXPECT_TRUE(showsTheLastFrame());
    const QImage back = machine->Images().Items(0).DrawingCopy();
    EXPECT_TRUE(Near(Board().pixel(machine->CardCentre(a)), back.pixel(mid)));
    EXPECT_TRUE(boxes.Errors.isEmpty()) << boxes.Errors.join(QLatin1Char('\n')).toStdString();
}

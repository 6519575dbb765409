// The game in a real X window: what the X server shows after the first
// frames, and after a card has been clicked.
#include "Machine.h"
#include "ModalCloser.h"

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

    // A screenshot of the whole X screen, cut to the drawing area.
    QImage Board()
    {
        QTest::qWait(300); // a few frames at the display's rate
        const QPoint origin = machine->Draw()->mapToGlobal(QPoint(0, 0));
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return screen.copy(QRect(origin, machine->Draw()->size()));
    }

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

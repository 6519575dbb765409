// The main window as the player first sees it: the game's state at
// start-up, the window and the connect panel.
#include "GameFixture.h"

#include "TSpinEdit.h"

#include <QApplication>
#include <QTcpServer>

using StartupTest = GameFixture;

TEST_F(StartupTest, TheGameStartsWithNoPlayersNoDealAndNoTurn)
{
    EXPECT_FALSE(probe->MyTurn());
    EXPECT_EQ(probe->OpenCount(), 0);
    EXPECT_EQ(probe->Cards().Count(), 0);
    EXPECT_TRUE(probe->Players().Active());
    EXPECT_EQ(probe->PlayerCount(), 0);
    // Card number 0 means that no card is remembered as opened.
    EXPECT_EQ(probe->Opened(1).CardNumber, 0);
    EXPECT_TRUE(boxes.Errors.isEmpty()) << boxes.Errors.join(QLatin1Char('\n')).toStdString();
}

using WindowTest = GameFixture;

TEST_F(WindowTest, TheWindowComesUpAtItsPlaceWithThePlayingSize)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Pelmio"));
    EXPECT_EQ(form->pos(), QPoint(207, 103));
    EXPECT_EQ(form->size(), QSize(790, 590));
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "fixed size";
    // Each control's place counts from its parent's client area: inside the
    // 2-pixel sunken border of the top bar and of the connect panel, which
    // start at (3, 3) and (9, 49) of the window.
    const QPoint window(0, 0), topBar(3, 3), connect(9, 49);
    const struct
    {
        QWidget* widget;
        QPoint clientArea;
        QRect geometry;
    } controls[] = {
        {probe->Panel4(), window, {0, 0, 790, 590}},
        {probe->Panel3(), window, {1, 1, 788, 40}},
        {probe->Draw(), window, {1, 41, 788, 548}},
        {probe->pnConnect(), window, {7, 47, 194, 186}},
        {probe->btBegin(), topBar, {8, 6, 75, 25}},
        {probe->BitBtn1(), connect, {110, 144, 73, 25}},
        {probe->edPlayer(), connect, {70, 112, 113, 22}},
        {probe->edHost(), connect, {70, 80, 113, 22}},
        {probe->edPort(), connect, {72, 8, 113, 23}},
        {probe->chServer(), connect, {5, 59, 78, 17}},
        {probe->chSingle(), connect, {66, 40, 17, 17}},
    };
    for (const auto& c : controls) {
        // Positions are compared in window coordinates, so the origin of the parent's client area
        // is added to each expected place. For the button in the top bar, (8, 6) becomes (11, 9).
        const QRect inWindow(c.widget->mapTo(form, QPoint(0, 0)), c.widget->size());
        EXPECT_EQ(inWindow, c.geometry.translated(c.clientArea))
            << c.widget->objectName().toStdString();
    }
    EXPECT_EQ(probe->Draw()->Surface().size(), QSize(788, 548));
}

TEST_F(WindowTest, ControlsStartWithTheirTextsAndStates)
{
    EXPECT_EQ(probe->btBegin()->text(), QStringLiteral("Sākt"));
    EXPECT_FALSE(probe->btBegin()->isEnabled());
    EXPECT_EQ(probe->BitBtn1()->text(), QStringLiteral("OK"));
    EXPECT_TRUE(probe->chSingle()->isChecked());
    EXPECT_TRUE(probe->chSingle()->isEnabled());
    // The server box starts ticked but disabled: its tick takes effect only once single play is
    // switched off.
    EXPECT_TRUE(probe->chServer()->isChecked());
    EXPECT_FALSE(probe->chServer()->isEnabled());
    EXPECT_EQ(probe->chServer()->text(), QStringLiteral("Serveris"));
    EXPECT_FALSE(probe->edHost()->isEnabled());
    // The host box is filled in from the start although it can't be edited yet.
    EXPECT_FALSE(probe->edHost()->text().isEmpty());
    EXPECT_TRUE(probe->edPlayer()->text().isEmpty());
    EXPECT_EQ(probe->edPort()->Value(), 0);
    EXPECT_TRUE(probe->pnConnect()->isVisible());
    // The first entry is a filler, so that the index equals the label's number, 1 to 4.
    const QString texts[] = {{},
                             QStringLiteral("Ports"),
                             QStringLiteral("1 spēlētājs"),
                             QStringLiteral("Spēlētājs"),
                             QStringLiteral("Adrese")};
    for (int n = 1; n <= 4; ++n) {
        QLabel* label = probe->Label(n);
        EXPECT_EQ(label->text(), texts[n]);
        EXPECT_TRUE(label->font().bold());
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 255, 0));
        EXPECT_EQ(label->palette().color(QPalette::Window), QColor(0, 0, 160));
    }
    EXPECT_EQ(probe->pnConnect()->palette().color(QPalette::Window), QColor(0, 0, 160));
    EXPECT_EQ(probe->Panel3()->palette().color(QPalette::Window), QColor(0, 0, 160));
}

TEST_F(WindowTest, TheConnectPanelLiesOverTheDrawingArea)
{
    const QPoint inPanel = probe->pnConnect()->geometry().center();
    EXPECT_EQ(probe->Panel4()->childAt(inPanel)->window(), form);
    // The topmost widget at that point may be a control on the panel instead of the panel itself,
    // so the check below accepts both.
    QWidget* top = probe->Panel4()->childAt(inPanel);
    EXPECT_TRUE(top == probe->pnConnect() || probe->pnConnect()->isAncestorOf(top));
}

TEST_F(WindowTest, FocusStartsOnOkAndTabCyclesThroughTheEnabledControls)
{
    form->activateWindow();
    QApplication::setActiveWindow(form);
    // Without an active window the application reports no focus widget, so the focus can be
    // checked only after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    EXPECT_EQ(QApplication::focusWidget(), probe->BitBtn1());
    // The server and host boxes are disabled and get skipped. The name box comes up again at the
    // end to show that the order wraps.
    const QWidget* expected[] = {probe->edPlayer(), probe->edPort(), probe->chSingle(),
                                 probe->BitBtn1(), probe->edPlayer()};
    for (const QWidget* next : expected) {
        // The key goes to whichever widget has the focus at that moment, so each step continues
        // from the last.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        // The spin box gives the focus to its line edit.
        if (focus && focus->parentWidget() == probe->edPort())
            focus = probe->edPort();
        EXPECT_EQ(focus, next) << (focus ? focus->objectName().toStdString() : "none");
    }
}

TEST_F(WindowTest, EnterOnOkWithAnEmptyNameAsksForTheName)
{
    probe->BitBtn1()->setFocus();
    QTest::keyClick(probe->BitBtn1(), Qt::Key_Return);
    // The whole list is compared, so a second message box would fail the test too.
    EXPECT_EQ(boxes.Messages, QStringList{QStringLiteral("Ierakstiet spēlētāja vārdu")});
    // The box is captioned with the program's name.
    EXPECT_FALSE(Application()->Title().isEmpty());
    // Joining the titles also checks their number: two boxes would give the name twice with a bar
    // between. The check before it keeps two empty strings from passing as equal.
    EXPECT_EQ(boxes.Titles.join(QLatin1Char('|')).toStdString(),
              Application()->Title().toStdString());
    EXPECT_EQ(probe->PlayerCount(), 0);
    EXPECT_TRUE(probe->pnConnect()->isVisible());
    EXPECT_EQ(probe->Cards().Count(), 0);
}

TEST_F(WindowTest, KeysAfterOkReachNoHiddenControl)
{
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    probe->edPlayer()->setText(QStringLiteral("Anna"));
    // The focus is put on the button itself because pressing it hides the panel it stands on; the
    // test is about where the focus goes then.
    probe->BitBtn1()->setFocus();
    QTest::keyClick(probe->BitBtn1(), Qt::Key_Space);
    ASSERT_FALSE(probe->pnConnect()->isVisible());
    ASSERT_EQ(probe->PlayerCount(), 1);
    // The board is kept as text to compare with later; since deals are random, a second one would
    // almost surely change it.
    const QString board = probe->Board();
    // The keys that would press a button go to whatever has the focus now.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        // Asked for again before each key, because a key may move the focus. With no focus widget
        // the key goes to the window.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : form, key);
    }
    EXPECT_FALSE(probe->BitBtn1()->hasFocus());
    EXPECT_EQ(probe->PlayerCount(), 1) << "no second row for the same player";
    EXPECT_EQ(probe->Board().toStdString(), board.toStdString()) << "no second deal";
}

TEST_F(WindowTest, ABlankIsAName)
{
    // Only an empty name is refused. A single space isn't trimmed away and starts the game as
    // player 1.
    machine.StartSinglePlay(QStringLiteral(" "));
    EXPECT_TRUE(boxes.Messages.isEmpty());
    EXPECT_EQ(probe->PlayerCount(), 1);
    EXPECT_EQ(probe->Field(1, "ID"), 1);
    EXPECT_FALSE(probe->pnConnect()->isVisible());
}

TEST_F(WindowTest, TheCheckBoxesEnableServerAndHostAsTheyAreTicked)
{
    // The box is 17 by 17 pixels and has its caption in a separate label, so (8, 8) hits its
    // middle.
    QTest::mouseClick(probe->chSingle(), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_FALSE(probe->chSingle()->isChecked());
    EXPECT_TRUE(probe->chServer()->isEnabled());
    EXPECT_TRUE(probe->chServer()->isChecked());
    // The host box follows the server tick: a player who hosts needs no address.
    EXPECT_FALSE(probe->edHost()->isEnabled()) << "Serveris is still ticked";

    // At x = 70 of 78 the click lands on the caption, which toggles the box just as the square
    // does.
    QTest::mouseClick(probe->chServer(), Qt::LeftButton, {}, QPoint(70, 8));
    EXPECT_FALSE(probe->chServer()->isChecked());
    EXPECT_TRUE(probe->edHost()->isEnabled());

    QTest::mouseClick(probe->chSingle(), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_FALSE(probe->chServer()->isEnabled());
    // Ticking single play disables the server box only. The host box keeps the state it got when
    // the server tick was removed.
    EXPECT_TRUE(probe->edHost()->isEnabled()) << "single play leaves the host box alone";
}

TEST_F(WindowTest, HostingOnABusyPortReportsItAndKeepsThePanel)
{
    QTcpServer squatter;
    // Port 0 lets the system pick a free port, so the test depends on no fixed number; the game is
    // then pointed at the port taken here.
    ASSERT_TRUE(squatter.listen(QHostAddress::Any, 0));
    // Leaves single play with the server box still ticked, so OK will try to host.
    QTest::mouseClick(probe->chSingle(), Qt::LeftButton, {}, QPoint(8, 8));
    probe->edPort()->setValue(squatter.serverPort());
    // Without a name, OK would stop at the request for one and never reach the port.
    probe->edPlayer()->setText(QStringLiteral("Anna"));
    QTest::mouseClick(probe->BitBtn1(), Qt::LeftButton);
    ASSERT_EQ(boxes.Errors.size(), 1);
    EXPECT_EQ(boxes.Errors[0], QStringLiteral("Session pelmio cannot be opened."));
    // The box is captioned with the program's name.
    EXPECT_FALSE(Application()->Title().isEmpty());
    EXPECT_EQ(boxes.Titles.join(QLatin1Char('|')).toStdString(),
              Application()->Title().toStdString());
    EXPECT_TRUE(probe->pnConnect()->isVisible());
    // The player's row must not be left behind by a failed attempt, or the retry below would end
    // with two rows.
    EXPECT_EQ(probe->PlayerCount(), 0);
    EXPECT_TRUE(probe->BitBtn1()->isEnabled());

    // Once the port is free, the same "OK" hosts.
    squatter.close();
    // Nothing is typed in again: the panel has kept the name, the port and the ticks from the
    // failed attempt.
    QTest::mouseClick(probe->BitBtn1(), Qt::LeftButton);
    EXPECT_FALSE(probe->pnConnect()->isVisible());
    EXPECT_EQ(probe->PlayerCount(), 1);
}

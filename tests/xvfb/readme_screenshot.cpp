// Makes the README's picture of the game: the real window under an X
// server, in single play, after a pair has been taken and with two other
// cards open, so that the board, its faces and backs and the player's labels
// all show. scripts/screenshot.sh runs it under Xvfb.
#include "Machine.h"
#include "ModalCloser.h"
#include "Settle.h"
#include "TApplication.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <cstdio>

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s picture.png\n", argv[0]);
        return 2;
    }
    ModalCloser boxes;
    Machine machine;
    if (!machine.Show())
        return 1;
    // No window manager: the window takes the focus itself, and only the
    // active application draws frames.
    machine.form->activateWindow();
    if (!QTest::qWaitForWindowActive(machine.form.get()))
        return 1;
    machine.StartSinglePlay(QStringLiteral("Anna"));
    const auto [p, q] = machine->TwoCards(true);
    machine->ClickCard(p);
    machine->ClickCard(q);
    QTest::qWait(2500); // the pair is taken after its pause
    const auto [a, b] = machine->TwoCards(false);
    machine->ClickCard(a);
    machine->ClickCard(b);
    if (!Settle(machine->FrameTimer()) || !boxes.Errors.isEmpty())
        return 1;
    QTest::qWait(300); // the X server has drawn what the window sent
    const QWidget* window = machine.form.get();
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    return screen.copy(area).save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}

// A game window in a process of its own for the networked tests: it fills
// in the connect panel from its command line, presses "OK" and, as host,
// deals the first round as soon as the start button comes on.
//
//   game_peer NAME host [PLAYERS [play]]   host on a port the system picks;
//                                          deal once PLAYERS have joined;
//                                          with "play", take every turn at
//                                          once
//   game_peer NAME join PORT               join at 127.0.0.1:PORT
//
// Once in the session it prints "open PORT", the session's port.
#include "Machine.h"
#include "ModalCloser.h"
#include "TApplication.h"
#include "TDXPlay.h"

#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const bool host = qstrcmp(argv[2], "host") == 0;
    if (!host && argc < 4)
        return 2;
    const quint16 port = host ? 0 : quint16(atoi(argv[3]));
    const int players = host && argc > 3 ? atoi(argv[3]) : 2;
    const bool play = host && argc > 4 && qstrcmp(argv[4], "play") == 0;

    // A box (a lost session) is printed and closed, so the peer goes on.
    ModalCloser boxes;
    QObject::connect(Application(), &TApplication::ExceptionShown, [](const QString& text) {
        std::printf("box %s\n", text.toUtf8().constData());
        std::fflush(stdout);
    });
    Machine machine;
    TF_MainProbe& probe = *machine.probe;
    if (!machine.Show())
        return 1;
    // The panel sets the port typed in, and only that.
    machine.form->DXPlay->TCPIPSetting.AnyFreePort = host;
    machine.Connect(QString::fromLocal8Bit(argv[1]), host, port);
    if (probe.pnConnect()->isVisible())
        return 1;
    std::printf("open %d\n", int(machine.form->DXPlay->SessionPort()));
    std::fflush(stdout);

    QTimer dealer;
    if (host) {
        QObject::connect(&dealer, &QTimer::timeout, [&] {
            if (probe.btBegin()->isEnabled() && probe.PlayerCount() >= players) {
                probe.btBegin()->click();
                std::printf("dealt\n");
                std::fflush(stdout);
                dealer.stop();
            }
        });
        dealer.start(20);
    }
    // A player who remembers every card: whenever it has the turn it opens a
    // pair and ends the pause at once.
    QTimer player;
    QObject::connect(&player, &QTimer::timeout, [&] {
        if (!probe.MyTurn() || probe.OpenCount() != 0)
            return;
        const auto [a, b] = probe.TwoCards(true);
        if (a == 0)
            return;
        probe.OpenCard(a);
        probe.OpenCard(b);
        probe.EndPause();
    });
    if (play)
        player.start(5);
    return app.exec();
}

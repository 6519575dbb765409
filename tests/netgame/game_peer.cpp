// A game window in a process of its own for the networked tests: it fills
// in the connect panel from its command line, presses "OK" and, as host,
// deals the first round as soon as the start button comes on.
//
//   game_peer NAME host PORT [PLAYERS [play]]   host; deal once PLAYERS have
//                                               joined; with "play", take
//                                               every turn at once
//   game_peer NAME join PORT                    join at 127.0.0.1:PORT
#include "Machine.h"
#include "TApplication.h"

#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const bool host = qstrcmp(argv[2], "host") == 0;
    const int players = argc > 4 ? atoi(argv[4]) : 2;
    const bool play = argc > 5 && qstrcmp(argv[5], "play") == 0;

    Machine machine;
    TF_MainProbe& probe = *machine.probe;
    if (!machine.Show())
        return 1;
    machine.Connect(QString::fromLocal8Bit(argv[1]), host, quint16(atoi(argv[3])));
    if (probe.pnConnect()->isVisible())
        return 1;
    std::printf("open\n");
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

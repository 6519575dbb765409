// A game window in a process of its own for the networked tests: it fills
// in the connect panel from its command line, presses "OK" and, as host,
// deals the first round as soon as the start button comes on.
//
//   game_peer NAME host [PLAYERS [MODE [SEED]]]   host on a port the system
//                                                 picks; deal once PLAYERS
//                                                 have joined (0: only when
//                                                 told to)
//   game_peer NAME join PORT [MODE [SEED]]        join at 127.0.0.1:PORT
//
// With MODE "play" the peer opens a pair whenever it has the turn, as a
// player who remembers every card, and looks for its turn every 5 ms. With
// "mix" it moves the moment it has the turn, opening a pair or two cards
// that differ as a generator seeded with SEED (or with its name) picks, so
// that the turn goes round. Either ends the pause at once.
//
// It prints "open PORT" once in the session, "seed N" when it mixes and
// "deals N" each time a deal is laid out on its board (but for one the host
// makes when a player leaves). Commands on its input, one a line:
//
//   deal     press Sākt; prints "dealt"
//   mesh N   prints "mesh N" once it lists N players and is linked to all
//   stop     make no more moves; prints "stopped"
//   flush K  send mark K to every other player; prints "flushed K BLOCKS"
//            once every other player's mark K has come, BLOCKS being the
//            game blocks received by then
//   dump     prints "state ..." (see Dump below)
#include "GameMessages.h"
#include "Machine.h"
#include "ModalCloser.h"
#include "PeerCommands.h"
#include "TApplication.h"
#include "TDXPlay.h"

#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace {

// A block type beyond the game's own, which the game ignores: the marks a
// flush sends.
constexpr qint32 FlushMark = 100;

// The player at the window, and what it has seen of the session.
class Peer
{
public:
    enum class Mode
    {
        Watch,
        Pairs,
        Mixed
    };

    Peer(Machine& machine, Mode mode, quint32 seed)
        : FMachine(machine), FProbe(*machine.probe), FMode(mode), FPlay(mode != Mode::Watch),
          FRandom(seed)
    {
        // Connected after the window's own handler, so this runs once the
        // block has been applied.
        QObject::connect(DXPlay(), &TDXPlay::OnMessage, &FContext,
                         [this](QObject*, TDXPlayPlayer* from, const QByteArray& data) {
                             Received(from->ID(), data);
                         });
        // The host may give the turn on, or deal, for a player who left.
        QObject::connect(DXPlay(), &TDXPlay::OnDeletePlayer, &FContext, [this] { WakeUp(); });
        // The player who takes only pairs looks for its turn every 5 ms, as
        // it always has: a test in another window watches its points between
        // two of its turns.
        if (FMode == Mode::Pairs) {
            QObject::connect(&FPoll, &QTimer::timeout, &FContext, [this] { Move(); });
            FPoll.start(5);
        }
    }

    void Command(const QByteArray& line)
    {
        const QList<QByteArray> words = line.split(' ');
        const QByteArray& word = words.first();
        const int number = words.size() > 1 ? words[1].toInt() : 0;
        if (word == "deal")
            Deal();
        else if (word == "mesh")
            WaitForMesh(number);
        else if (word == "stop") {
            FPlay = false;
            PrintLine(QStringLiteral("stopped"));
        } else if (word == "flush") {
            FFlushSent = number;
            DXPlay()->SendMessage(0, TGameMessage{FlushMark, number}.ToBytes());
            CheckFlush(number);
        } else if (word == "dump")
            Dump();
    }

    // Presses Sākt, as only the host's player does in these tests.
    void Deal()
    {
        if (!FProbe.btBegin()->isEnabled())
            return;
        FProbe.btBegin()->click();
        PrintLine(QStringLiteral("dealt"));
        Dealt();
        WakeUp();
    }

private:
    TDXPlay* DXPlay() const { return FMachine.form->DXPlay; }

    void Received(quint32 from, const QByteArray& data)
    {
        const qint32 type = data.size() >= 8 ? MessageWord(data, 0) : 0;
        if (type == FlushMark) {
            const int mark = MessageWord(data, 1);
            FMarks[mark].insert(from);
            CheckFlush(mark);
            return;
        }
        if (type < gmDeal || type > gmNextRound)
            return;
        ++FReceived[from];
        // The deal came with the block, or the host laid it out itself in
        // answer to the scorer of a round's last pair.
        if (type == gmDeal || (type == gmNextRound && DXPlay()->IsHost()))
            Dealt();
        WakeUp();
    }

    void Dealt()
    {
        ++FDeals;
        PrintLine(QStringLiteral("deals %1").arg(FDeals));
    }

    // The mixing player plays at full speed. The turn can only come with a
    // received block, the player's own pair, a deal made here or a leaver,
    // and each of them wakes it up; many wake-ups in one pass of the event
    // loop make one move.
    void WakeUp()
    {
        if (FMode != Mode::Mixed || !FPlay || FMoveDue)
            return;
        FMoveDue = true;
        QTimer::singleShot(0, &FContext, [this] {
            FMoveDue = false;
            Move();
        });
    }

    void Move()
    {
        if (!FPlay || !FProbe.MyTurn() || FProbe.OpenCount() != 0)
            return;
        // One draw a turn, whatever the board: the same seed makes the same
        // choices turn by turn.
        const bool wantPair = FMode == Mode::Pairs || FRandom.bounded(2) == 0;
        auto [a, b] = FProbe.TwoCards(wantPair);
        // Only pairs are left, or (on a board gone wrong) no pair is.
        if (a == 0 && FMode == Mode::Mixed)
            std::tie(a, b) = FProbe.TwoCards(!wantPair);
        if (a == 0)
            return;
        const bool pair = FProbe.GetCardValue(a) == FProbe.GetCardValue(b);
        FProbe.OpenCard(a);
        FProbe.OpenCard(b);
        FProbe.EndPause();
        // A pair's cards stay removed unless the host dealt anew at once,
        // the pair having been the round's last.
        if (pair && DXPlay()->IsHost() && FProbe.GetCardState(a) != csRemoved)
            Dealt();
        WakeUp();
    }

    void WaitForMesh(int players)
    {
        auto* poll = new QTimer(&FContext);
        QObject::connect(poll, &QTimer::timeout, &FContext, [this, poll, players] {
            if (DXPlay()->PlayerCount() != players || !DXPlay()->LinkedToAll())
                return;
            PrintLine(QStringLiteral("mesh %1").arg(players));
            poll->deleteLater();
        });
        poll->start(20);
    }

    // Every other player's mark came after every block that player had sent
    // before it, since one sender's blocks arrive in the order sent.
    void CheckFlush(int mark)
    {
        if (mark != FFlushSent || FFlushed.count(mark) ||
            int(FMarks[mark].size()) < DXPlay()->PlayerCount() - 1)
            return;
        FFlushed.insert(mark);
        int blocks = 0;
        for (const auto& [from, count] : FReceived)
            blocks += count;
        PrintLine(QStringLiteral("flushed %1 %2").arg(mark).arg(blocks));
    }

    // One line:
    //   state me=ID host=0|1 turn=0|1 open=N deals=N
    //         cards=VALUE/STATE,... (card 1 first)
    //         rows=ID:POINT:ALL:STATUS,... (by ID)
    //         got=ID:BLOCKS,... (game blocks received from each player, by ID)
    // What a player sent is what the others got from it: the game's own
    // sends cannot be seen from here.
    void Dump()
    {
        QStringList cards;
        for (int n = 1; n <= CardCount; ++n)
            cards
                << QStringLiteral("%1/%2").arg(FProbe.GetCardValue(n)).arg(FProbe.GetCardState(n));
        // The table keeps the session's ids as plain integers; they are
        // written as the session gives them, as "me" is.
        std::vector<std::tuple<quint32, int, int, int>> rows;
        TkbmMemTable& table = FProbe.Players();
        const auto field = [&table](const char* name) {
            return table.FieldByName(QString::fromLatin1(name))->AsInteger();
        };
        for (table.First(); !table.Eof(); table.Next())
            rows.emplace_back(quint32(field("ID")), field("POINT"), field("ALL"), field("STATUS"));
        std::sort(rows.begin(), rows.end());
        QStringList rowTexts;
        for (const auto& [id, point, all, status] : rows)
            rowTexts << QStringLiteral("%1:%2:%3:%4").arg(id).arg(point).arg(all).arg(status);
        QStringList got;
        for (const auto& [from, count] : FReceived)
            got << QStringLiteral("%1:%2").arg(from).arg(count);
        const TDXPlayPlayer* me = DXPlay()->LocalPlayer();
        PrintLine(
            QStringLiteral("state me=%1 host=%2 turn=%3 open=%4 deals=%5 cards=%6 rows=%7 got=%8")
                .arg(me ? me->ID() : 0)
                .arg(int(DXPlay()->IsHost()))
                .arg(int(FProbe.MyTurn()))
                .arg(FProbe.OpenCount())
                .arg(FDeals)
                .arg(cards.join(','), rowTexts.join(','), got.join(',')));
    }

    Machine& FMachine;
    TF_MainProbe& FProbe;
    const Mode FMode;
    bool FPlay;
    QRandomGenerator FRandom;
    bool FMoveDue = false;
    QTimer FPoll;
    int FDeals = 0;
    std::map<quint32, int> FReceived; // game blocks by sender id
    std::map<int, std::set<quint32>> FMarks;
    int FFlushSent = 0;
    std::set<int> FFlushed;
    QObject FContext;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const bool host = qstrcmp(argv[2], "host") == 0;
    if (!host && argc < 4)
        return 2;
    const QString name = QString::fromLocal8Bit(argv[1]);
    const quint16 port = host ? 0 : quint16(atoi(argv[3]));
    const int players = host && argc > 3 ? atoi(argv[3]) : 2;
    const QByteArray modeWord = argc > 4 ? QByteArray(argv[4]) : QByteArray();
    const Peer::Mode mode = modeWord == "play"  ? Peer::Mode::Pairs
                            : modeWord == "mix" ? Peer::Mode::Mixed
                                                : Peer::Mode::Watch;
    const quint32 seed =
        argc > 5 ? quint32(strtoul(argv[5], nullptr, 10)) : quint32(qHash(name, 0));

    // A box (a lost session) is printed and closed, so the peer goes on.
    ModalCloser boxes;
    QObject::connect(Application(), &TApplication::ExceptionShown,
                     [](const QString& text) { PrintLine(QStringLiteral("box ") + text); });
    Machine machine;
    TF_MainProbe& probe = *machine.probe;
    if (!machine.Show())
        return 1;
    // The panel sets the port typed in, and only that.
    machine.form->DXPlay->TCPIPSetting.AnyFreePort = host;
    machine.Connect(name, host, port);
    if (probe.pnConnect()->isVisible())
        return 1;
    PrintLine(QStringLiteral("open %1").arg(machine.form->DXPlay->SessionPort()));
    if (mode == Peer::Mode::Mixed)
        PrintLine(QStringLiteral("seed %1").arg(seed));
    Peer peer(machine, mode, seed);

    QTimer dealer;
    if (host && players > 0) {
        QObject::connect(&dealer, &QTimer::timeout, [&] {
            if (probe.btBegin()->isEnabled() && probe.PlayerCount() >= players) {
                peer.Deal();
                dealer.stop();
            }
        });
        dealer.start(20);
    }

    // The test gone, nobody will tell this peer anything more.
    PeerCommands commands([&peer](const QByteArray& line) { peer.Command(line); }, [] {});
    return app.exec();
}

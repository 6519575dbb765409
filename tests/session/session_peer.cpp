// A session player in a process of its own, for the tests that kill, stop
// or resume a player. Usage: session_peer host NAME [PORT] | join PORT NAME [ADDRESS]
// A host takes a port the system picks unless given one; a joiner looks for
// the host at 127.0.0.1 unless given an address. It prints one line per event
// and takes commands on its standard input:
//   OPEN <id> <host 0|1> <port>   ERROR <text>   ADD <id> <name>   DEL <id> <host 0|1>
//   HAS <id> <name> (after OPEN, each player that was in the session already)
//   MSG <from> <hex>       HOST <0|1>     LINKED <0|1>     BOX <text>
// Commands: "send <hex>", "host?", "linked?" (links to every other player
// up), "quit".
#include "Exception.h"
#include "ModalCloser.h"
#include "PeerCommands.h"
#include "TApplication.h"
#include "TDXPlay.h"

namespace {

QString Flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

void Obey(TDXPlay& play, const QByteArray& line)
{
    if (line.startsWith("send "))
        play.SendMessage(0, QByteArray::fromHex(line.mid(5)));
    else if (line == "host?")
        PrintLine(QStringLiteral("HOST ") + Flag(play.IsHost()));
    else if (line == "linked?")
        PrintLine(QStringLiteral("LINKED ") + Flag(play.LinkedToAll()));
    else if (line == "quit")
        QCoreApplication::quit();
}

void Listen(TDXPlay& play)
{
    QObject::connect(&play, &TDXPlay::OnAddPlayer, [](QObject*, TDXPlayPlayer* p) {
        if (p->RemotePlayer())
            PrintLine(QStringLiteral("ADD %1 %2").arg(p->ID()).arg(p->Name()));
    });
    QObject::connect(&play, &TDXPlay::OnDeletePlayer, [&play](QObject*, TDXPlayPlayer* p) {
        PrintLine(QStringLiteral("DEL %1 ").arg(p->ID()) + Flag(play.IsHost()));
    });
    QObject::connect(&play, &TDXPlay::OnMessage,
                     [](QObject*, TDXPlayPlayer* from, const QByteArray& data) {
                         PrintLine(QStringLiteral("MSG %1 ").arg(from->ID()) +
                                   QString::fromLatin1(data.toHex()));
                     });
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    const bool host = (argc == 3 || argc == 4) && qstrcmp(argv[1], "host") == 0;
    if (!host && !((argc == 4 || argc == 5) && qstrcmp(argv[1], "join") == 0))
        return 2;
    // A host's optional port, or a joiner's optional address, comes last.
    const bool optional = argc == (host ? 4 : 5);
    const char* name = argv[host ? 2 : 3];
    // A box (a lost session) is printed and closed, so the peer goes on; it
    // is the peer's only window, and closing it must not end the peer.
    app.setQuitOnLastWindowClosed(false);
    ModalCloser boxes;
    QObject::connect(Application(), &TApplication::ExceptionShown,
                     [](const QString& text) { PrintLine(QStringLiteral("BOX ") + text); });
    TDXPlay play;
    Listen(play);
    play.TCPIPSetting.Enabled = true;
    play.TCPIPSetting.HostName =
        !host && optional ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("127.0.0.1");
    play.TCPIPSetting.Port = quint16(atoi(host ? (optional ? argv[3] : "0") : argv[2]));
    play.TCPIPSetting.AnyFreePort = host && !optional;
    try {
        play.SetProviderName(play.Providers().front());
        play.Open2(host, QStringLiteral("pelmio"), QString::fromLocal8Bit(name));
    } catch (const Exception& e) {
        PrintLine(QStringLiteral("ERROR ") + e.Message());
        return 1;
    }
    PrintLine(QStringLiteral("OPEN %1 %2 %3")
                  .arg(play.LocalPlayer()->ID())
                  .arg(Flag(play.IsHost()))
                  .arg(play.SessionPort()));
    // Delivery starts only once this returns to the event loop, so these and
    // the ADD and DEL lines after them tell the whole list.
    for (int i = 1; i < play.PlayerCount(); ++i)
        PrintLine(
            QStringLiteral("HAS %1 %2").arg(play.Players(i)->ID()).arg(play.Players(i)->Name()));

    // The test gone, so is this peer.
    PeerCommands commands([&play](const QByteArray& line) { Obey(play, line); },
                          [] { QCoreApplication::quit(); });
    return app.exec();
}

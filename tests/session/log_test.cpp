// The session's log: one line for each join, drop, host change, refused
// connection and lost session, naming the players and the reason, and
// nothing at all unless the log is turned on.
#include "ModalCloser.h"
#include "RawJoiner.h"
#include "SessionFixture.h"
#include "SessionPeer.h"
#include "TDXPlayLog.h"
#include "TDXPlayWire.h"

#include <QMutex>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

using namespace TDXPlayProtocol;

namespace {

// A player id as the log writes it.
QString Hex(quint32 id)
{
    return QString::asprintf("%08x", id);
}

// Lines as one text, one a line, so that a failure shows them as they are.
std::string Text(const QStringList& lines)
{
    return lines.join('\n').toStdString();
}

// Turns the session's log on in this process, whatever rules are set, and
// keeps its lines while it lives; then puts back the message handler and the
// category filter as they were. The lines come from the players' session
// threads, hence the lock.
class SessionLog
{
public:
    SessionLog()
    {
        // The filter runs under Qt's lock of its categories, where the
        // category cannot be made: it must exist before.
        Name = lcSession().categoryName();
        {
            QMutexLocker lock(&Lock);
            Active = this;
        }
        PreviousHandler = qInstallMessageHandler(&SessionLog::Handle);
        PreviousFilter = QLoggingCategory::installFilter(&SessionLog::Filter);
    }
    SessionLog(const SessionLog&) = delete;
    SessionLog& operator=(const SessionLog&) = delete;
    ~SessionLog()
    {
        QLoggingCategory::installFilter(PreviousFilter);
        qInstallMessageHandler(PreviousHandler);
        QMutexLocker lock(&Lock);
        Active = nullptr;
    }

    // The lines that start with prefix, in the order they came.
    QStringList Starting(const QString& prefix) const
    {
        QMutexLocker lock(&Lock);
        QStringList found;
        for (const QString& line : FLines)
            if (line.startsWith(prefix))
                found << line;
        return found;
    }
    QStringList All() const { return Starting({}); }

private:
    static bool IsSession(const char* category) { return qstrcmp(category, Name) == 0; }
    // Qt calls it on every category at once, before the previous filter is
    // known here; those categories keep what they had.
    static void Filter(QLoggingCategory* category)
    {
        if (PreviousFilter)
            PreviousFilter(category);
        if (IsSession(category->categoryName()))
            category->setEnabled(QtDebugMsg, true);
    }
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        {
            QMutexLocker lock(&Lock);
            if (Active && IsSession(context.category)) {
                Active->FLines << message;
                return;
            }
        }
        if (PreviousHandler)
            PreviousHandler(type, context, message);
    }

    static inline const char* Name = nullptr;
    static inline QMutex Lock;
    static inline SessionLog* Active = nullptr;
    static inline QtMessageHandler PreviousHandler = nullptr;
    static inline QLoggingCategory::CategoryFilter PreviousFilter = nullptr;
    QStringList FLines;
};

// Three players in this process, with the log on from before the first
// of them hosts.
class LoggedThreePlayers : public ThreePlayers
{
protected:
    QString At(const Player& player) const { return Hex(player.Id()) + QStringLiteral(": "); }

    SessionLog log;
};

} // namespace

TEST_F(LoggedThreePlayers, EachJoinIsOneLineWithTheIdsAndTheName)
{
    const QString from = QStringLiteral(" joined from 127.0.0.1:");
    EXPECT_EQ(log.Starting(At(host) + "player " + Hex(first.Id()) + " \"First\"" + from).size(), 1)
        << Text(log.All());
    EXPECT_EQ(log.Starting(At(host) + "player " + Hex(second.Id()) + " \"Second\"" + from).size(),
              1);
    // Each joiner says whom it joined, and hears of those who come later.
    EXPECT_EQ(Text(log.Starting(At(first) + "joined ")),
              Text({At(first) + "joined session \"pelmio\" as \"First\", host " + Hex(host.Id()) +
                    ", 2 players"}));
    EXPECT_EQ(Text(log.Starting(At(second) + "joined ")),
              Text({At(second) + "joined session \"pelmio\" as \"Second\", host " + Hex(host.Id()) +
                    ", 3 players"}));
    EXPECT_EQ(Text(log.Starting(At(first) + "player ")),
              Text({At(first) + "player " + Hex(second.Id()) + " \"Second\" joined"}));
    EXPECT_TRUE(log.Starting(At(second) + "player ").isEmpty());
}

TEST_F(LoggedThreePlayers, AHostThatLeavesHandsOverToTheEarliestJoinedInOneLineEach)
{
    const QString hostAt = At(host);
    const quint32 oldHost = host.Id();
    host.Play.Close();
    ASSERT_TRUE(WaitFor(
        [&] { return first.Play.IsHost() && !first.Has(oldHost) && !second.Has(oldHost); }));

    EXPECT_EQ(Text(log.Starting(hostAt + "leaves ")), Text({hostAt + "leaves the session"}));
    const QString change = "host " + Hex(oldHost) + " -> " + Hex(first.Id()) + ": ";
    EXPECT_EQ(Text(log.Starting(At(first) + "host ")),
              Text({At(first) + change + "it said goodbye"}));
    EXPECT_EQ(Text(log.Starting(At(first) + "dropped ")),
              Text({At(first) + "dropped " + Hex(oldHost) + ": it was the host"}));
    // The second hears of it from the old host's goodbye or from the new
    // host, whichever comes first.
    const QStringList seen = log.Starting(At(second) + "host ");
    ASSERT_EQ(seen.size(), 1) << Text(log.All());
    EXPECT_TRUE(seen.front().startsWith(At(second) + change)) << seen.front().toStdString();
}

TEST(SessionLogJoin, ANameFromTheNetworkCannotBreakALine)
{
    SessionLog log;
    Player host, joiner;
    host.Host(QStringLiteral("Host"));
    const quint16 port = host.Port();
    // A name made to look like a line of its own.
    joiner.Join(port, QStringLiteral("Eve\n%1: lost the session: none").arg(Hex(host.Id())));
    ASSERT_TRUE(WaitFor([&] { return host.Has(joiner.Id()); }));

    for (const QString& line : log.All())
        EXPECT_FALSE(line.contains('\n') || line.contains('\r')) << line.toStdString();
    EXPECT_EQ(log.Starting(Hex(host.Id()) + ": player " + Hex(joiner.Id()) + " \"Eve\\n").size(), 1)
        << Text(log.All());
}

namespace {

// What a player's end of its link does, and the reason the host's log gives
// for the link and the drop.
struct Departure
{
    const char* what;
    std::function<void(QTcpSocket&)> leave;
    const char* reason;
    int withinMs = 2000;
};

void PrintTo(const Departure& d, std::ostream* os)
{
    *os << d.what;
}

class SessionLogDrop : public ::testing::TestWithParam<Departure>
{
};

} // namespace

TEST_P(SessionLogDrop, IsOneLineForTheLinkAndOneForTheDropWithTheReason)
{
    SessionLog log;
    Player host;
    host.Host(QStringLiteral("Host"));
    const quint16 port = host.Port();
    RawJoiner player(port);
    ASSERT_NE(player.Id(), 0u);
    ASSERT_TRUE(WaitFor([&] { return host.Has(player.Id()); }));

    GetParam().leave(player.host);
    ASSERT_TRUE(WaitFor([&] { return !host.Has(player.Id()); }, GetParam().withinMs));
    const QString at = Hex(host.Id()) + ": ";
    const QString reason = QString::fromLatin1(GetParam().reason);
    EXPECT_EQ(Text(log.Starting(at + "link to ")),
              Text({at + "link to " + Hex(player.Id()) + " down: " + reason}));
    EXPECT_EQ(Text(log.Starting(at + "dropped ")),
              Text({at + "dropped " + Hex(player.Id()) + ": " + reason}));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SessionLogDrop,
    ::testing::Values(
        Departure{"SaysGoodbye",
                  [](QTcpSocket& s) {
                      s.write(TDXPlayWire::Bare(Frame::Leave));
                      s.disconnectFromHost();
                  },
                  "it said goodbye"},
        Departure{"Vanishes", [](QTcpSocket& s) { s.abort(); }, "closed by the other end"},
        Departure{"FallsSilent", [](QTcpSocket&) {}, "silent for more than 4000 ms",
                  SilenceMs + 2000},
        Departure{"BreaksTheProtocol",
                  [](QTcpSocket& s) { s.write(TDXPlayWire::Bare(Frame::Welcome)); },
                  "protocol breach: a frame of type 2 out of place or malformed"},
        Departure{"SendsTooMuch", [](QTcpSocket& s) { s.write(LengthOnly(MaxFrame + 1)); },
                  "frame length 65537 outside 1..65536"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(SessionLogDropOfAComponent, SaysItSaidGoodbyeOnBothSides)
{
    SessionLog log;
    Player host;
    host.Host(QStringLiteral("Host"));
    const quint16 port = host.Port();
    auto joiner = std::make_unique<Player>();
    joiner->Join(port, QStringLiteral("Joiner"));
    const quint32 joinerId = joiner->Id();
    ASSERT_TRUE(WaitFor([&] { return host.Has(joinerId); }));

    joiner.reset();
    ASSERT_TRUE(WaitFor([&] { return !host.Has(joinerId); }));
    EXPECT_EQ(Text(log.Starting(Hex(joinerId) + ": leaves ")),
              Text({Hex(joinerId) + ": leaves the session"}));
    EXPECT_EQ(Text(log.Starting(Hex(host.Id()) + ": dropped ")),
              Text({Hex(host.Id()) + ": dropped " + Hex(joinerId) + ": it said goodbye"}));
}

namespace {

// Bytes a stranger sends the host, the host's limit of players, and the
// reason the host's log gives for turning it away.
struct Stranger
{
    const char* what;
    QByteArray bytes;
    const char* reason;
    int maxPlayers = 0;
};

void PrintTo(const Stranger& s, std::ostream* os)
{
    *os << s.what;
}

class SessionLogRefusal : public ::testing::TestWithParam<Stranger>
{
};

QByteArray HelloFor(quint16 version, const QString& session, const QString& player)
{
    return TDXPlayWire::Hello({version, {}, session, player, 9});
}

} // namespace

TEST_P(SessionLogRefusal, IsOneLineWithWhereFromAndWhy)
{
    SessionLog log;
    Player host;
    host.Play.MaxPlayers = GetParam().maxPlayers;
    host.Host(QStringLiteral("Host"));
    const quint16 port = host.Port();
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(raw.waitForConnected(3000));
    raw.write(GetParam().bytes);

    const QString refused = QStringLiteral("%1: refused a connection from 127.0.0.1:%2: ")
                                .arg(Hex(host.Id()))
                                .arg(raw.localPort());
    ASSERT_TRUE(WaitFor([&] { return !log.Starting(refused).isEmpty(); }, FirstFrameMs + 2000))
        << Text(log.All());
    EXPECT_EQ(Text(log.Starting(refused)), Text({refused + GetParam().reason}));
    EXPECT_EQ(host.Play.PlayerCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SessionLogRefusal,
    ::testing::Values(
        Stranger{"Text", "GET / HTTP/1.0\r\n\r\n", "frame length 1195725856 outside 1..65536"},
        Stranger{"PingFirst", TDXPlayWire::Bare(Frame::Ping),
                 "a first frame of type 11, neither Hello, PeerHello nor Resume"},
        Stranger{"BadMagic",
                 [] {
                     QByteArray f = HelloFor(Version, "pelmio", "X");
                     f[5] = 'Q';
                     return f;
                 }(),
                 "a malformed Hello"},
        Stranger{"AnotherSession", HelloFor(Version, "other", "X"), "no session named \"other\""},
        Stranger{"AnOlderVersion", HelloFor(1, "pelmio", "X"), "protocol version 1, not 3"},
        Stranger{"NoName", HelloFor(Version, "pelmio", ""), "no player name"},
        Stranger{"Full", HelloFor(Version, "pelmio", "X"), "the session is full (MaxPlayers 1)", 1},
        Stranger{"PeerHelloForAnother", TDXPlayWire::PeerHello({5, 6, QByteArray(TokenSize, 't')}),
                 "a PeerHello for 00000006"},
        Stranger{"AResumeForNoLink", TDXPlayWire::Resume({QByteArray(TokenSize, 'k'), 1, 0}),
                 "a Resume for no link of ours"},
        Stranger{"AMalformedResume", TDXPlayWire::Bare(Frame::Resume), "a malformed Resume"},
        Stranger{"ALinkAckFirst", TDXPlayWire::LinkAck({0, false}),
                 "a link frame of type 17 out of place or malformed"},
        Stranger{"Silent", {}, "no whole first frame within 3000 ms"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(SessionLogRefusalBeyondTheBound, NamesTheConnectionTurnedAway)
{
    SessionLog log;
    Player host;
    host.Host(QStringLiteral("Host"));
    const quint16 port = host.Port();
    // From as many addresses as it takes to fill the bound, none over its
    // own share.
    const auto silent =
        SilentMany(MaxUnproven + 1, port, [](int i) { return 1 + i / MaxUnprovenPerAddress; });
    ASSERT_EQ(silent.size(), size_t(MaxUnproven + 1));
    const QString refused = QStringLiteral("%1: refused a connection from %2:%3: ")
                                .arg(Hex(host.Id()))
                                .arg(silent.back()->localAddress().toString())
                                .arg(silent.back()->localPort());
    ASSERT_TRUE(WaitFor([&] { return !log.Starting(refused).isEmpty(); }, FirstFrameMs / 2));
    const QString bound = QStringLiteral("64 connections wait for their first frame already");
    EXPECT_EQ(Text(log.Starting(refused)), Text({refused + bound}));
    // Only the one beyond the bound was turned away for it.
    EXPECT_EQ(log.Starting(Hex(host.Id()) + ": refused ").filter(bound).size(), 1);
}

namespace {

// The whole lines of a text read so far; the last one may not be complete yet.
// A session_peer that hosts and keeps its error output, where the log goes,
// run with the given logging rules and nothing else of this machine's that
// could turn the log on or change its lines.
class LoggedHost : public Peer
{
public:
    LoggedHost(const QString& name, const QString& rules)
        : Peer({QStringLiteral("host"), name}, Environment(rules), QProcess::SeparateChannels)
    {
    }

    // Lets it end, so that all it wrote is there.
    void Quit()
    {
        Command("quit");
        WaitForEnd();
    }
    // The session's lines it has written so far, without the category.
    QStringList Log()
    {
        QStringList lines;
        const QString category = QStringLiteral("pelmio.session: ");
        for (const QString& line : ErrorLines())
            if (line.startsWith(category))
                lines << line.mid(category.size());
        return lines;
    }

private:
    static QProcessEnvironment Environment(const QString& rules)
    {
        // An empty folder, for every logged host of this run.
        static const QTemporaryDir config;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        env.remove(QStringLiteral("QT_LOGGING_CONF"));
        // No qtlogging.ini of the user's or the machine's either.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), config.path());
        env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{category}: %{message}"));
        // A Qt built for the system journal writes there unless told not to.
        env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
        if (!rules.isEmpty())
            env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
        return env;
    }
};
struct Rules
{
    const char* what;
    const char* rules;
    bool shown;
};

void PrintTo(const Rules& r, std::ostream* os)
{
    *os << r.what;
}

class SessionLogRules : public ::testing::TestWithParam<Rules>
{
};

} // namespace

TEST_P(SessionLogRules, DecideWhetherAPlayerWritesItsLog)
{
    LoggedHost hostProcess(QStringLiteral("Host"), QString::fromLatin1(GetParam().rules));
    const quint32 hostId = hostProcess.Id();
    ASSERT_NE(hostId, 0u);
    const quint16 port = hostProcess.Port();
    quint32 joinerId = 0;
    {
        Player joiner;
        joiner.Join(port, QStringLiteral("Joiner"));
        joinerId = joiner.Id();
    }
    ASSERT_FALSE(hostProcess.Line(QStringLiteral("DEL %1 ").arg(joinerId)).isEmpty());
    hostProcess.Quit();

    const QStringList log = hostProcess.Log();
    if (!GetParam().shown) {
        EXPECT_EQ(Text(log), Text({}));
        return;
    }
    const QString at = Hex(hostId) + ": ";
    const QStringList joins = log.filter(at + "player ");
    ASSERT_EQ(joins.size(), 1) << Text(log);
    EXPECT_TRUE(joins.front().startsWith(at + "player " + Hex(joinerId) +
                                         " \"Joiner\" joined from 127.0.0.1:"))
        << Text(joins);
    EXPECT_EQ(Text(log.filter(at + "dropped ")),
              Text({at + "dropped " + Hex(joinerId) + ": it said goodbye"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SessionLogRules,
    ::testing::Values(Rules{"None", "", false},
                      Rules{"DebugOfTheCategory", "pelmio.session.debug=true", true},
                      Rules{"EverythingOfTheCategory", "pelmio.session*=true", true}),
    [](const auto& info) { return std::string(info.param.what); });

// Two players that cannot reach each other while the host hears both: the
// later joined one is dropped, and its log says by whom.
TEST(SessionLogLost, APlayerDroppedByTheHostSaysWhoDroppedIt)
{
    ModalCloser boxes; // the dropped player is told in a box
    SessionLog log;
    Player host;
    host.Host(QStringLiteral("Host"));
    const quint16 port = host.Port();
    RawJoiner unreachable(port);
    ASSERT_NE(unreachable.Id(), 0u);
    QTimer alive;
    QObject::connect(&alive, &QTimer::timeout,
                     [&] { unreachable.host.write(TDXPlayWire::Bare(Frame::Ping)); });
    alive.start(PingMs);

    Player later;
    later.Join(port, QStringLiteral("Later"));
    const quint32 laterId = later.Id();
    ASSERT_TRUE(WaitFor([&] { return !later.Play.Opened(); }, HeardRecentlyMs + 3000))
        << Text(log.All());
    EXPECT_EQ(Text(log.Starting(Hex(laterId) + ": lost ")),
              Text({Hex(laterId) + ": lost the session: dropped by the host " + Hex(host.Id())}));
    EXPECT_EQ(Text(log.Starting(Hex(host.Id()) + ": dropped ")),
              Text({Hex(host.Id()) + ": dropped " + Hex(laterId) + ": it and " +
                    Hex(unreachable.Id()) + " cannot reach each other, and it joined later"}));
}

// What comes in over the network: links that lie, babble, trickle or send
// too much, strangers beyond the gate's bound, names too long, and reports
// about a player the host still hears.
#include "ModalCloser.h"
#include "RawJoiner.h"

#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>
#include <optional>

using namespace TDXPlayProtocol;

namespace {

// Waits until the other end has closed the socket.
bool ClosedByPeer(QTcpSocket& socket, int ms = 4000)
{
    return WaitFor(
        [&] {
            socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        ms);
}

} // namespace

struct Garbage
{
    const char* what;
    QByteArray bytes;
};

void PrintTo(const Garbage& g, std::ostream* os)
{
    *os << g.what;
}

class SessionGarbage : public ::testing::TestWithParam<Garbage>
{
};

TEST_P(SessionGarbage, DropsThatLinkOnlyAndTheSessionGoesOn)
{
    Player host, joiner;
    host.Host(QStringLiteral("Host"));
    const quint16 port = host.Port();
    joiner.Join(port, QStringLiteral("Joiner"));
    ASSERT_TRUE(WaitFor([&] { return host.Play.PlayerCount() == 2; }));

    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(raw.waitForConnected(3000));
    raw.write(GetParam().bytes);
    EXPECT_TRUE(ClosedByPeer(raw)) << GetParam().what;

    EXPECT_TRUE(Exchange(host, joiner));
    EXPECT_EQ(host.Play.PlayerCount(), 2);
    EXPECT_EQ(joiner.Play.PlayerCount(), 2);
    EXPECT_TRUE(host.Events.filter(QStringLiteral("del")).isEmpty());
    EXPECT_TRUE(joiner.Events.filter(QStringLiteral("del")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SessionGarbage,
    ::testing::Values(
        Garbage{"text", QByteArray("GET / HTTP/1.0\r\n\r\n")},
        Garbage{"length over the bound", LengthOnly(MaxFrame + 1) + QByteArray(64, 'x')},
        Garbage{"huge length", LengthOnly(0x7fffffffu)}, Garbage{"zero length", LengthOnly(0)},
        Garbage{"ping before hello", TDXPlayWire::Bare(Frame::Ping)},
        Garbage{"block before hello", TDXPlayWire::Submit({1, QByteArray(8, 'm')})},
        Garbage{"hello with a bad magic",
                [] {
                    QByteArray f = TDXPlayWire::Hello({Version, {}, "pelmio", "X", 9});
                    f[5] = 'Q';
                    return f;
                }()},
        Garbage{"unknown frame type", LengthOnly(1) + QByteArray(1, char(99))},
        Garbage{"cut hello", TDXPlayWire::Hello({Version, {}, "pelmio", "X", 9}).left(20)}));

TEST_F(ThreePlayers, AMeshLinkThatLiesAboutItsIdIsRefused)
{
    RawJoiner spy(port);
    ASSERT_TRUE(spy.welcome.has_value());
    const TDXPlayEntry* target = spy.Entry(first.Id());
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(WaitFor([&] { return first.Has(spy.welcome->YourId); }));

    struct Lie
    {
        const char* what;
        quint32 from;
        QByteArray token;
    };
    const QByteArray otherToken(TokenSize, 'z');
    for (const Lie& lie : {Lie{"another player's id", second.Id(), target->Token},
                           Lie{"the host's id", host.Id(), target->Token},
                           Lie{"its own id, a wrong token", spy.welcome->YourId, otherToken}}) {
        QTcpSocket link;
        link.connectToHost(target->Address, target->Port);
        ASSERT_TRUE(link.waitForConnected(3000));
        link.write(TDXPlayWire::PeerHello({lie.from, first.Id(), lie.token}));
        EXPECT_TRUE(ClosedByPeer(link)) << lie.what;
    }
    EXPECT_TRUE(Exchange(first, second));

    // The truth gets in.
    QTcpSocket honest;
    ASSERT_TRUE(spy.LinkTo(honest, first.Id()));
    // A member now: its blocks reach the others, in the host's order.
    spy.host.write(TDXPlayWire::Submit({1, QByteArray::fromHex("0300000009000000")}));
    ASSERT_TRUE(WaitFor([&] { return first.Received.size() == 2; }));
    EXPECT_EQ(first.Received.last(),
              qMakePair(spy.welcome->YourId, QByteArray::fromHex("0300000009000000")));
}

// A block is the session's only once the host has put it in order: one
// handed to a single member over the mesh, by a player who then goes, must
// reach nobody, or that member's board would differ from everyone else's.
TEST_F(ThreePlayers, ABlockThatNeverReachedTheHostReachesNobody)
{
    RawJoiner spy(port);
    ASSERT_TRUE(spy.welcome.has_value());
    ASSERT_TRUE(WaitFor([&] { return first.Has(spy.Id()); }));
    QTcpSocket mesh;
    ASSERT_TRUE(spy.LinkTo(mesh, first.Id()));
    mesh.write(TDXPlayWire::Submit({1, QByteArray::fromHex("0300000011000000")}));
    mesh.flush();
    spy.host.abort();
    ASSERT_TRUE(WaitFor([&] { return !host.Has(spy.Id()) && !first.Has(spy.Id()); }));
    mesh.abort();
    ASSERT_TRUE(WaitFor([&] { return !second.Has(spy.Id()); }));
    // Whatever was on its way has come by the end of an exchange.
    EXPECT_TRUE(Exchange(first, second));
    EXPECT_TRUE(Exchange(host, first));
    for (const Player* p : {&host, &first, &second})
        for (const auto& [from, data] : p->Received)
            EXPECT_NE(from, spy.Id()) << "a block of the leaver arrived";
}

// A member that stays linked and alive but never hands over its part of the
// order would keep a new host gathering, and the session without a host, for
// ever.
TEST_F(ThreePlayers, ANewHostDropsAMemberThatDoesNotHandOverAndGoesOn)
{
    RawJoiner spy(port);
    ASSERT_TRUE(spy.welcome.has_value());
    ASSERT_TRUE(WaitFor([&] { return first.Has(spy.Id()) && second.Has(spy.Id()); }));
    QTcpSocket toFirst, toSecond;
    ASSERT_TRUE(spy.LinkTo(toFirst, first.Id()));
    ASSERT_TRUE(spy.LinkTo(toSecond, second.Id()));
    QTimer pings;
    QObject::connect(&pings, &QTimer::timeout, [&] {
        for (QTcpSocket* link : {&spy.host, &toFirst, &toSecond})
            link->write(TDXPlayWire::Bare(Frame::Ping));
    });
    pings.start(TickMs);

    host.Play.Close();
    ASSERT_TRUE(WaitFor([&] { return first.Play.IsHost(); }, 3 * RecoverWaitMs));
    EXPECT_FALSE(first.Has(spy.Id()));
    ASSERT_TRUE(WaitFor([&] { return !second.Has(spy.Id()); }));
    EXPECT_TRUE(second.Has(first.Id()));
    EXPECT_TRUE(Exchange(first, second));
}

// A member that talks to the host but takes no link from anyone else: the
// first newcomer it cannot link with may go, the second must not.
TEST(SessionMesh, AMemberThatTakesNoLinksKeepsNobodyOutForLong)
{
    ModalCloser boxes; // the first newcomer may lose its session
    Player host;
    host.Host(QStringLiteral("Host"));
    const quint16 port = host.Port();
    RawJoiner hermit(port);
    ASSERT_TRUE(hermit.welcome.has_value());
    QTimer pings;
    QObject::connect(&pings, &QTimer::timeout,
                     [&] { hermit.host.write(TDXPlayWire::Bare(Frame::Ping)); });
    pings.start(TickMs);
    const auto settled = [&](const Player& newcomer) {
        return WaitFor([&] {
            return !newcomer.Play.Opened() || !host.Has(hermit.Id()) ||
                   (host.Has(newcomer.Id()) && newcomer.Play.LinkedToAll());
        }, LinkWaitMs + 2 * HeardRecentlyMs);
    };
    Player first;
    first.Join(port, QStringLiteral("First"));
    ASSERT_TRUE(settled(first));
    Player second;
    second.Join(port, QStringLiteral("Second"));
    ASSERT_TRUE(settled(second));
    ASSERT_TRUE(WaitFor([&] { return !host.Has(hermit.Id()); }));
    EXPECT_TRUE(second.Play.Opened());
    EXPECT_TRUE(host.Has(second.Id()));
}

TEST_F(ThreePlayers, AMemberThatBreaksTheProtocolIsDroppedAlone)
{
    RawJoiner spy(port);
    ASSERT_TRUE(spy.welcome.has_value());
    const quint32 spyId = spy.welcome->YourId;
    ASSERT_TRUE(WaitFor([&] { return host.Has(spyId) && second.Has(spyId); }));
    spy.host.write(LengthOnly(MaxFrame + 1));
    EXPECT_TRUE(ClosedByPeer(spy.host));
    ASSERT_TRUE(
        WaitFor([&] { return !host.Has(spyId) && !first.Has(spyId) && !second.Has(spyId); }));
    EXPECT_EQ(host.Play.PlayerCount(), 3);
    EXPECT_TRUE(Exchange(first, second));
    EXPECT_TRUE(Exchange(host, first));
}

TEST(SessionNamesOnTheWire, ALongNameArrivesCut)
{
    Player host, joiner;
    host.Host(QStringLiteral("Host"));
    const quint16 port = host.Port();
    const QString name = QString::fromUtf8("\U0001F600").repeated(70);
    joiner.Join(port, name);
    ASSERT_TRUE(WaitFor([&] { return host.Play.PlayerCount() == 2; }));
    EXPECT_EQ(host.Play.Players(1)->Name(), CutName(name));
    EXPECT_EQ(host.Play.Players(1)->Name().toUcs4().size(), MaxName);
    EXPECT_EQ(joiner.Play.LocalPlayer()->Name(), name) << "typed here, kept here";
}

TEST(SessionGate, ClosesAConnectionThatTricklesItsFirstFrameOnTime)
{
    Player host;
    host.Host(QStringLiteral("Host"));
    const quint16 port = host.Port();
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(raw.waitForConnected(3000));
    // One byte of a hello at a time, each well inside the keep-alive time.
    const QByteArray hello = TDXPlayWire::Hello({Version, {}, "pelmio", "Slow", 9});
    qsizetype sent = 0;
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        if (sent < hello.size() - 1)
            raw.write(hello.mid(sent++, 1));
    });
    trickle.start(SilenceMs / 6);
    EXPECT_TRUE(ClosedByPeer(raw, FirstFrameMs + 2000));
    EXPECT_EQ(host.Play.PlayerCount(), 1);
}

TEST(SessionGate, TurnsAwayStrangersBeyondItsBoundAndPlayersComeInOnceTheyAreGone)
{
    Player host;
    host.Host(QStringLiteral("Host"));
    const quint16 port = host.Port();
    const auto silent =
        SilentMany(MaxUnproven, port, [](int i) { return 1 + i / MaxUnprovenPerAddress; });
    ASSERT_EQ(silent.size(), size_t(MaxUnproven));
    const auto extra = SilentFrom(100, port);
    ASSERT_NE(extra, nullptr);
    EXPECT_TRUE(ClosedByPeer(*extra, FirstFrameMs / 2));
    EXPECT_EQ(silent.front()->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(silent.back()->state(), QAbstractSocket::ConnectedState);

    for (const auto& socket : silent)
        EXPECT_TRUE(ClosedByPeer(*socket, FirstFrameMs + 2000));
    Player late;
    late.Join(port, QStringLiteral("Late"));
    EXPECT_TRUE(WaitFor([&] { return host.Has(late.Id()); }));
}

// One machine that holds its share of the slots, or keeps coming back for
// more, keeps nobody else out.
TEST(SessionGate, OneAddressGetsOnlyItsShareOfTheSlots)
{
    Player host;
    host.Host(QStringLiteral("Host"));
    const quint16 port = host.Port();
    const auto silent = SilentMany(MaxUnprovenPerAddress, port, [](int) { return 2; });
    ASSERT_EQ(silent.size(), size_t(MaxUnprovenPerAddress));
    for (int i = 0; i < MaxUnproven; ++i) {
        const auto more = SilentFrom(2, port);
        ASSERT_NE(more, nullptr);
        EXPECT_TRUE(ClosedByPeer(*more, FirstFrameMs / 2)) << i;
    }
    EXPECT_EQ(silent.back()->state(), QAbstractSocket::ConnectedState);
    Player honest;
    honest.Join(port, QStringLiteral("Honest"));
    EXPECT_TRUE(WaitFor([&] { return host.Has(honest.Id()); }));
}

// A player that cannot reach another reports it; the host still hears the
// reported one. If that one has said goodbye, it goes and the reporter stays,
// even though the reporter joined later; if it is still there, the two cannot
// reach each other and the later joined one goes.
class SessionReportAbout : public ::testing::TestWithParam<bool>
{
};

TEST_P(SessionReportAbout, APlayerTheHostStillHears)
{
    const bool saidLeave = GetParam();
    ModalCloser boxes;
    Player host;
    host.Host(QStringLiteral("Host"));
    const quint16 port = host.Port();
    RawJoiner spy(port); // its mesh port takes no links
    ASSERT_TRUE(spy.welcome);
    const quint32 spyId = spy.welcome->YourId;
    QTimer alive;
    QObject::connect(&alive, &QTimer::timeout,
                     [&] { spy.host.write(TDXPlayWire::Bare(Frame::Ping)); });
    alive.start(PingMs);
    if (saidLeave)
        spy.host.write(TDXPlayWire::Bare(Frame::Leave));
    QTest::qWait(200);

    Player reporter;
    reporter.Join(port, QStringLiteral("Reporter"));
    const quint32 reporterId = reporter.Id();
    ASSERT_TRUE(WaitFor([&] { return host.Has(reporterId) || !reporter.Play.Opened(); }));
    if (saidLeave) {
        ASSERT_TRUE(WaitFor([&] { return !host.Has(spyId); }));
        QTest::qWait(HeardRecentlyMs + 500);
        EXPECT_EQ(host.Ids(), QList<quint32>({host.Id(), reporterId}));
        EXPECT_EQ(reporter.Ids(), QList<quint32>({reporterId, host.Id()}));
        EXPECT_TRUE(boxes.Errors.isEmpty()) << boxes.Errors.join('\n').toStdString();
    } else {
        ASSERT_TRUE(WaitFor([&] { return !host.Has(reporterId) && !reporter.Play.Opened(); }));
        EXPECT_EQ(host.Ids(), QList<quint32>({host.Id(), spyId}));
        // The dropped player is told, once.
        QTest::qWait(PingMs * 2);
        EXPECT_EQ(boxes.Errors, QStringList{QStringLiteral("Session pelmio has been lost.")});
    }
}

INSTANTIATE_TEST_SUITE_P(Goodbye, SessionReportAbout, ::testing::Bool());

TEST_F(ThreePlayers, HoldsOnlyABoundedNumberOfMeshLinksFromPlayersNotYetAnnounced)
{
    RawJoiner spy(port);
    ASSERT_TRUE(spy.welcome.has_value());
    const TDXPlayEntry* target = spy.Entry(first.Id());
    ASSERT_NE(target, nullptr);
    // Ids the host never gave out: each such link waits for a Joined frame.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (quint32 i = 0; i <= quint32(MaxHeldLinks); ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->connectToHost(target->Address, target->Port);
        ASSERT_TRUE(held.back()->waitForConnected(3000));
        held.back()->write(TDXPlayWire::PeerHello({0x7000 + i, first.Id(), target->Token}));
        held.back()->flush();
        QTest::qWait(20); // in this order
    }
    EXPECT_TRUE(ClosedByPeer(*held.back(), LinkWaitMs / 2));
    EXPECT_EQ(held.front()->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(held[MaxHeldLinks - 1]->state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(Exchange(first, second));
}

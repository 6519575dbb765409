// Providers, the checks of the open, hosting and joining, and the join
// errors.
#include "ClosedPort.h"
#include "SessionFixture.h"

#include <QTcpServer>
#include <QUuid>

// Drives TDXPlay through whole sessions and reads back what it reports: players, ids, events,
// ports and the text of the error it throws. A host is opened first, because joiners take their
// port from it. Failure tests capture the message with ErrorOf and then check that the component
// was left closed. The messages are compared word for word, so rewording one in the component
// breaks tests here. Tests that need a full session share the ThreePlayers fixture; the others
// build their own players.
TEST(SessionProviders, OneProviderNamedTcp)
{
    TDXPlay play;
    ASSERT_EQ(play.Providers().size(), 1);
    EXPECT_TRUE(play.Providers().front().toUpper().contains(QStringLiteral("TCP")));
    // The second list comes from a fresh temporary component, so the list must not depend on one
    // instance's state.
    EXPECT_EQ(play.Providers(), TDXPlay().Providers()) << "the same list every time";
}

TEST(SessionProviders, UnknownNameLeavesNoConnection)
{
    const ClosedPort closed;
    Player p;
    // Connecting to a closed port is enough to get past the connection check, as the second row of
    // the table below shows. The error from Open2 here therefore means that the unknown provider
    // name dropped a connection that was there.
    p.Connect(QStringLiteral("127.0.0.1"), closed.Port());
    EXPECT_EQ(ErrorOf([&] { p.Play.SetProviderName(QStringLiteral("Modem")); }),
              QStringLiteral("DirectPlay cannot be initialized"));
    EXPECT_EQ(ErrorOf([&] { p.Play.Open2(true, "pelmio", "Anna"); }),
              QStringLiteral("TDXPlay component is not connected now."));
    EXPECT_FALSE(p.Play.Opened());
}

struct OpenCheck
{
    bool connect;
    const char* session;
    const char* player;
    const char* error;
};

// GoogleTest finds this by argument-dependent lookup and prints the expected error for a failing
// row, not the raw bytes of the struct.
void PrintTo(const OpenCheck& c, std::ostream* os)
{
    *os << c.error;
}

class SessionOpenChecks : public ::testing::TestWithParam<OpenCheck>
{
};

TEST_P(SessionOpenChecks, ComeInOrder)
{
    const OpenCheck c = GetParam();
    const ClosedPort closed;
    Player p;
    if (c.connect)
        p.Connect(QStringLiteral("127.0.0.1"), closed.Port());
    EXPECT_EQ(ErrorOf([&] { p.Play.Open2(true, c.session, c.player); }),
              QString::fromUtf8(c.error));
    EXPECT_FALSE(p.Play.Opened());
    // A refused open must be silent: neither an open nor an arrival may have been recorded.
    EXPECT_TRUE(p.Events.isEmpty());
}

// Each row mends only the first fault of the row before and leaves the later ones in, which is
// what pins the order. The first row lacks connection, session name and player name, yet must
// complain about the connection alone.
INSTANTIATE_TEST_SUITE_P(
    Table, SessionOpenChecks,
    ::testing::Values(OpenCheck{false, "", "", "TDXPlay component is not connected now."},
                      OpenCheck{true, "", "", "Session name is not specified"},
                      OpenCheck{true, "pelmio", "", "Player name is not specified"}));

TEST_F(ThreePlayers, EveryoneListsThemselvesFirstThenTheOthersInJoinOrder)
{
    const quint32 h = host.Id(), f = first.Id(), s = second.Id();
    EXPECT_NE(h, 0u);
    EXPECT_NE(f, 0u);
    EXPECT_NE(s, 0u);
    // A set drops duplicates, so a size of 3 proves the three ids distinct.
    EXPECT_EQ(QSet<quint32>({h, f, s}).size(), 3);
    EXPECT_EQ(host.Ids(), QList<quint32>({h, f, s}));
    EXPECT_EQ(first.Ids(), QList<quint32>({f, h, s}));
    EXPECT_EQ(second.Ids(), QList<quint32>({s, h, f}));

    // Same id, same name, on every machine; only the local entry is local.
    EXPECT_EQ(second.Play.Players(1)->Name(), QStringLiteral("Host"));
    // An index means a different player on each machine: 2 is First in second's list but Second in
    // the host's. Only ids can be compared between machines.
    EXPECT_EQ(second.Play.Players(2)->Name(), QStringLiteral("First"));
    EXPECT_EQ(host.Play.Players(2)->Name(), QStringLiteral("Second"));
    for (Player* p : {&host, &first, &second}) {
        EXPECT_FALSE(p->Play.Players(0)->RemotePlayer());
        EXPECT_TRUE(p->Play.Players(1)->RemotePlayer());
        EXPECT_TRUE(p->Play.Players(2)->RemotePlayer());
        EXPECT_EQ(p->Play.LocalPlayer(), p->Play.Players(0));
        EXPECT_TRUE(p->Play.Opened());
    }
}

TEST_F(ThreePlayers, OpenAndOwnArrivalComeFirstThenTheLaterArrivals)
{
    const quint32 h = host.Id(), f = first.Id(), s = second.Id();
    // Players already in the session are not announced to a newcomer; it finds them in its list.
    // So the host records three arrivals, first records its own and second's, and second records
    // only its own.
    EXPECT_EQ(host.Events, QStringList({"open", host.Add(h), host.Add(f), host.Add(s)}));
    EXPECT_EQ(first.Events, QStringList({"open", first.Add(f), first.Add(s)}));
    EXPECT_EQ(second.Events, QStringList({"open", second.Add(s)}));
    // OnOpen already sees every player that was there.
    EXPECT_EQ(host.CountAtOpen, 1);
    EXPECT_EQ(first.CountAtOpen, 2);
    EXPECT_EQ(second.CountAtOpen, 3);
}

TEST_F(ThreePlayers, OnlyTheCreatorIsHost)
{
    EXPECT_TRUE(host.Play.IsHost());
    EXPECT_FALSE(first.Play.IsHost());
    EXPECT_FALSE(second.Play.IsHost());
}

TEST(SessionOpen, HostsAloneAndReportsItself)
{
    Player p;
    p.Host(QStringLiteral("Anna"));
    ASSERT_TRUE(p.Play.Opened());
    EXPECT_TRUE(p.Play.IsHost());
    // Stops the test if the list is wrong, before the local player is dereferenced below.
    ASSERT_EQ(p.Play.PlayerCount(), 1);
    EXPECT_EQ(p.Play.LocalPlayer()->Name(), QStringLiteral("Anna"));
    EXPECT_EQ(p.Events, QStringList({"open", p.Add(p.Id())}));
}

TEST(SessionOpen, AHostOnAPortTheSystemPicksSaysWhichAndIsJoinedThere)
{
    Player host, joiner;
    // Port 0 means that no session is open; it must come back after Close.
    EXPECT_EQ(host.Port(), 0);
    EXPECT_FALSE(host.Play.LinkedToAll()) << "no session open";
    host.Host(QStringLiteral("Host"));
    ASSERT_NE(host.Port(), 0);
    // With nobody else to reach, a lone host counts as linked to all, whereas a component without
    // a session does not.
    EXPECT_TRUE(host.Play.LinkedToAll()) << "alone";
    joiner.Join(host.Port(), QStringLiteral("Joiner"));
    EXPECT_EQ(joiner.Port(), host.Port());
    EXPECT_TRUE(MeshUp({&host, &joiner}, 2));
    host.Play.Close();
    EXPECT_EQ(host.Port(), 0);
    EXPECT_FALSE(host.Play.LinkedToAll());
}

TEST(SessionOpen, IdsUseAllThirtyTwoBits)
{
    // Thirty-two ids all below 2^31, or all above, would happen once in
    // four thousand million runs of random ids.
    bool high = false, low = false;
    // Each round hosts a fresh session and sorts its id by the top bit: 0x80000000 and up sets
    // high, anything lower sets low. Ids cut to 31 bits would never set high.
    for (int i = 0; i < 32; ++i) {
        Player p;
        p.Host(QStringLiteral("Anna"));
        ASSERT_NE(p.Id(), 0u);
        (p.Id() & 0x80000000u ? high : low) = true;
    }
    EXPECT_TRUE(high);
    EXPECT_TRUE(low);
}

TEST(SessionOpen, SessionNamesMatchWithoutRegardToCase)
{
    Player host, joiner;
    host.Host(QStringLiteral("Host"), QStringLiteral("PELMIO"));
    // Join is given no session name here and asks for 'pelmio', as the not-found messages in other
    // tests show, while the host opened 'PELMIO'.
    joiner.Join(host.Port(), QStringLiteral("Joiner"));
    EXPECT_TRUE(joiner.Play.Opened());
    EXPECT_EQ(joiner.Ids(), QList<quint32>({joiner.Id(), host.Id()}));
}

TEST(SessionOpen, AllZeroApplicationIdJoinsAnyApplication)
{
    Player host, any, other;
    host.Play.GUID = QUuid::createUuid();
    host.Host(QStringLiteral("Host"));
    const quint16 port = host.Port();
    any.Join(port, QStringLiteral("Any"));
    EXPECT_TRUE(any.Play.Opened());
    // A different id of its own hides the session completely: the error is the same as when no
    // such session exists.
    other.Play.GUID = QUuid::createUuid();
    EXPECT_EQ(ErrorOf([&] { other.Join(port, QStringLiteral("Other")); }),
              QStringLiteral("Session 'pelmio' not found"));
}

TEST(SessionOpen, EmptyHostNameLooksOnThisMachine)
{
    Player host, joiner;
    host.Host(QStringLiteral("Host"));
    joiner.Join(host.Port(), QStringLiteral("Joiner"), QString());
    EXPECT_TRUE(joiner.Play.Opened());
}

TEST(SessionOpen, LocalhostByNameJoins)
{
    Player host, joiner;
    host.Host(QStringLiteral("Host"));
    joiner.Join(host.Port(), QStringLiteral("Joiner"), QStringLiteral("localhost"));
    EXPECT_TRUE(joiner.Play.Opened());
}

TEST(SessionJoinErrors, NothingListeningIsNotFound)
{
    const ClosedPort closed;
    ASSERT_NE(closed.Port(), 0);
    Player p;
    EXPECT_EQ(ErrorOf([&] { p.Join(closed.Port(), QStringLiteral("Anna")); }),
              QStringLiteral("Session 'pelmio' not found"));
    EXPECT_FALSE(p.Play.Opened());
    EXPECT_EQ(p.Play.PlayerCount(), 0);
    EXPECT_TRUE(p.Events.isEmpty());
}

TEST(SessionJoinErrors, SilentListenerIsNotFoundWithinTheShortWait)
{
    // Accepts and never answers, like a frozen host.
    QTcpServer silent;
    // Port 0 lets the system pick a free one. The system completes the TCP connection for a
    // listening socket by itself, so the join does connect and then waits for an answer that never
    // comes.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    Player p;
    EXPECT_EQ(ErrorOf([&] { p.Join(silent.serverPort(), QStringLiteral("Anna")); }),
              QStringLiteral("Session 'pelmio' not found"));
}

TEST(SessionJoinErrors, UnresolvableHostNameGivesNoSessionList)
{
    const ClosedPort closed;
    Player p;
    EXPECT_EQ(ErrorOf([&] {
                  // The top-level domain .invalid is reserved and never resolves, so the join
                  // fails at the name lookup. That has its own message, distinct from a session
                  // that was looked for and not found.
                  p.Join(closed.Port(), QStringLiteral("Anna"),
                         QStringLiteral("no-such-host.invalid"));
              }),
              QStringLiteral("Session list cannot be acquired"));
}

TEST(SessionJoinErrors, AnotherSessionNameIsNotFound)
{
    Player host, p;
    host.Host(QStringLiteral("Host"), QStringLiteral("other"));
    EXPECT_EQ(ErrorOf([&] { p.Join(host.Port(), QStringLiteral("Anna")); }),
              QStringLiteral("Session 'pelmio' not found"));
    EXPECT_EQ(host.Play.PlayerCount(), 1);
}

TEST(SessionJoinErrors, PortInUseCannotBeHosted)
{
    QTcpServer taken;
    // The listener must outlive the attempt below, since it is what keeps the port occupied.
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    Player p;
    EXPECT_EQ(ErrorOf([&] { p.HostAt(taken.serverPort(), QStringLiteral("Anna")); }),
              QStringLiteral("Session pelmio cannot be opened"));
    EXPECT_FALSE(p.Play.Opened());
}

TEST(SessionJoinErrors, RefusedJoinCannotBeOpened)
{
    Player host, second, third;
    // The limit counts the host itself, so with 2 the session is full once second is in. The third
    // player does find the session, and therefore gets the message for a failed open, not the one
    // for a missing session.
    host.Play.MaxPlayers = 2;
    host.Host(QStringLiteral("Host"));
    const quint16 port = host.Port();
    second.Join(port, QStringLiteral("Second"));
    EXPECT_EQ(ErrorOf([&] { third.Join(port, QStringLiteral("Third")); }),
              QStringLiteral("Session pelmio cannot be opened"));
    EXPECT_FALSE(third.Play.Opened());
    // Waits because the host may take note of its joiners only after their Join has returned.
    EXPECT_TRUE(WaitFor([&] { return host.Play.PlayerCount() == 2; }));
}

TEST(SessionJoinErrors, AFailedJoinCanBeRetriedOnceTheHostIsThere)
{
    const ClosedPort closed;
    Player p, host;
    // Any error will do here; the point is that the same component can join afterwards.
    EXPECT_FALSE(ErrorOf([&] { p.Join(closed.Port(), QStringLiteral("Anna")); }).isEmpty());
    host.Host(QStringLiteral("Host"));
    p.Join(host.Port(), QStringLiteral("Anna"));
    EXPECT_TRUE(p.Play.Opened());
}

TEST(SessionOpen, ErrorInTheOpenHandlersClosesAgainAndReachesTheCaller)
{
    Player host, p;
    host.Host(QStringLiteral("Host"));
    const quint16 port = host.Port();
    // A joiner's own arrival is announced during the open, so this handler throws while Join is
    // still running, and the exception has to pass through the component to the caller.
    QObject::connect(&p.Play, &TDXPlay::OnAddPlayer, &p.Play, [](QObject*, TDXPlayPlayer*) {
        throw Exception(QStringLiteral("Wave 'conect' not found"));
    });
    EXPECT_EQ(ErrorOf([&] { p.Join(port, QStringLiteral("Anna")); }),
              QStringLiteral("Wave 'conect' not found"));
    EXPECT_FALSE(p.Play.Opened());
    EXPECT_EQ(p.Play.PlayerCount(), 0);
    EXPECT_EQ(p.Play.LocalPlayer(), nullptr);
    // Both names are valid, so this error shows that the connection was dropped too, not just the
    // session.
    EXPECT_EQ(ErrorOf([&] { p.Play.Open2(false, "pelmio", "Anna"); }),
              QStringLiteral("TDXPlay component is not connected now."));
    // The host saw the player come and go again.
    ASSERT_TRUE(WaitFor([&] { return host.Events.size() == 4; }));
    EXPECT_TRUE(host.Events[2].startsWith(QStringLiteral("add ")));
    EXPECT_TRUE(host.Events[3].startsWith(QStringLiteral("del ")));
    EXPECT_EQ(host.Play.PlayerCount(), 1);
}

TEST(SessionOpen, CloseEmptiesEverything)
{
    Player p;
    p.Host(QStringLiteral("Anna"));
    p.Play.Close();
    EXPECT_FALSE(p.Play.Opened());
    EXPECT_FALSE(p.Play.IsHost());
    EXPECT_EQ(p.Play.PlayerCount(), 0);
    EXPECT_EQ(p.Play.LocalPlayer(), nullptr);
}

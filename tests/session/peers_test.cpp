// Players in processes of their own that are killed or stopped, the host
// among them: the others see them leave within the keep-alive time, a new
// host takes over, and the session goes on.
#include "SessionPeer.h"
#include "TDXPlayProtocol.h"

namespace {

using TDXPlayProtocol::SilenceMs;

// A host and a joiner in this process and a third player in its own.
class PeerInAProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.Host(QStringLiteral("Host"));
        port = host.Port();
        joiner.Join(port, QStringLiteral("Joiner"));
        peer = Peer::Join(port, QStringLiteral("Peer"));
        peerId = peer->Id();
        ASSERT_NE(peerId, 0u) << peer->Lines.join('|').toStdString();
        ASSERT_TRUE(WaitFor([&] { return host.Has(peerId) && joiner.Has(peerId); }));
        // The peer is linked with both: a block each way over each of its
        // links, so the mesh is whole before any of them goes.
        joiner.Play.SendMessage(0, QByteArray::fromHex("0300000007000000"));
        ASSERT_EQ(peer->Line(QStringLiteral("MSG %1 ").arg(joiner.Id())),
                  QStringLiteral("MSG %1 0300000007000000").arg(joiner.Id()));
        peer->Command("send 0400000008000000");
        const auto fromPeer = qMakePair(peerId, QByteArray::fromHex("0400000008000000"));
        ASSERT_TRUE(WaitFor([&] {
            return host.Received.contains(fromPeer) && joiner.Received.contains(fromPeer);
        }));
    }

    bool PeerGone() const { return !host.Has(peerId) && !joiner.Has(peerId); }

    quint16 port = 0;
    Player host;
    Player joiner;
    std::unique_ptr<Peer> peer;
    quint32 peerId = 0;
};

} // namespace

TEST_F(PeerInAProcess, AKilledPlayerLeavesAtOnce)
{
    peer->Signal(SIGKILL);
    const qint64 ms = TimeUntil([&] { return PeerGone(); }, 2000);
    Measured("killed player dropped", ms);
    ASSERT_GE(ms, 0) << "not dropped";
    EXPECT_EQ(host.Events.last(), host.Del(peerId));
    EXPECT_EQ(joiner.Events.last(), joiner.Del(peerId));
    EXPECT_TRUE(Exchange(host, joiner));
}

TEST_F(PeerInAProcess, AStoppedPlayerIsDroppedWithinTheKeepAliveTime)
{
    peer->Signal(SIGSTOP);
    const qint64 ms = TimeUntil([&] { return PeerGone(); }, SilenceMs + 2000);
    Measured("stopped player dropped", ms);
    ASSERT_GE(ms, 0) << "not dropped";
    EXPECT_EQ(host.Events.filter(QStringLiteral("del")), QStringList({host.Del(peerId)}));
    EXPECT_EQ(joiner.Events.filter(QStringLiteral("del")), QStringList({joiner.Del(peerId)}));
    EXPECT_TRUE(Exchange(host, joiner));

    // Woken again, it finds itself out of the session and says so, once.
    peer->Signal(SIGCONT);
    QTest::qWait(500);
    peer->Command("host?");
    EXPECT_EQ(peer->Line(QStringLiteral("HOST ")), QStringLiteral("HOST 0"));
    EXPECT_EQ(peer->Lines.filter(QStringLiteral("BOX ")),
              QStringList{QStringLiteral("BOX Session pelmio has been lost.")});
    EXPECT_TRUE(peer->Lines.filter(QStringLiteral("DEL")).isEmpty())
        << peer->Lines.join('|').toStdString();
    EXPECT_EQ(host.Play.PlayerCount(), 2);
}

// The host in a process of its own and two players in this one.
class HostInAProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hostProcess = Peer::Host(QStringLiteral("Host"));
        hostId = hostProcess->Id();
        ASSERT_NE(hostId, 0u) << hostProcess->Lines.join('|').toStdString();
        port = hostProcess->Port();
        first.Join(port, QStringLiteral("First"));
        second.Join(port, QStringLiteral("Second"));
        // Killed before the two are linked, the host would leave them to
        // find each other without it.
        ASSERT_TRUE(MeshUp({&first, &second}, 3));
    }

    quint16 port = 0;
    std::unique_ptr<Peer> hostProcess;
    quint32 hostId = 0;
    Player first;
    Player second;
};

TEST_F(HostInAProcess, AKilledHostHandsOverToTheEarliestJoined)
{
    hostProcess->Signal(SIGKILL);
    const qint64 ms = TimeUntil([&] { return !first.Has(hostId) && !second.Has(hostId); }, 2000);
    Measured("killed host replaced", ms);
    ASSERT_GE(ms, 0);
    EXPECT_TRUE(first.Play.IsHost());
    EXPECT_FALSE(second.Play.IsHost());
    // The new host knew it before it heard of the old one leaving.
    EXPECT_EQ(first.HostAtDelete, QList<bool>({true}));
    EXPECT_EQ(second.HostAtDelete, QList<bool>({false}));
    EXPECT_EQ(first.Ids(), QList<quint32>({first.Id(), second.Id()}));
    EXPECT_EQ(second.Ids(), QList<quint32>({second.Id(), first.Id()}));
    EXPECT_TRUE(Exchange(first, second));

    // A newcomer joins at the address it knows, and the new host lets it in.
    Player late;
    ASSERT_TRUE(WaitFor(
        [&] { return ErrorOf([&] { late.Join(port, QStringLiteral("Late")); }).isEmpty(); }));
    EXPECT_EQ(late.Ids(), QList<quint32>({late.Id(), first.Id(), second.Id()}));
    EXPECT_FALSE(late.Play.IsHost());
    ASSERT_TRUE(WaitFor([&] { return first.Has(late.Id()) && second.Has(late.Id()); }));
    EXPECT_TRUE(Exchange(late, second));
    EXPECT_TRUE(Exchange(late, first));
}

TEST_F(HostInAProcess, AStoppedHostIsReplacedWithinTheKeepAliveTime)
{
    hostProcess->Signal(SIGSTOP);
    const qint64 ms =
        TimeUntil([&] { return !first.Has(hostId) && !second.Has(hostId); }, SilenceMs + 2000);
    Measured("stopped host replaced", ms);
    ASSERT_GE(ms, 0);
    EXPECT_TRUE(first.Play.IsHost());
    EXPECT_FALSE(second.Play.IsHost());
    EXPECT_EQ(first.HostAtDelete, QList<bool>({true}));
    EXPECT_TRUE(Exchange(first, second));
}

TEST(SessionMigration, APlayerWhoseOnlyPartnerDiesGoesOnAsTheHost)
{
    const auto hostProcess = Peer::Host(QStringLiteral("Host"));
    ASSERT_NE(hostProcess->Id(), 0u);
    const quint16 port = hostProcess->Port();
    Player alone;
    alone.Join(port, QStringLiteral("Alone"));
    const quint32 hostId = hostProcess->Id();
    hostProcess->Signal(SIGKILL);
    ASSERT_TRUE(WaitFor([&] { return !alone.Has(hostId); }, 2000));
    EXPECT_TRUE(alone.Play.Opened());
    EXPECT_TRUE(alone.Play.IsHost());
    EXPECT_EQ(alone.HostAtDelete, QList<bool>({true}));
    EXPECT_EQ(alone.Play.PlayerCount(), 1);
    // The dead host's port is free again: newcomers join there.
    Player late;
    ASSERT_TRUE(WaitFor(
        [&] { return ErrorOf([&] { late.Join(port, QStringLiteral("Late")); }).isEmpty(); }));
    EXPECT_EQ(late.Ids(), QList<quint32>({late.Id(), alone.Id()}));
    EXPECT_TRUE(Exchange(late, alone));
}

TEST(SessionMigration, AHostThatSaysGoodbyeLeavesTheSessionToTheOther)
{
    auto host = std::make_unique<Player>();
    host->Host(QStringLiteral("Host"));
    const quint16 port = host->Port();
    Player other;
    other.Join(port, QStringLiteral("Other"));
    const quint32 hostId = host->Id();
    host.reset();
    ASSERT_TRUE(WaitFor([&] { return !other.Has(hostId); }, 2000));
    EXPECT_TRUE(other.Play.Opened());
    EXPECT_TRUE(other.Play.IsHost());
    EXPECT_EQ(other.HostAtDelete, QList<bool>({true}));
    Player late;
    ASSERT_TRUE(WaitFor(
        [&] { return ErrorOf([&] { late.Join(port, QStringLiteral("Late")); }).isEmpty(); }));
    EXPECT_EQ(late.Ids(), QList<quint32>({late.Id(), other.Id()}));
    EXPECT_TRUE(Exchange(late, other));
}

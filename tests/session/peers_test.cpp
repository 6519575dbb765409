// Players in processes of their own that are killed or stopped, the host
// among them: the others see them leave within the keep-alive time, a new
// host takes over, and the session goes on.
#include "SessionFixture.h"
#include "TDXPlayProtocol.h"

#include <QElapsedTimer>
#include <QProcess>
#include <csignal>
#include <iostream>

namespace {

using TDXPlayProtocol::SilenceMs;

// A session_peer process and the lines it printed.
class Peer
{
public:
    Peer(const char* role, quint16 port, const QString& name)
    {
        QObject::connect(&FProcess, &QProcess::readyReadStandardOutput, [this] {
            while (FProcess.canReadLine())
                Lines << QString::fromUtf8(FProcess.readLine()).trimmed();
        });
        FProcess.start(QStringLiteral(SESSION_PEER),
                       {QString::fromLatin1(role), QString::number(port), name});
    }
    ~Peer()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        Signal(SIGCONT);
        Signal(SIGKILL);
        FProcess.waitForFinished(5000);
    }

    // The first line that starts with prefix, waiting for it a bounded time.
    QString Line(const QString& prefix, int ms = 5000)
    {
        QString found;
        WaitFor(
            [&] {
                for (const QString& line : std::as_const(Lines))
                    if (line.startsWith(prefix))
                        return !(found = line).isEmpty();
                return false;
            },
            ms);
        return found;
    }
    quint32 Id() { return Line(QStringLiteral("OPEN ")).section(' ', 1, 1).toUInt(); }
    void Command(const QByteArray& line) { FProcess.write(line + '\n'); }
    void Signal(int signal) { ::kill(pid_t(FProcess.processId()), signal); }

    QStringList Lines;

private:
    QProcess FProcess;
};

// Time until a condition holds, or -1 when it did not within the bound.
qint64 TimeUntil(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    return WaitFor(condition, ms) ? timer.elapsed() : -1;
}

void Measured(const char* what, qint64 ms)
{
    std::cout << "[ measured ] " << what << ": " << ms << " ms" << std::endl;
    ::testing::Test::RecordProperty(what, int(ms));
}

bool Exchange(Player& a, Player& b)
{
    const QByteArray block = QByteArray::fromHex("0600000001000080");
    const int aHad = a.Received.size(), bHad = b.Received.size();
    a.Play.SendMessage(0, block);
    b.Play.SendMessage(0, block);
    return WaitFor(
               [&] { return a.Received.size() == aHad + 1 && b.Received.size() == bHad + 1; }) &&
           a.Received.last() == qMakePair(b.Id(), block) &&
           b.Received.last() == qMakePair(a.Id(), block);
}

// A host and a joiner in this process and a third player in its own.
class PeerInAProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        port = FreePort();
        host.Host(port, QStringLiteral("Host"));
        joiner.Join(port, QStringLiteral("Joiner"));
        peer = std::make_unique<Peer>("join", port, QStringLiteral("Peer"));
        peerId = peer->Id();
        ASSERT_NE(peerId, 0u) << peer->Lines.join('|').toStdString();
        ASSERT_TRUE(WaitFor([&] { return host.Has(peerId) && joiner.Has(peerId); }));
        // The peer is linked with both.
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

    // Woken again, it finds itself out of the session, quietly.
    peer->Signal(SIGCONT);
    QTest::qWait(500);
    peer->Command("host?");
    EXPECT_EQ(peer->Line(QStringLiteral("HOST ")), QStringLiteral("HOST 0"));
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
        port = FreePort();
        hostProcess = std::make_unique<Peer>("host", port, QStringLiteral("Host"));
        hostId = hostProcess->Id();
        ASSERT_NE(hostId, 0u) << hostProcess->Lines.join('|').toStdString();
        first.Join(port, QStringLiteral("First"));
        second.Join(port, QStringLiteral("Second"));
        ASSERT_TRUE(WaitFor([&] { return first.Play.PlayerCount() == 3; }));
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
    const quint16 port = FreePort();
    Peer hostProcess("host", port, QStringLiteral("Host"));
    ASSERT_NE(hostProcess.Id(), 0u);
    Player alone;
    alone.Join(port, QStringLiteral("Alone"));
    const quint32 hostId = hostProcess.Id();
    hostProcess.Signal(SIGKILL);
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
    const quint16 port = FreePort();
    auto host = std::make_unique<Player>();
    host->Host(port, QStringLiteral("Host"));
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

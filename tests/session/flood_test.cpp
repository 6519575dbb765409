// A member that sends game blocks as fast as TCP takes them: it slows down
// only itself. The host stays in its session, its memory stays bounded, and
// the other players' blocks still come through at once.
#include "RawJoiner.h"
#include "SessionFixture.h"
#include "TDXPlayProtocol.h"

#include <QFile>
#include <QThread>
#include <atomic>

using namespace TDXPlayProtocol;

namespace {

// AddressSanitizer keeps freed memory in quarantine and adds its shadow, so
// resident memory says nothing of ours there; the plain build checks it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool MemoryTells = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool MemoryTells = false;
#else
constexpr bool MemoryTells = true;
#endif
#else
constexpr bool MemoryTells = true;
#endif

// Resident memory of this process, in bytes.
qint64 Resident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
    return 0;
}

// A raw member on a thread of its own: it joins, links up with the other
// members (pinging them, so that they keep it), and floods the host with
// blocks until told to stop. It reads nothing the host sends it.
class Flooder
{
public:
    Flooder(quint16 port, QList<quint32> members, QByteArray block)
    {
        FThread.reset(QThread::create([this, port, members, block] { Run(port, members, block); }));
        FThread->start();
    }
    ~Flooder()
    {
        FStop = true;
        FThread->wait();
    }

    bool Flooding() const { return FSent > 0; }
    qint64 Sent() const { return FSent; }
    void Stop() { FStop = true; }

private:
    void Run(quint16 port, const QList<quint32>& members, const QByteArray& block)
    {
        RawJoiner spy(port);
        std::vector<std::unique_ptr<QTcpSocket>> mesh;
        for (quint32 id : members) {
            mesh.push_back(std::make_unique<QTcpSocket>());
            if (!spy.LinkTo(*mesh.back(), id))
                return;
        }
        QElapsedTimer pinged;
        pinged.start();
        quint64 seq = 0;
        while (!FStop) {
            QByteArray batch;
            for (int i = 0; i < 256; ++i)
                batch += TDXPlayWire::Submit({++seq, block});
            spy.host.write(batch);
            FSent += 256;
            // As fast as TCP takes it, and no faster: the flood waits in the
            // network, not in this thread's memory.
            while (!FStop && spy.host.bytesToWrite() > (1 << 20))
                spy.host.waitForBytesWritten(20);
            if (spy.host.state() != QAbstractSocket::ConnectedState)
                return;
            if (pinged.elapsed() > PingMs) {
                for (const auto& link : mesh) {
                    link->write(TDXPlayWire::Bare(Frame::Ping));
                    link->flush();
                }
                pinged.restart();
            }
        }
    }

    std::unique_ptr<QThread> FThread;
    std::atomic<bool> FStop{false};
    std::atomic<qint64> FSent{0};
};

struct Flood
{
    const char* what;
    QByteArray block;
};

class AFloodingMember : public ::testing::TestWithParam<Flood>
{
};

} // namespace

TEST_P(AFloodingMember, SlowsDownOnlyItself)
{
    Player host, first, second;
    host.Host(QStringLiteral("Host"));
    const quint16 port = host.Port();
    first.Join(port, QStringLiteral("First"));
    second.Join(port, QStringLiteral("Second"));
    ASSERT_TRUE(MeshUp({&host, &first, &second}, 3));
    const qint64 before = Resident();

    Flooder flooder(port, {first.Id(), second.Id()}, GetParam().block);
    ASSERT_TRUE(WaitFor([&] { return flooder.Flooding() && host.Play.PlayerCount() == 4; }));
    // Long enough for a late session thread to take itself for a frozen one.
    for (int round = 0; round < 8; ++round) {
        EXPECT_TRUE(Exchange(first, second)) << round;
        EXPECT_TRUE(Exchange(host, first)) << round;
        QTest::qWait(SilenceMs / 4);
    }
    EXPECT_TRUE(host.Play.Opened());
    EXPECT_EQ(first.Play.PlayerCount(), host.Play.PlayerCount());
    if (MemoryTells) {
        EXPECT_LT(Resident() - before, 20 << 20) << flooder.Sent() << " blocks sent";
    }
    // What reached the game is what a game can take, not what was sent.
    EXPECT_LT(host.Received.size(), flooder.Sent() / 4);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, AFloodingMember,
    ::testing::Values(Flood{"Short", QByteArray::fromHex("0300000007000000")},
                      Flood{"Deals", [] {
                                QByteArray deal(148, '\0');
                                deal[3] = 1; // a deal, whatever its cards
                                return deal;
                            }()}),
    [](const auto& info) { return std::string(info.param.what); });

// A link whose connection stalls goes on over a fresh one: nobody dropped,
// every block once and in order. A player whose every connection stalls is
// dropped after the keep-alive time, once. The stalls are made by a relay
// between a joiner and its host that stops carrying one way or both.
#include "ModalCloser.h"
#include "RawJoiner.h"
#include "SessionFixture.h"
#include "StallingProxy.h"
#include "TDXPlayProtocol.h"

#include <QtEndian>

using namespace TDXPlayProtocol;

namespace {

QByteArray Numbered(quint32 n)
{
    QByteArray block(8, '\0');
    qToLittleEndian<quint32>(2, block.data());
    qToLittleEndian<quint32>(n, block.data() + 4);
    return block;
}

// What one player received from another: the numbers of its blocks, in the
// order they came.
QList<quint32> NumbersFrom(const Player& at, quint32 from)
{
    QList<quint32> numbers;
    for (const auto& [sender, data] : at.Received)
        if (sender == from)
            numbers << qFromLittleEndian<quint32>(data.constData() + 4);
    return numbers;
}

QList<quint32> Range(quint32 first, quint32 last)
{
    QList<quint32> numbers;
    for (quint32 n = first; n <= last; ++n)
        numbers << n;
    return numbers;
}

qsizetype Deletions(const Player& p)
{
    return std::count_if(p.Events.begin(), p.Events.end(),
                         [](const QString& e) { return e.startsWith("del "); });
}

// A host, and a joiner that reaches it through the relay only.
class StalledPath : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.Host(QStringLiteral("Host"));
        ASSERT_NE(host.Port(), 0);
        proxy = std::make_unique<StallingProxy>(host.Port());
        ASSERT_NE(proxy->Port(), 0);
        joiner.Join(proxy->Port(), QStringLiteral("Joiner"));
        ASSERT_TRUE(MeshUp({&host, &joiner}, 2));
    }

    Player host;
    Player joiner;
    std::unique_ptr<StallingProxy> proxy;
};

// The same, the relay stalling one way or both.
class StalledLink : public StalledPath, public ::testing::WithParamInterface<StallingProxy::Way>
{
protected:
    // Each sends `count` numbered blocks, spread over a stretch as long as
    // the keep-alive time, so that some go before the stall is noticed and
    // some while a fresh connection is under way.
    void SendThroughTheStall(quint32 from, quint32 count)
    {
        for (quint32 n = from; n < from + count; ++n) {
            host.Play.SendMessage(0, Numbered(n));
            joiner.Play.SendMessage(0, Numbered(n));
            QTest::qWait(int(SilenceMs / count));
        }
    }

    bool AllCame(quint32 last)
    {
        return WaitFor([&] {
            return NumbersFrom(host, joiner.Id()).size() == int(last) &&
                   NumbersFrom(joiner, host.Id()).size() == int(last);
        });
    }
};

} // namespace

TEST_P(StalledLink, GoesOnOverAFreshConnectionAndLosesNothing)
{
    proxy->StallAll(GetParam());
    SendThroughTheStall(1, 40);
    ASSERT_TRUE(AllCame(40)) << NumbersFrom(host, joiner.Id()).size() << " and "
                             << NumbersFrom(joiner, host.Id()).size() << " came";
    // Past the keep-alive time since the stall began: the old connection
    // never carried anything again.
    QTest::qWait(SilenceMs / 2);
    EXPECT_EQ(NumbersFrom(host, joiner.Id()), Range(1, 40));
    EXPECT_EQ(NumbersFrom(joiner, host.Id()), Range(1, 40));
    EXPECT_EQ(Deletions(host), 0);
    EXPECT_EQ(Deletions(joiner), 0);
    EXPECT_GE(proxy->Connections(), 2);
}

// The fresh connection stalls in its turn, and the next one goes on from
// where that one stood.
TEST_P(StalledLink, GoesOnOverOneFreshConnectionAfterAnother)
{
    for (quint32 round = 0; round < 4; ++round) {
        proxy->StallAll(GetParam());
        SendThroughTheStall(20 * round + 1, 20);
        ASSERT_TRUE(AllCame(20 * round + 20)) << "round " << round;
    }
    EXPECT_EQ(NumbersFrom(host, joiner.Id()), Range(1, 80));
    EXPECT_EQ(NumbersFrom(joiner, host.Id()), Range(1, 80));
    EXPECT_EQ(Deletions(host), 0);
    EXPECT_EQ(Deletions(joiner), 0);
    EXPECT_TRUE(joiner.Play.Opened());
}

INSTANTIATE_TEST_SUITE_P(Ways, StalledLink,
                         ::testing::Values(StallingProxy::BothWays, StallingProxy::ToTarget,
                                           StallingProxy::FromTarget),
                         [](const auto& info) {
                             switch (info.param) {
                             case StallingProxy::ToTarget:
                                 return std::string("ToTheHost");
                             case StallingProxy::FromTarget:
                                 return std::string("FromTheHost");
                             default:
                                 return std::string("BothWays");
                             }
                         });

// Fresh connections that stall as well are no way round: past the keep-alive
// time the host drops the joiner, once, and the joiner, cut off from the
// earliest joined, knows its session is lost.
TEST_F(StalledPath, DropsThePlayerOnceAfterTheKeepAliveTime)
{
    ModalCloser boxes;
    const quint32 id = joiner.Id();
    proxy->StallAll(StallingProxy::BothWays);
    proxy->StallNew(true);
    ASSERT_TRUE(WaitFor([&] { return !joiner.Play.Opened(); }, 3 * SilenceMs));
    ASSERT_TRUE(WaitFor([&] { return host.Events.contains(host.Del(id)); }));
    EXPECT_GE(proxy->Connections(), 2);
    EXPECT_EQ(host.Events.count(host.Del(id)), 1);
    EXPECT_TRUE(host.Play.Opened());
    EXPECT_EQ(boxes.Errors, QStringList{QStringLiteral("Session pelmio has been lost.")});
}

// The answering end's side of a fresh connection, against a dialling end
// that is only a socket.
namespace {

class RawDialler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.Host(QStringLiteral("Host"));
        old.connectToHost(QHostAddress::LocalHost, host.Port());
        ASSERT_TRUE(old.waitForConnected(3000));
        old.write(TDXPlayWire::LinkOpen(Key) +
                  TDXPlayWire::Hello({Version, {}, "pelmio", "Raw", 9}));
        ASSERT_TRUE(WaitFor([&] { return host.Play.PlayerCount() == 2; }));
        // The welcome and the entries of two blocks of the host's.
        host.Play.SendMessage(0, Numbered(1));
        host.Play.SendMessage(0, Numbered(2));
        for (int counted = 0; counted < 3;) {
            const auto frame = ReadFrame(old, oldInput);
            ASSERT_TRUE(frame);
            counted += LinkOwn(frame->first) ? 0 : 1;
        }
    }

    // The host's answer on a fresh connection that says this Resume; none
    // when it closes it instead.
    std::optional<TDXPlayResumed> Resume(quint64 taken)
    {
        fresh.connectToHost(QHostAddress::LocalHost, host.Port());
        if (!fresh.waitForConnected(3000))
            return std::nullopt;
        fresh.write(TDXPlayWire::Resume({Key, 1, taken}));
        // Closed at once when refused.
        WaitFor([&] {
            return fresh.bytesAvailable() > 0 || fresh.state() == QAbstractSocket::UnconnectedState;
        });
        QByteArray input;
        const auto frame = fresh.state() == QAbstractSocket::ConnectedState
                               ? ReadFrame(fresh, input)
                               : std::nullopt;
        if (!frame || frame->first != quint8(Frame::Resumed))
            return std::nullopt;
        return TDXPlayWire::ReadResumed(frame->second);
    }

    const QByteArray Key = QByteArray(TokenSize, 'r');
    Player host;
    QTcpSocket old;
    QByteArray oldInput;
    QTcpSocket fresh;
};

} // namespace

// The dialling end confirmed three frames on the old connection after its
// try had said one: the host no longer keeps the two between, and says the
// fresh connection starts after the third.
TEST_F(RawDialler, AFreshConnectionStartsAfterWhatWasConfirmedSinceTheTry)
{
    old.write(TDXPlayWire::LinkAck({3, false}) + TDXPlayWire::Bare(Frame::Ping));
    // The host's count of our frames rises to two once it has read the
    // Ping, and so past the LinkAck before it.
    ASSERT_TRUE(WaitFor([&] {
        const auto frame = ReadFrame(old, oldInput);
        const auto ack = frame && frame->first == quint8(Frame::LinkAck)
                             ? TDXPlayWire::ReadLinkAck(frame->second)
                             : std::nullopt;
        return ack && ack->Taken == 2;
    }));
    const auto resumed = Resume(1);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->Taken, 2u);
    EXPECT_EQ(resumed->From, 3u);
    EXPECT_EQ(host.Play.PlayerCount(), 2);
}

// A count of more frames than the host ever sent is no count it can serve:
// the fresh connection is closed, the link stays as it was.
TEST_F(RawDialler, ACountBeyondWhatWasSentIsRefusedAndTheLinkStays)
{
    EXPECT_FALSE(Resume(1000));
    EXPECT_EQ(fresh.state(), QAbstractSocket::UnconnectedState);
    old.write(TDXPlayWire::Bare(Frame::Ping));
    EXPECT_TRUE(WaitFor([&] {
        const auto frame = ReadFrame(old, oldInput);
        return frame && frame->first == quint8(Frame::LinkAck);
    }));
    EXPECT_EQ(host.Play.PlayerCount(), 2);
}

// Deaths, freezes and departures that come close together: whatever the
// order in which the players see them, the session must not split into two,
// and nobody who is still there may be thrown out.
#include "ModalCloser.h"
#include "SessionPeer.h"
#include "TDXPlayProtocol.h"

namespace {

using TDXPlayProtocol::HeardRecentlyMs;
using TDXPlayProtocol::SilenceMs;

const QByteArray Block = QByteArray::fromHex("0500000009000000");

// A peer process that is still in the session: its block reaches both.
bool StillIn(Peer& peer, quint32 peerId, Player& a, Player& b)
{
    peer.Command("send " + Block.toHex());
    const auto fromPeer = qMakePair(peerId, Block);
    return WaitFor([&] { return a.Received.contains(fromPeer) && b.Received.contains(fromPeer); });
}

} // namespace

// Another player dies and the host stops right after: the members that saw
// the death send their reports to the next host as soon as they migrate,
// perhaps before the next host has noticed the old one is gone.
class ADeathThenAStoppedHost : public ::testing::TestWithParam<int>
{
};

TEST_P(ADeathThenAStoppedHost, LeavesTheOthersTogetherUnderTheEarliestJoined)
{
    const auto a = Peer::Host(QStringLiteral("A"));
    const quint32 aId = a->Id();
    ASSERT_NE(aId, 0u) << a->Lines.join('|').toStdString();
    const quint16 port = a->Port();
    Player b;
    b.Join(port, QStringLiteral("B"));
    Player c;
    c.Join(port, QStringLiteral("C"));
    const auto d = Peer::Join(port, QStringLiteral("D"));
    const quint32 dId = d->Id();
    ASSERT_NE(dId, 0u) << d->Lines.join('|').toStdString();
    // Every link up, D's to B and C too: its death is then seen at once.
    ASSERT_TRUE(MeshUp({&b, &c}, 4));
    // Where in their ping intervals the links are when it happens.
    QTest::qWait(GetParam());
    d->Signal(SIGKILL);
    a->Signal(SIGSTOP);
    ASSERT_TRUE(WaitFor([&] { return !b.Has(aId) && !b.Has(dId) && !c.Has(aId) && !c.Has(dId); },
                        SilenceMs + 2000))
        << "B " << b.Play.Opened() << b.Play.IsHost() << " " << b.Ids().size() << b.Has(aId)
        << b.Has(dId) << " C " << c.Play.Opened() << c.Play.IsHost() << " " << c.Ids().size()
        << c.Has(aId) << c.Has(dId) << " " << b.Events.join(',').toStdString() << " | "
        << c.Events.join(',').toStdString() << " a " << aId << " d " << dId;
    // A wrong verdict would come within this.
    QTest::qWait(HeardRecentlyMs + 500);
    EXPECT_TRUE(b.Play.IsHost());
    EXPECT_FALSE(c.Play.IsHost());
    EXPECT_EQ(b.Ids(), QList<quint32>({b.Id(), c.Id()}));
    EXPECT_EQ(c.Ids(), QList<quint32>({c.Id(), b.Id()}));
    EXPECT_TRUE(Exchange(b, c));
}

INSTANTIATE_TEST_SUITE_P(Phases, ADeathThenAStoppedHost, ::testing::Values(300, 420, 540, 660));

// A player stopped for a little less than the keep-alive time: the others
// may or may not have dropped it, but on waking it must agree with them, and
// never go on as a host of its own.
struct Freeze
{
    bool host; // the host is the one stopped, else a member
    int ms;
};

class AFrozenPlayer : public ::testing::TestWithParam<Freeze>
{
};

TEST_P(AFrozenPlayer, WakesUpInTheSessionOrOutOfItButNeverAHostOfItsOwn)
{
    Player first;
    std::unique_ptr<Peer> frozen;
    quint16 port = 0;
    if (GetParam().host) {
        frozen = Peer::Host(QStringLiteral("Frozen"));
        ASSERT_NE(frozen->Id(), 0u) << frozen->Lines.join('|').toStdString();
        port = frozen->Port();
        first.Join(port, QStringLiteral("First"));
    } else {
        first.Host(QStringLiteral("First"));
        port = first.Port();
    }
    Player second;
    second.Join(port, QStringLiteral("Second"));
    if (!frozen)
        frozen = Peer::Join(port, QStringLiteral("Frozen"));
    const quint32 frozenId = frozen->Id();
    ASSERT_NE(frozenId, 0u) << frozen->Lines.join('|').toStdString();
    ASSERT_TRUE(MeshUp({&first, &second}, 3));
    ASSERT_TRUE(StillIn(*frozen, frozenId, first, second));

    // Its block has just gone out; stopping it a little later leaves its
    // last frame that much older when it stops, as a ping would.
    QTest::qWait(490);
    frozen->Signal(SIGSTOP);
    QTest::qWait(GetParam().ms);
    frozen->Signal(SIGCONT);
    QTest::qWait(SilenceMs);

    ASSERT_EQ(first.Has(frozenId), second.Has(frozenId));
    frozen->Command("host?");
    const QString flag = frozen->Line(QStringLiteral("HOST "));
    // Only a player out of the session is told so, and once.
    const QStringList boxes = frozen->Lines.filter(QStringLiteral("BOX "));
    if (first.Has(frozenId)) {
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
        EXPECT_EQ(flag, GetParam().host ? QStringLiteral("HOST 1") : QStringLiteral("HOST 0"));
        first.Received.clear();
        second.Received.clear();
        EXPECT_TRUE(StillIn(*frozen, frozenId, first, second));
    } else {
        EXPECT_EQ(flag, QStringLiteral("HOST 0")) << frozen->Lines.join('|').toStdString();
        EXPECT_EQ(boxes, QStringList{QStringLiteral("BOX Session pelmio has been lost.")});
        EXPECT_TRUE(first.Play.IsHost());
        EXPECT_EQ(first.Ids(), QList<quint32>({first.Id(), second.Id()}));
    }
    EXPECT_TRUE(Exchange(first, second));
}

INSTANTIATE_TEST_SUITE_P(Lengths, AFrozenPlayer,
                         ::testing::Values(Freeze{false, 2500}, Freeze{false, 2700},
                                           Freeze{false, 2800}, Freeze{false, 2900},
                                           Freeze{true, 2500}, Freeze{true, 2800}),
                         [](const auto& info) {
                             return (info.param.host ? std::string("Host")
                                                     : std::string("Member")) +
                                    std::to_string(info.param.ms);
                         });

// A player leaves or dies while another reports it lost, perhaps before the
// host's own socket shows its end: the quick reporter stays, even though it
// joined after the one that went.
enum class Exit
{
    Leave,
    Kill,
};

class APlayerGoes : public ::testing::TestWithParam<std::tuple<Exit, int>>
{
};

TEST_P(APlayerGoes, AndTheOneWhoReportedItStays)
{
    Player host;
    host.Host(QStringLiteral("Host"));
    const quint16 port = host.Port();
    auto inProcess = std::make_unique<Player>();
    std::unique_ptr<Peer> process;
    quint32 goneId = 0;
    if (std::get<0>(GetParam()) == Exit::Leave) {
        inProcess->Join(port, QStringLiteral("Gone"));
        goneId = inProcess->Id();
    } else {
        process = Peer::Join(port, QStringLiteral("Gone"));
        goneId = process->Id();
    }
    ASSERT_NE(goneId, 0u);
    ASSERT_TRUE(WaitFor([&] { return host.Has(goneId); }));
    Player reporter;
    reporter.Join(port, QStringLiteral("Reporter"));
    // The reporter sees the end over a link of its own, not one on its way.
    ASSERT_TRUE(MeshUp({&host, &reporter}, 3));
    QTest::qWait(100 * std::get<1>(GetParam()));

    if (process)
        process->Signal(SIGKILL);
    else
        inProcess->Play.Close();
    ASSERT_TRUE(WaitFor([&] { return !host.Has(goneId) && !reporter.Has(goneId); }));
    QTest::qWait(HeardRecentlyMs + 500);
    EXPECT_EQ(host.Ids(), QList<quint32>({host.Id(), reporter.Id()}));
    EXPECT_EQ(reporter.Ids(), QList<quint32>({reporter.Id(), host.Id()}));
    EXPECT_TRUE(Exchange(host, reporter));
}

INSTANTIATE_TEST_SUITE_P(Ways, APlayerGoes,
                         ::testing::Combine(::testing::Values(Exit::Leave, Exit::Kill),
                                            ::testing::Range(0, 4)),
                         [](const auto& info) {
                             return (std::get<0>(info.param) == Exit::Leave ? std::string("Leave")
                                                                            : std::string("Kill")) +
                                    std::to_string(std::get<1>(info.param));
                         });

// When players fall silent, only a side that holds the majority of those not
// known to have left goes on: the other side may be going on as well, and a
// session must never split in two.
namespace {

const QStringList LostBox{QStringLiteral("Session pelmio has been lost.")};

} // namespace

// Exactly half, without the earliest joined: the host may still be going on
// with others, so the player left does not go on as a host of its own.
TEST(SessionMajority, TheLaterOfTwoDoesNotGoOnAloneWhenTheHostFallsSilent)
{
    ModalCloser boxes;
    const auto host = Peer::Host(QStringLiteral("Host"));
    ASSERT_NE(host->Id(), 0u) << host->Lines.join('|').toStdString();
    Player later;
    later.Join(host->Port(), QStringLiteral("Later"));
    ASSERT_TRUE(MeshUp({&later}, 2));
    host->Signal(SIGSTOP);
    ASSERT_TRUE(WaitFor([&] { return !later.Play.Opened(); }, 2 * SilenceMs));
    EXPECT_FALSE(later.Play.IsHost());
    EXPECT_EQ(boxes.Errors, LostBox);
}

// A host that hears none of its players gives the session up instead of
// dropping them all and going on alone.
TEST(SessionMajority, AHostThatHearsNoneOfItsPlayersGivesTheSessionUp)
{
    ModalCloser boxes;
    Player host;
    host.Host(QStringLiteral("Host"));
    const auto b = Peer::Join(host.Port(), QStringLiteral("B"));
    const auto c = Peer::Join(host.Port(), QStringLiteral("C"));
    ASSERT_NE(b->Id(), 0u);
    ASSERT_NE(c->Id(), 0u);
    ASSERT_TRUE(MeshUp({&host}, 3));
    b->Signal(SIGSTOP);
    c->Signal(SIGSTOP);
    ASSERT_TRUE(WaitFor([&] { return !host.Play.Opened(); }, 2 * SilenceMs));
    EXPECT_FALSE(host.Events.contains(host.Del(b->Id())));
    EXPECT_FALSE(host.Events.contains(host.Del(c->Id())));
    EXPECT_EQ(boxes.Errors, LostBox);
}

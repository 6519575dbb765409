// Game windows in other processes that die, freeze or leave mid-round.
#include "NetFixture.h"
#include "PeerProcess.h"

#include <QCoreApplication>
#include <csignal>

namespace {

// A game_peer process.
class GamePeer : public PeerProcess
{
public:
    explicit GamePeer(const QStringList& arguments)
        : PeerProcess(QCoreApplication::applicationDirPath() + QStringLiteral("/game_peer"),
                      arguments)
    {
    }

    // Whether the peer printed this line, waiting for it a bounded time.
    bool Said(const QString& line) { return Line(line, 10000) == line; }
    // The session's port once the peer is in; 0 when it did not get in.
    quint16 Opened() { return Line(QStringLiteral("open "), 10000).section(' ', 1).toUShort(); }
};

} // namespace

using PeerProcessTest = NetFixture;

TEST_F(PeerProcessTest, TheHostProcessKilledMidRoundLeavesOneNewHostWhoDealsOn)
{
    GamePeer peer({QStringLiteral("Peer"), QStringLiteral("host"), QStringLiteral("3")});
    port = peer.Opened();
    ASSERT_NE(port, 0);
    Machine& first = Connect(QStringLiteral("Bruno"), false);
    Machine& second = Connect(QStringLiteral("Cilda"), false);
    ASSERT_TRUE(peer.Said("dealt"));
    QTRY_VERIFY_WITH_TIMEOUT(AllAgree() && second->Cards().Count() == 36, 5000);
    ASSERT_EQ(TurnHolder(), nullptr) << "the peer host has the first turn";
    // Killed before the two joiners are linked, the host would leave them
    // to find each other without it.
    QTRY_VERIFY_WITH_TIMEOUT(MeshUp(3), 5000);

    peer.Signal(SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(first->PlayerCount() == 2 && second->PlayerCount() == 2, 10000);
    EXPECT_NE(first.form->DXPlay->IsHost(), second.form->DXPlay->IsHost())
        << "exactly one new host";
    QTRY_VERIFY_WITH_TIMEOUT(TurnHolder() != nullptr && AllAgree(), 5000);

    // The round goes on to its end and the next one is dealt.
    Machine* player = TurnHolder();
    for (int pair = 0; pair < 18; ++pair) {
        auto [a, b] = TwoCards(*player, true);
        ASSERT_NE(a, 0);
        (*player)->OpenCard(a);
        (*player)->OpenCard(b);
        (*player)->EndPause();
    }
    QTRY_VERIFY_WITH_TIMEOUT((*player)->HasClosedCards() && AllAgree(), 5000);
    EXPECT_EQ((*player)->Field(LocalId(*player), "ALL"), 18);
    EXPECT_TRUE(boxes.Errors.isEmpty()) << boxes.Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(PeerProcessTest, TwoProcessesPlayARoundAndTheNextIsDealt)
{
    GamePeer peer({QStringLiteral("Peer"), QStringLiteral("host"), QStringLiteral("2"),
                   QStringLiteral("play")});
    port = peer.Opened();
    ASSERT_NE(port, 0);
    Machine& joiner = Connect(QStringLiteral("Bruno"), false);
    ASSERT_TRUE(peer.Said("dealt"));
    // The host has the first turn and takes every pair; its last one ends
    // the round, it deals again and the turn comes here.
    QTRY_VERIFY_WITH_TIMEOUT(joiner->MyTurn(), 10000);
    const qint32 peerId = Rows(joiner).first();
    EXPECT_EQ(joiner->Field(peerId, "ALL"), 18);
    EXPECT_EQ(joiner->Field(LocalId(joiner), "ALL"), 0);
    for (int n = 1; n <= 36; ++n)
        EXPECT_EQ(joiner->GetCardState(n), csFaceDown);

    // A miss here hands the turn back over the network.
    auto [a, b] = TwoCards(joiner, false);
    ClickCard(joiner, a);
    ClickCard(joiner, b);
    joiner->EndPause();
    QTRY_VERIFY_WITH_TIMEOUT(joiner->Field(peerId, "POINT") > 0, 10000);
    EXPECT_FALSE(joiner->MyTurn());
    EXPECT_TRUE(boxes.Errors.isEmpty()) << boxes.Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(PeerProcessTest, AFrozenPlayerIsDroppedAndTheOthersSeeItLeave)
{
    Machine& host = Connect(QStringLiteral("Anna"), true);
    GamePeer peer({QStringLiteral("Peer"), QStringLiteral("join"), QString::number(port)});
    ASSERT_EQ(peer.Opened(), port);
    Machine& other = Connect(QStringLiteral("Cilda"), false);
    QTRY_COMPARE_WITH_TIMEOUT(host->PlayerCount(), 3, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(MeshUp(3), 5000);

    peer.Signal(SIGSTOP);
    QTRY_VERIFY_WITH_TIMEOUT(host->PlayerCount() == 2 && other->PlayerCount() == 2, 15000);
    EXPECT_TRUE(host.form->DXPlay->IsHost());

    // Woken again, its window tells the player the session is gone, once.
    peer.Signal(SIGCONT);
    EXPECT_TRUE(peer.Said(QStringLiteral("box Session pelmio has been lost.")))
        << peer.Lines.join('|').toStdString();
    QTest::qWait(1000);
    EXPECT_EQ(peer.Lines.filter(QStringLiteral("box ")).size(), 1);
}

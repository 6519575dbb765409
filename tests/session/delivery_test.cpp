// The session send: exactly once, unchanged, in order, never back to the
// sender; and how notifications reach the GUI thread.
#include "ModalCloser.h"
#include "SessionFixture.h"
#include "TDXPlayProtocol.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtEndian>

namespace {

// A deal as the game builds it: type 1, then 36 card values.
QByteArray Deal()
{
    // 148 bytes are one 32-bit type and 36 values of four bytes each: 4 + 36 * 4.
    QByteArray block(148, '\0');
    qToLittleEndian<qint32>(1, block.data());
    // The values run 1 to 18 twice: n = 18 stores 18, n = 19 stores 1 at offset 76, and n = 36
    // stores 18 at offset 144, filling the last four bytes.
    for (int n = 1; n <= 36; ++n)
        qToLittleEndian<qint32>((n - 1) % 18 + 1, block.data() + 4 + 4 * (n - 1));
    return block;
}

// gmOpenCard for card 12.
const QByteArray OpenCard12 = QByteArray::fromHex("030000000c000000");

// A block of eight bytes told apart by its number, so that order and loss can be read from the
// contents: Numbered(5) is 02 00 00 00 05 00 00 00.
QByteArray Numbered(quint32 n)
{
    QByteArray block(8, '\0');
    qToLittleEndian<quint32>(2, block.data());
    qToLittleEndian<quint32>(n, block.data() + 4);
    return block;
}

// Lets whatever is still under way arrive, so that a duplicate would show.
void Settle()
{
    // qWait keeps the event loop running; a plain sleep would hold back whatever this thread still
    // has to deliver.
    QTest::qWait(300);
}

} // namespace

TEST_F(ThreePlayers, BlocksArriveOnceUnchangedInOrderAndNeverAtTheSender)
{
    const QByteArray deal = Deal();
    ASSERT_EQ(deal.size(), 148);
    first.Play.SendMessage(0, deal);
    first.Play.SendMessage(0, OpenCard12);
    host.Play.SendMessage(0, Numbered(0x80000001u));
    // Each player waits for what the other two sent: the host for First's two, Second for all
    // three. The wait ends as soon as the counts match, so a surplus block can only show up after
    // Settle.
    ASSERT_TRUE(WaitFor([&] { return host.Received.size() == 2 && second.Received.size() == 3; }));
    ASSERT_TRUE(WaitFor([&] { return first.Received.size() == 1; }));
    Settle();

    using Block = QPair<quint32, QByteArray>;
    // Comparing whole lists also rules out extras: a block echoed to its sender would make that
    // sender's list longer.
    EXPECT_EQ(host.Received, QList<Block>({{first.Id(), deal}, {first.Id(), OpenCard12}}));
    EXPECT_EQ(first.Received, QList<Block>({{host.Id(), Numbered(0x80000001u)}}));
    // The host's block may come before, between or after the two of First;
    // First's two come in the order they were sent.
    ASSERT_EQ(second.Received.size(), 3);
    QList<Block> fromFirst;
    for (const Block& b : second.Received)
        if (b.first == first.Id())
            fromFirst << b;
    EXPECT_EQ(fromFirst, QList<Block>({{first.Id(), deal}, {first.Id(), OpenCard12}}));
    EXPECT_TRUE(second.Received.contains(Block{host.Id(), Numbered(0x80000001u)}));
}

TEST_F(ThreePlayers, ManyBlocksKeepTheirSendersOrder)
{
    // The two number ranges, 0 to 199 and 1000 to 1199, don't overlap, so a block credited to the
    // wrong sender fails the comparison too.
    constexpr quint32 count = 200;
    for (quint32 n = 0; n < count; ++n) {
        second.Play.SendMessage(0, Numbered(n));
        first.Play.SendMessage(0, Numbered(n + 1000));
    }
    ASSERT_TRUE(WaitFor([&] {
        return host.Received.size() == 2 * int(count) && first.Received.size() == int(count) &&
               second.Received.size() == int(count);
    }));
    quint32 nextFromSecond = 0, nextFromFirst = 1000;
    for (const auto& [from, data] : host.Received) {
        // The reference picks the counter of the block's sender. The two streams may interleave
        // freely at the host, but within each one the numbers must rise by one without a gap.
        quint32& next = from == second.Id() ? nextFromSecond : nextFromFirst;
        EXPECT_EQ(data, Numbered(next++));
    }
    // First and Second each hear from one sender here, so the index is the number; the wait above
    // has made sure that both lists are long enough.
    for (quint32 n = 0; n < count; ++n) {
        EXPECT_EQ(first.Received[n].second, Numbered(n));
        EXPECT_EQ(second.Received[n].second, Numbered(n + 1000));
    }
}

TEST_F(ThreePlayers, ANewPlayerCanSendAtOnceAndReachesEveryone)
{
    Player late;
    late.Join(port, QStringLiteral("Late"));
    // Sent straight after Join, with no wait for the others to have noticed the new player.
    late.Play.SendMessage(0, OpenCard12);
    for (Player* p : {&host, &first, &second})
        ASSERT_TRUE(WaitFor([&] { return p->Received.size() == 1; })) << p->Id();
    for (Player* p : {&host, &first, &second})
        EXPECT_EQ(p->Received.front(), qMakePair(late.Id(), OpenCard12));
    // And the others reach it.
    host.Play.SendMessage(0, Numbered(5));
    second.Play.SendMessage(0, Numbered(6));
    ASSERT_TRUE(WaitFor([&] { return late.Received.size() == 2; }));
}

TEST(SessionSend, NothingHappensWithoutASession)
{
    Player p;
    EXPECT_TRUE(ErrorOf([&] { p.Play.SendMessage(0, OpenCard12); }).isEmpty());
    // Two bytes are fewer than the four that pass in the test below, yet no error is expected:
    // without a session the block's size doesn't matter.
    EXPECT_TRUE(ErrorOf([&] { p.Play.SendMessage(0, QByteArray("ab")); }).isEmpty());
}

TEST(SessionSend, IllegalBlocksAreRefusedInASession)
{
    Player p;
    p.Host(QStringLiteral("Anna"));
    // Both edges of the allowed size: empty, three bytes and one byte over MaxBlock are refused,
    // while four bytes pass below.
    for (const QByteArray& block :
         {QByteArray(), QByteArray(3, 'x'), QByteArray(TDXPlayProtocol::MaxBlock + 1, 'x')})
        EXPECT_EQ(ErrorOf([&] { p.Play.SendMessage(0, block); }),
                  QStringLiteral("The message form is illegal"))
            << block.size();
    EXPECT_TRUE(ErrorOf([&] { p.Play.SendMessage(0, QByteArray(4, 'x')); }).isEmpty());
}

TEST_F(ThreePlayers, AnErrorInAHandlerIsShownAndTheRestComeLaterInOrder)
{
    ModalCloser boxes;
    QList<QByteArray> handled;
    QObject::connect(&host.Play, &TDXPlay::OnMessage, &host.Play,
                     [&](QObject*, TDXPlayPlayer*, const QByteArray& data) {
                         // Recorded before the throw, so the block whose handler fails counts
                         // among the four.
                         handled << data;
                         if (data == Numbered(2))
                             throw Exception(QStringLiteral("Wave 'open' not found"));
                     });
    for (quint32 n = 1; n <= 4; ++n)
        first.Play.SendMessage(0, Numbered(n));
    ASSERT_TRUE(WaitFor([&] { return handled.size() == 4; }));
    EXPECT_EQ(handled, QList<QByteArray>({Numbered(1), Numbered(2), Numbered(3), Numbered(4)}));
    // One error for one throw, and the text shown ends in a full stop that the exception's own
    // text lacks.
    EXPECT_EQ(boxes.Errors, QStringList({QStringLiteral("Wave 'open' not found.")}));
}

TEST_F(ThreePlayers, NotificationsArriveWhileAMessageBoxIsOpen)
{
    int inBox = 0;
    bool boxOpen = false;
    // Adds one only while boxOpen is true, so blocks handled before or after the box don't count.
    QObject::connect(&host.Play, &TDXPlay::OnMessage, &host.Play,
                     [&](QObject*, TDXPlayPlayer*, const QByteArray&) { inBox += boxOpen; });
    // MessageBox blocks this function, so the sends are queued first and run from the event loop
    // that the box keeps going.
    QTimer::singleShot(0, [&] {
        for (quint32 n = 0; n < 3; ++n)
            first.Play.SendMessage(0, Numbered(n));
    });
    // Closes the box once everything has arrived, or after a bound.
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Without the 5000 ms bound, blocks that never arrive would leave the box open and the
        // test hanging; with it, the count below fails instead.
        if (inBox == 3 || waited.elapsed() > 5000)
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
    });
    poll.start(20);
    boxOpen = true;
    Application()->MessageBox(QStringLiteral("Ierakstiet spēlētāja vārdu"));
    boxOpen = false;
    EXPECT_EQ(inBox, 3);
}

TEST_F(ThreePlayers, AHandlerThatRunsANestedLoopIsNotEnteredAgain)
{
    int depth = 0, deepest = 0, handled = 0;
    QObject::connect(&host.Play, &TDXPlay::OnMessage, &host.Play,
                     [&](QObject*, TDXPlayPlayer*, const QByteArray&) {
                         // The nested loop gives waiting blocks 50 ms to get in. If one entered
                         // the handler then, depth would reach 2 and deepest would keep it.
                         deepest = std::max(deepest, ++depth);
                         QEventLoop nested;
                         QTimer::singleShot(50, &nested, &QEventLoop::quit);
                         nested.exec();
                         --depth;
                         // Counted after the nested loop has ended, so five means that no handler
                         // call is still using these locals.
                         ++handled;
                     });
    for (quint32 n = 0; n < 5; ++n)
        first.Play.SendMessage(0, Numbered(n));
    ASSERT_TRUE(WaitFor([&] { return handled == 5; }));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(host.Received.size(), 5);
}

TEST_F(ThreePlayers, ALeavingPlayerIsSeenBeforeItsEntryGoes)
{
    // Taken while the player is still in the session, for the checks made after it has closed.
    const quint32 leaving = second.Id();
    QString nameSeen;
    int countSeen = 0;
    QObject::connect(&host.Play, &TDXPlay::OnDeletePlayer, &host.Play,
                     [&](QObject*, TDXPlayPlayer* p) {
                         nameSeen = p->Name();
                         // The handler must still find all three players, although the count is 2
                         // once the wait below is over.
                         countSeen = host.Play.PlayerCount();
                     });
    second.Play.Close();
    ASSERT_TRUE(
        WaitFor([&] { return host.Play.PlayerCount() == 2 && first.Play.PlayerCount() == 2; }));
    EXPECT_EQ(nameSeen, QStringLiteral("Second"));
    EXPECT_EQ(countSeen, 3);
    EXPECT_EQ(host.Events.last(), host.Del(leaving));
    EXPECT_EQ(first.Events.last(), first.Del(leaving));
    EXPECT_FALSE(first.Has(leaving));
    EXPECT_TRUE(second.Events.filter(QStringLiteral("del")).isEmpty())
        << "no notification for the local player";
}

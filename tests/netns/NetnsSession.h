#pragma once

#include "Netns.h"
#include "NetnsPeer.h"
#include "TDXPlayProtocol.h"

#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

using Group = std::vector<NetnsPeer*>;

// A session of session_peer processes, each in a network namespace of its
// own (slots 1 to 4, the host in slot 1), and one more namespace for a
// player that joins later. Every player sends numbered blocks, and at the
// end the test compares what each of them was told.
class NetnsSession : public ::testing::Test
{
protected:
    // The session's port. It lies below the range the system picks ports
    // from, so that no player's own listener can hold it when a new host
    // takes it over.
    static constexpr quint16 Port = 24762;
    static constexpr int Slots = 5;
    static constexpr int Newcomer = Slots;
    // Time between two blocks of each player while traffic runs.
    static constexpr int TickMs = 250;
    // A cut past the keep-alive time: 5 s for 4 s.
    static constexpr int LongCutMs = TDXPlayProtocol::SilenceMs + 1000;
    static constexpr const char* LostBox = "BOX Session pelmio has been lost.";

    void SetUp() override
    {
        switch (net.Make(Slots)) {
        case Netns::Outcome::Unavailable:
            GTEST_SKIP() << net.Why().toStdString();
        case Netns::Outcome::Failed:
            FAIL() << net.Why().toStdString();
        case Netns::Outcome::Made:
            break;
        }
    }
    void TearDown() override
    {
        if (HasFailure())
            Dump();
        peers.clear();
        net.Remove();
    }

    static QString NameOf(int slot) { return QString(QChar('A' + slot - 1)); }

    NetnsPeer& Start(int slot, const QStringList& arguments)
    {
        peers.push_back(std::make_unique<NetnsPeer>(net, slot, NameOf(slot), arguments));
        return *peers.back();
    }
    NetnsPeer& Host(int slot)
    {
        return Start(slot, {QStringLiteral("host"), NameOf(slot), QString::number(Port)});
    }
    // A player that joins at the address of the player in slot at.
    NetnsPeer& Join(int slot, int at)
    {
        NetnsPeer& peer = Start(slot, {QStringLiteral("join"), QString::number(Port), NameOf(slot),
                                       Netns::Address(at)});
        for (const auto& p : peers)
            if (!p->sent.isEmpty())
                peer.since[p->slot] = p->sent.size();
        return peer;
    }
    NetnsPeer& Peer(int slot) const
    {
        for (const auto& p : peers)
            if (p->slot == slot)
                return *p;
        throw std::logic_error("no peer in that slot");
    }
    Group All() const
    {
        Group group;
        for (const auto& p : peers)
            group.push_back(p.get());
        return group;
    }
    static Group Without(const Group& group, const NetnsPeer* gone)
    {
        Group rest;
        std::copy_if(group.begin(), group.end(), std::back_inserter(rest),
                     [gone](const NetnsPeer* p) { return p != gone; });
        return rest;
    }

    // The host in slot 1, then players that join one after another in slots
    // 2 to count; once each is linked to every other one, one block from
    // each reaches all.
    void Gather(int count)
    {
        NetnsPeer& host = Host(1);
        ASSERT_TRUE(host.Opening().startsWith("OPEN ")) << host.Opening().toStdString();
        for (int slot = 2; slot <= count; ++slot) {
            NetnsPeer& peer = Join(slot, 1);
            ASSERT_TRUE(peer.Opening().startsWith("OPEN ")) << peer.Opening().toStdString();
        }
        ASSERT_TRUE(MeshUp(All()));
        Round(All());
        ASSERT_TRUE(Delivered(All()));
    }

    // Every one of the group lists exactly the others and has its link to
    // each of them up.
    bool MeshUp(const Group& group, int ms = 15000)
    {
        QElapsedTimer timer;
        timer.start();
        do {
            const bool listed = std::all_of(group.begin(), group.end(), [&](NetnsPeer* p) {
                return p->Others() == Ids(Without(group, p));
            });
            if (listed && std::all_of(group.begin(), group.end(), [](NetnsPeer* p) {
                    return p->Ask("linked?", QStringLiteral("LINKED ")) ==
                           QStringLiteral("LINKED 1");
                }))
                return true;
            QTest::qWait(100);
        } while (timer.elapsed() < ms);
        return false;
    }

    static QSet<quint32> Ids(const Group& group)
    {
        QSet<quint32> ids;
        for (const NetnsPeer* p : group)
            ids.insert(p->Id());
        return ids;
    }

    static void Round(const Group& senders)
    {
        for (NetnsPeer* p : senders)
            p->SendNext();
    }
    // A round every tick for ms.
    static void Traffic(const Group& senders, int ms)
    {
        QElapsedTimer timer;
        timer.start();
        for (int tick = 0; tick * TickMs < ms; ++tick) {
            const qint64 until = qint64(tick) * TickMs - timer.elapsed();
            if (until > 0)
                QTest::qWait(int(until));
            Round(senders);
        }
        const qint64 rest = ms - timer.elapsed();
        if (rest > 0)
            QTest::qWait(int(rest));
    }

    // Cuts the player in slot off for ms, blocks going all the time, and
    // heals it. Up to the heal, no block sent after the cut began may have
    // crossed it either way, whatever the session does: else the cut leaked.
    void CutFor(int slot, int ms)
    {
        NetnsPeer& cut = Peer(slot);
        QMap<int, quint32> last; // the last block each one sent before the cut
        for (const NetnsPeer* p : All())
            last[p->slot] = p->sent.isEmpty() ? 0 : p->sent.back();
        ASSERT_TRUE(net.Cut(slot)) << net.Why().toStdString();
        Traffic(All(), ms);
        for (const NetnsPeer* p : All()) {
            if (p == &cut)
                continue;
            for (quint32 seq : cut.From(p->slot))
                ASSERT_LE(seq, last[p->slot])
                    << "the cut let a block of " << p->name.toStdString() << " through";
            for (quint32 seq : p->From(slot))
                ASSERT_LE(seq, last[slot])
                    << "the cut let a block through to " << p->name.toStdString();
        }
        ASSERT_TRUE(net.Heal(slot)) << net.Why().toStdString();
    }

    // What receiver should have been given of sender's blocks.
    static QList<quint32> Due(const NetnsPeer& sender, const NetnsPeer& receiver)
    {
        return sender.sent.mid(receiver.since.value(sender.slot, 0));
    }
    // Waits until every one of the group has had as many blocks from every
    // other one as it should have (more, when some came twice). It gives up
    // early once the group has come apart: then they never will.
    static bool Delivered(const Group& group, int ms = 20000)
    {
        WaitFor([&] { return Apart(group) || AllGiven(group); }, ms);
        return !Apart(group) && AllGiven(group);
    }
    static bool AllGiven(const Group& group)
    {
        for (const NetnsPeer* r : group)
            for (const NetnsPeer* s : group)
                if (r != s && r->From(s->slot).size() < Due(*s, *r).size())
                    return false;
        return true;
    }
    // One of the group lost the session, or dropped another one of it.
    static bool Apart(const Group& group)
    {
        const QSet<quint32> ids = Ids(group);
        for (const NetnsPeer* p : group) {
            if (!p->Boxes().isEmpty())
                return true;
            for (quint32 id : p->Deleted())
                if (ids.contains(id))
                    return true;
        }
        return false;
    }

    static std::string Text(const QList<quint32>& seqs)
    {
        std::ostringstream text;
        for (quint32 seq : seqs)
            text << seq << ' ';
        return text.str();
    }
    static std::string Text(const QList<Block>& blocks)
    {
        std::ostringstream text;
        for (const Block& b : blocks)
            text << NameOf(b.slot).toStdString() << b.seq << ' ';
        return text.str();
    }

    // Each block of each sender reached each other one of the group once, in
    // the sender's order, and the session named its sender rightly.
    static void ExpectDelivered(const Group& group)
    {
        for (const NetnsPeer* r : group) {
            for (const NetnsPeer* s : group) {
                if (r != s) {
                    EXPECT_EQ(Text(r->From(s->slot)), Text(Due(*s, *r)))
                        << r->name.toStdString() << " from " << s->name.toStdString();
                }
            }
            for (const Received& m : r->Messages()) {
                EXPECT_NE(m.block.slot, 0) << r->name.toStdString() << " got a block nobody sent";
                const auto sender = std::find_if(group.begin(), group.end(), [&](NetnsPeer* p) {
                    return p->slot == m.block.slot;
                });
                if (sender != group.end()) {
                    EXPECT_EQ(m.from, (*sender)->Id()) << r->name.toStdString();
                }
            }
        }
    }

    // The blocks r received, but those of skip.
    static QList<Block> Order(const NetnsPeer& r, const NetnsPeer& skip)
    {
        QList<Block> blocks;
        for (const Received& m : r.Messages())
            if (m.block.slot != skip.slot)
                blocks << m.block;
        return blocks;
    }
    // One order of the blocks for all: any two of the group were given the
    // blocks of the others in the same order; one that joined late, the end
    // of it.
    static void ExpectSameOrder(const Group& group)
    {
        for (const NetnsPeer* a : group)
            for (const NetnsPeer* b : group) {
                if (a == b || !b->since.isEmpty())
                    continue;
                const QList<Block> ofA = Order(*a, *b);
                const QList<Block> ofB = Order(*b, *a);
                if (a->since.isEmpty()) {
                    EXPECT_EQ(Text(ofA), Text(ofB))
                        << a->name.toStdString() << " and " << b->name.toStdString();
                } else {
                    const qsizetype from = std::max<qsizetype>(0, ofB.size() - ofA.size());
                    EXPECT_EQ(Text(ofA), Text(ofB.mid(from)))
                        << a->name.toStdString() << " joined late, " << b->name.toStdString();
                }
            }
    }

    // Each one of the group lists exactly the others; one of them says it is
    // the host, and that is host.
    static void ExpectOneHost(const Group& group, const NetnsPeer& host)
    {
        int hosts = 0;
        for (NetnsPeer* p : group) {
            EXPECT_EQ(p->Others(), Ids(Without(group, p))) << p->name.toStdString();
            const QString flag = p->Ask("host?", QStringLiteral("HOST "));
            hosts += flag == QStringLiteral("HOST 1");
            EXPECT_EQ(flag.toStdString(), p == &host ? "HOST 1" : "HOST 0")
                << p->name.toStdString();
        }
        EXPECT_EQ(hosts, 1);
    }

    // Nobody was dropped, nobody lost the session, one host (slot 1), and
    // every block of everyone reached all others once, in one order.
    void ExpectAllTogether()
    {
        for (const NetnsPeer* p : All()) {
            EXPECT_TRUE(p->Deleted().isEmpty()) << p->name.toStdString() << " dropped someone";
            EXPECT_TRUE(p->Boxes().isEmpty()) << p->name.toStdString() << " lost the session";
        }
        ExpectOneHost(All(), Peer(1));
        ExpectDelivered(All());
        ExpectSameOrder(All());
    }

    // Joins from the newcomer's namespace at the address of each slot in
    // elsewhere, where no session may answer, and then at the address of
    // slot at, where the session must; that newcomer stays in.
    NetnsPeer* Probe(const std::vector<int>& elsewhere, int at)
    {
        for (int slot : elsewhere) {
            NetnsPeer probe(net, Newcomer, NameOf(Newcomer),
                            {QStringLiteral("join"), QString::number(Port), NameOf(Newcomer),
                             Netns::Address(slot)});
            const QString opening = probe.Opening();
            EXPECT_TRUE(opening.startsWith("ERROR "))
                << "a session answers at " << Netns::Address(slot).toStdString()
                << " too: " << Lines(probe);
            // Out and gone before the next one uses the namespace.
            probe.Command("quit");
            probe.WaitForEnd();
        }
        NetnsPeer& newcomer = Join(Newcomer, at);
        EXPECT_TRUE(newcomer.Opening().startsWith("OPEN "))
            << "no session at " << Netns::Address(at).toStdString() << ": " << Lines(newcomer);
        return newcomer.Id() ? &newcomer : nullptr;
    }

    // The player in slot cut is cut off past the keep-alive time. The one in
    // slot lost must lose the session (the cut one, or in a game of two the
    // side without the earliest joined), the others go on under newHost.
    void CutPastKeepAlive(int players, int cut, int lost, int newHost)
    {
        ASSERT_NO_FATAL_FAILURE(Gather(players));
        NetnsPeer& loser = Peer(lost);
        const quint32 lostId = loser.Id();
        const Group survivors = Without(All(), &loser);

        ASSERT_NO_FATAL_FAILURE(CutFor(cut, LongCutMs));

        EXPECT_TRUE(WaitFor(
            [&] {
                return !loser.Boxes().isEmpty() &&
                       std::all_of(survivors.begin(), survivors.end(),
                                   [&](NetnsPeer* p) { return p->Deleted().contains(lostId); });
            },
            15000))
            << "the parted player " << loser.name.toStdString()
            << " did not lose the session, or not everyone else dropped it";
        // The others go on.
        Traffic(survivors, 1000);
        EXPECT_TRUE(Delivered(survivors));
        ExpectOneHost(survivors, Peer(newHost));

        std::vector<int> elsewhere;
        for (int slot = 1; slot <= players; ++slot)
            if (slot != newHost)
                elsewhere.push_back(slot);
        NetnsPeer* newcomer = Probe(elsewhere, newHost);
        ASSERT_NE(newcomer, nullptr);
        Group together = survivors;
        together.push_back(newcomer);
        EXPECT_TRUE(MeshUp(together)) << "the newcomer did not land with the survivors only";
        Round(together);
        EXPECT_TRUE(Delivered(together));

        EXPECT_EQ(loser.Boxes(), QStringList{LostBox});
        EXPECT_EQ(loser.Ask("host?", QStringLiteral("HOST ")).toStdString(), "HOST 0");
        for (const NetnsPeer* p : survivors) {
            EXPECT_EQ(p->Deleted(), QList<quint32>{lostId}) << p->name.toStdString();
            EXPECT_TRUE(p->Boxes().isEmpty()) << p->name.toStdString();
        }
        EXPECT_TRUE(newcomer->Deleted().isEmpty());
        EXPECT_TRUE(newcomer->Boxes().isEmpty());
        ExpectOneHost(together, Peer(newHost));
        ExpectDelivered(together);
        ExpectSameOrder(together);
        // The parted player's blocks reached all the others or none of them,
        // each once, in its order.
        for (const NetnsPeer* p : survivors) {
            const QList<quint32> got = p->From(lost);
            EXPECT_EQ(Text(got), Text(survivors.front()->From(lost))) << p->name.toStdString();
            EXPECT_EQ(Text(got), Text(loser.sent.mid(0, got.size()))) << p->name.toStdString();
        }
    }

    static std::string Lines(const NetnsPeer& peer)
    {
        return peer.Lines.join(QStringLiteral(" | ")).toStdString();
    }

    // What every peer printed and logged, for a failing test: the blocks it
    // was given on one line.
    void Dump()
    {
        for (const auto& p : peers) {
            std::cout << "---- " << p->name.toStdString() << " in "
                      << net.Name(p->slot).toStdString() << " at "
                      << Netns::Address(p->slot).toStdString() << '\n';
            QList<Block> blocks;
            for (const Received& m : p->Messages())
                blocks << m.block;
            for (const QString& line : p->Lines)
                if (!line.startsWith("MSG "))
                    std::cout << "  " << line.toStdString() << '\n';
            std::cout << "  sent: " << Text(p->sent) << "\n  got: " << Text(blocks) << '\n';
            for (const QString& line : p->ErrorLines())
                std::cout << "  log: " << line.toStdString() << '\n';
        }
        std::cout.flush();
    }

    Netns net;
    std::vector<std::unique_ptr<NetnsPeer>> peers;
};

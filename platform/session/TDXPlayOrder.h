#pragma once

#include "TDXPlayProtocol.h"
#include "TDXPlayWire.h"

#include <QByteArray>
#include <deque>
#include <map>
#include <set>
#include <vector>

// Puts the game blocks of a session in one order that every player applies.
// Members hand their blocks to the host, which numbers each one and sends
// the entry to every member, its sender too, in that order; players gone
// are entries of the same order, so each player's leaving falls at the same
// place everywhere. A member keeps its own blocks until their entries come
// back, and every player keeps the entries that some member may still lack.
// A new host first gathers what the members hold, sends each one what it
// lacks and orders the blocks they kept, so that everyone who stays applies
// the same entries, a leaver's all or none.
//
// No sockets and no clock: what goes out and what to apply leave through the
// Outlet, so that the rules can be driven through any schedule.
class TDXPlayOrder
{
public:
    using Entry = TDXPlayOrdered;

    class Outlet
    {
    public:
        virtual ~Outlet() = default;
        virtual void ToHost(const QByteArray& frame) = 0;
        virtual void ToMember(quint32 id, const QByteArray& frame) = 0;
        // Another player's block, or a player gone (this one, too), for this
        // player to apply now.
        virtual void Apply(const Entry& entry) = 0;
        // A new host has its order complete: everything before is applied.
        virtual void Recovered() = 0;
        // This member holds entries nobody else could be given; it cannot
        // stay.
        virtual void Expel(quint32 id) = 0;
    };

    explicit TDXPlayOrder(Outlet& outlet) : FOutlet(outlet) {}

    // A new session: `last` is the number of the last entry before this
    // player's first one.
    void Start(quint32 local, quint32 host, quint64 last);
    void Clear();

    quint64 Last() const { return FLast; }
    bool Recovering() const { return FRecovering; }
    // The members a recovering host still waits for.
    std::vector<quint32> Awaited() const { return {FAwaited.begin(), FAwaited.end()}; }

    // A block of the local player's game, applied there already.
    void Send(const QByteArray& block);
    // At the host: a new member, whose first entry is the next one.
    void AddMember(quint32 id);
    // At the host: the player is gone, an entry like any other. Anywhere:
    // nothing it handed over is waited for any more.
    void Leave(quint32 id);
    // At a member: another player is the host from now on.
    void FollowHost(quint32 host);
    // This player is the host from now on; these members stay.
    void TakeOver(const std::vector<quint32>& members);
    // A Submit, Ordered, Recovered or Ack frame from that player; false when
    // it breaks the protocol.
    bool OnFrame(quint32 from, TDXPlayProtocol::Frame type, const QByteArray& body);
    // Now and then: members tell the host how far they are, and the host
    // forgets what every member holds.
    void Tick();

private:
    struct Queued
    {
        quint32 From;
        TDXPlaySubmit Submit;
    };

    bool IsHost() const { return FLocal != 0 && FHost == FLocal; }
    void Order(Entry::Kind what, quint32 sender, quint64 seq, const QByteArray& data);
    bool OrderSubmit(quint32 from, const TDXPlaySubmit& submit);
    bool Accept(const Entry& entry);
    void Take(const Entry& entry);
    void Keep(const Entry& entry);
    void Confirm(quint64 seq);
    void Trim();
    bool Gather(const Entry& entry);
    bool Queue(quint32 from, const TDXPlaySubmit& submit);
    void FinishIfReady();
    void Finish();
    std::vector<quint32> FillMembers();
    void Forget(quint32 id);

    Outlet& FOutlet;
    quint32 FLocal = 0;
    quint32 FHost = 0;
    quint64 FLast = 0;   // the last entry taken
    quint64 FStable = 0; // every member holds the entries up to this one
    std::deque<Entry> FHistory;        // (FStable, FLast], for a new host
    std::map<quint32, quint64> FSeqOf; // each sender's last block in the order
    std::set<quint32> FGone;           // players whose leaving is in the order

    // This player's own blocks: the last one's count, and those whose
    // entries have not come back.
    quint64 FSent = 0;
    std::deque<TDXPlaySubmit> FPending;
    quint64 FAckSent = 0;

    // The host's members and the last entry each said it has.
    std::map<quint32, quint64> FAcked;

    // Handed over by members that take this player for the next host.
    bool FRecovering = false;
    std::set<quint32> FAwaited;
    std::map<quint32, quint64> FHandedLast;
    std::map<quint64, Entry> FGathered;
    std::vector<Queued> FQueue;
    std::vector<quint32> FQueuedLeft;
};

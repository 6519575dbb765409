#include "TDXPlayOrder.h"

#include <algorithm>

using namespace TDXPlayProtocol;

void TDXPlayOrder::Start(quint32 local, quint32 host, quint64 last)
{
    Clear();
    FLocal = local;
    FHost = host;
    FLast = FStable = last;
}

void TDXPlayOrder::Clear()
{
    FLocal = FHost = 0;
    FLast = FStable = FSent = FAckSent = 0;
    FHistory.clear();
    FSeqOf.clear();
    FGone.clear();
    FPending.clear();
    FAcked.clear();
    FRecovering = false;
    FAwaited.clear();
    FHandedLast.clear();
    FGathered.clear();
    FQueue.clear();
    FQueuedLeft.clear();
}

void TDXPlayOrder::Send(const QByteArray& block)
{
    const TDXPlaySubmit submit{++FSent, block};
    if (IsHost() && !FRecovering) {
        Order(Entry::Kind::Message, FLocal, submit.Seq, block);
        return;
    }
    // A recovering host orders its own blocks once the order is complete.
    FPending.push_back(submit);
    if (!IsHost())
        FOutlet.ToHost(TDXPlayWire::Submit(submit));
}

void TDXPlayOrder::AddMember(quint32 id)
{
    if (IsHost())
        FAcked[id] = FLast;
}

void TDXPlayOrder::Leave(quint32 id)
{
    Forget(id);
    if (!IsHost() || FGone.contains(id))
        return;
    FAcked.erase(id);
    if (FRecovering) {
        // Its leaving comes after everything that came before it.
        FQueuedLeft.push_back(id);
        FinishIfReady();
        return;
    }
    Order(Entry::Kind::Left, id, 0, {});
}

void TDXPlayOrder::Forget(quint32 id)
{
    FAwaited.erase(id);
    FHandedLast.erase(id);
    std::erase_if(FQueue, [id](const Queued& q) { return q.From == id; });
}

void TDXPlayOrder::FollowHost(quint32 host)
{
    // What members handed to this player stays: they took it for the next
    // in line, as it may yet be once the player it follows now is gone.
    FHost = host;
    FAckSent = 0;
    // The new host may lack entries we have, and our blocks whose entries
    // never came back may never have reached the old one.
    for (const Entry& e : FHistory)
        FOutlet.ToHost(TDXPlayWire::Ordered(e));
    for (const TDXPlaySubmit& submit : FPending)
        FOutlet.ToHost(TDXPlayWire::Submit(submit));
    FOutlet.ToHost(TDXPlayWire::Number(Frame::Recovered, FLast));
}

void TDXPlayOrder::TakeOver(const std::vector<quint32>& members)
{
    FHost = FLocal;
    FRecovering = true;
    FAcked.clear();
    FAwaited.clear();
    for (quint32 id : members) {
        FAcked[id] = 0;
        if (!FHandedLast.contains(id))
            FAwaited.insert(id);
    }
    // Whatever came from players who do not stay is not waited for.
    std::erase_if(FHandedLast, [this](const auto& h) { return !FAcked.contains(h.first); });
    std::erase_if(FQueue, [this](const Queued& q) { return !FAcked.contains(q.From); });
    FinishIfReady();
}

bool TDXPlayOrder::OnFrame(quint32 from, Frame type, const QByteArray& body)
{
    switch (type) {
    case Frame::Submit: {
        const auto submit = TDXPlayWire::ReadSubmit(body);
        if (!submit)
            return false;
        if (IsHost() && !FRecovering)
            return OrderSubmit(from, *submit);
        return Queue(from, *submit);
    }
    case Frame::Ordered: {
        const auto entry = TDXPlayWire::ReadOrdered(body);
        if (!entry)
            return false;
        if (from == FHost && !IsHost())
            return Accept(*entry);
        return Gather(*entry);
    }
    case Frame::Recovered: {
        const auto last = TDXPlayWire::ReadNumber(body);
        if (!last || from == FHost)
            return false;
        FHandedLast[from] = *last;
        FAwaited.erase(from);
        FinishIfReady();
        return true;
    }
    case Frame::Ack: {
        const auto last = TDXPlayWire::ReadNumber(body);
        if (!last)
            return false;
        // One meant for the old host, or a member ahead of us while we
        // gather: nothing to learn.
        const auto member = FAcked.find(from);
        if (!IsHost() || FRecovering || member == FAcked.end())
            return true;
        if (*last > FLast)
            return false;
        member->second = std::max(member->second, *last);
        return true;
    }
    default:
        return false;
    }
}

void TDXPlayOrder::Tick()
{
    if (!IsHost()) {
        if (FHost != 0 && FLast > FAckSent) {
            FOutlet.ToHost(TDXPlayWire::Number(Frame::Ack, FLast));
            FAckSent = FLast;
        }
        return;
    }
    if (FRecovering)
        return;
    quint64 stable = FLast;
    for (const auto& [id, acked] : FAcked)
        stable = std::min(stable, acked);
    if (stable > FStable) {
        FStable = stable;
        Trim();
    }
}

void TDXPlayOrder::Order(Entry::Kind what, quint32 sender, quint64 seq, const QByteArray& data)
{
    const Entry entry{FLast + 1, FStable, what, sender, seq, data};
    FLast = entry.Number;
    Keep(entry);
    const QByteArray frame = TDXPlayWire::Ordered(entry);
    for (const auto& [id, acked] : FAcked)
        FOutlet.ToMember(id, frame);
    if (what == Entry::Kind::Left || sender != FLocal)
        FOutlet.Apply(entry);
}

bool TDXPlayOrder::OrderSubmit(quint32 from, const TDXPlaySubmit& submit)
{
    // Only members order blocks; one that has left may still have had some
    // on their way.
    if (!FAcked.contains(from))
        return true;
    // A sender's blocks come in its own order; one that came before, to an
    // old host, is in the order already. A sender we have seen nothing of
    // yet may start anywhere.
    const auto known = FSeqOf.find(from);
    if (known != FSeqOf.end()) {
        if (submit.Seq <= known->second)
            return true;
        if (submit.Seq != known->second + 1)
            return false;
    }
    Order(Entry::Kind::Message, from, submit.Seq, submit.Block);
    return true;
}

bool TDXPlayOrder::Accept(const Entry& entry)
{
    // A new host's entries may start before the last one we have.
    if (entry.Number <= FLast)
        return true;
    if (entry.Number != FLast + 1)
        return false;
    Take(entry);
    if (entry.Stable > FStable) {
        FStable = entry.Stable;
        Trim();
    }
    return true;
}

void TDXPlayOrder::Take(const Entry& entry)
{
    FLast = entry.Number;
    Keep(entry);
    if (entry.What == Entry::Kind::Message && entry.Sender == FLocal)
        Confirm(entry.Seq);
    else
        FOutlet.Apply(entry);
}

void TDXPlayOrder::Keep(const Entry& entry)
{
    FHistory.push_back(entry);
    if (entry.What == Entry::Kind::Message)
        FSeqOf[entry.Sender] = entry.Seq;
    else
        FGone.insert(entry.Sender);
}

void TDXPlayOrder::Confirm(quint64 seq)
{
    while (!FPending.empty() && FPending.front().Seq <= seq)
        FPending.pop_front();
}

void TDXPlayOrder::Trim()
{
    while (!FHistory.empty() && FHistory.front().Number <= FStable)
        FHistory.pop_front();
}

bool TDXPlayOrder::Gather(const Entry& entry)
{
    if (IsHost() && !FRecovering)
        return true;
    if (entry.Number <= FLast || FGathered.contains(entry.Number))
        return true;
    if (int(FGathered.size()) >= MaxKept)
        return false;
    FGathered.emplace(entry.Number, entry);
    return true;
}

bool TDXPlayOrder::Queue(quint32 from, const TDXPlaySubmit& submit)
{
    if (int(FQueue.size()) >= MaxKept)
        return false;
    FQueue.push_back({from, submit});
    return true;
}

void TDXPlayOrder::FinishIfReady()
{
    if (FRecovering && FAwaited.empty())
        Finish();
}

void TDXPlayOrder::Finish()
{
    // The entries after ours that some member holds, in one unbroken run:
    // every member's entries start at or before our last one, since nobody
    // forgets an entry before every member has it.
    for (auto e = FGathered.upper_bound(FLast); e != FGathered.end() && e->first == FLast + 1; ++e) {
        Take(e->second);
        if (e->second.What == Entry::Kind::Left)
            FAcked.erase(e->second.Sender);
    }
    FGathered.clear();
    const std::vector<quint32> expelled = FillMembers();
    FHandedLast.clear();
    FRecovering = false;

    // Then the blocks kept for a host: ours first, since we sent them before
    // anything that waited here.
    const std::deque<TDXPlaySubmit> own = std::exchange(FPending, {});
    const auto ownLast = FSeqOf.find(FLocal);
    for (const TDXPlaySubmit& submit : own)
        if (ownLast == FSeqOf.end() || submit.Seq > ownLast->second)
            Order(Entry::Kind::Message, FLocal, submit.Seq, submit.Block);
    for (const Queued& q : std::exchange(FQueue, {}))
        OrderSubmit(q.From, q.Submit);
    // A leaving the old host ordered already is not ordered twice.
    for (quint32 id : std::exchange(FQueuedLeft, {}))
        if (!FGone.contains(id))
            Order(Entry::Kind::Left, id, 0, {});
    for (quint32 id : expelled)
        FOutlet.Expel(id);
    FOutlet.Recovered();
}

std::vector<quint32> TDXPlayOrder::FillMembers()
{
    // Each member gets the entries after its own last one.
    std::vector<quint32> expelled;
    const quint64 first = FHistory.empty() ? FLast + 1 : FHistory.front().Number;
    for (auto& [id, acked] : FAcked) {
        const quint64 had = FHandedLast[id];
        if (had > FLast || had + 1 < first) {
            expelled.push_back(id);
            continue;
        }
        for (quint64 n = had + 1; n <= FLast; ++n)
            FOutlet.ToMember(id, TDXPlayWire::Ordered(FHistory[size_t(n - first)]));
        acked = had;
    }
    for (quint32 id : expelled)
        FAcked.erase(id);
    return expelled;
}

// The order of game blocks and leavers, apart from sockets and clocks:
// players joined by simulated links that keep each link's order but
// interleave links at random, through thousands of random schedules of
// sends, deliveries, ticks, freezes, kills (the host's too) and late
// noticing of deaths. After each schedule has settled, everyone who stayed
// must have applied the same entries in the same order, every block after
// all that its sender had applied before sending it, and a leaver's blocks
// by all or by none.
//
// Some schedules also cut the players in two, say goodbye, stall one link
// for a long while or flood the host with hundreds of blocks at once. Who
// goes on after a cut is decided by the session's own majority rule over
// what each player knows. After each of those schedules, the players still
// in the session must all be on one side of every cut that was noticed,
// none on a side that could not hold the majority, and, when no kill or
// goodbye came after the last such cut, all of a side that held it. At a
// host's tick, every other player's blocks sent before it must be ordered,
// however much one flooder sent.
//
// A failure names its seed; PELMIO_ORDER_SEED=<seed> runs that one schedule,
// and PELMIO_ORDER_TRACE=1 prints what happens in it, step by step.
#include "Sanitized.h"
#include "TDXPlayMajority.h"
#include "TDXPlayOrder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>

using namespace TDXPlayProtocol;
using Kind = TDXPlayOrdered::Kind;

namespace {

struct Block
{
    quint32 Sender;
    quint64 Seq;
    bool operator<(const Block& o) const
    {
        return std::tie(Sender, Seq) < std::tie(o.Sender, o.Seq);
    }
};

// A block names itself; the shortest block is four bytes.
QByteArray Encode(Block b)
{
    return "blk:" + QByteArray::number(b.Sender) + '.' + QByteArray::number(b.Seq);
}

Block Decode(const QByteArray& data)
{
    const QList<QByteArray> parts = data.mid(4).split('.');
    return {parts[0].toUInt(), parts[1].toULongLong()};
}

// What a schedule does besides sends, deliveries, ticks, freezes, kills and
// takeovers.
struct Mix
{
    const char* Name;
    // Partitions, short and long, and players saying goodbye; who goes on
    // is then up to the majority rule.
    bool Cuts;
    bool Stalls; // one link holding its frames for many steps while others run
    bool Floods; // one player sending hundreds of blocks in one step
    // A goodbye may still be on its way when a cut comes, or be said during
    // one. Otherwise each one has arrived before the next cut.
    bool LateGoodbyes = false;
    int Schedules = 300; // of each size
};

void PrintTo(const Mix& mix, std::ostream* out)
{
    *out << mix.Name;
}

// A frame in flight: one of the order's, or one of the session's own that
// the order leans on: a takeover, sent before the new host's first entries
// on the same link, and a goodbye, the last frame on its link before it
// closes.
struct Frame_
{
    enum class Of
    {
        Order,
        Takeover,
        Goodbye,
    };
    Of What = Of::Order;
    Frame Type = Frame::Ping;
    QByteArray Body;
    quint32 Old = 0; // a takeover's old host
};

// A player's link to another ends: closed by the other's system (it was
// killed or its session was lost), which counts as leaving, or fallen
// silent, which does not.
struct Notice_
{
    quint32 Who;
    quint32 About;
    bool Silent;
};

// The players cut in two. Frames between the sides are held, and so is a
// link's end. Fresh: not felt yet (the other side was heard within the last
// second); Felt: the sides no longer hear each other; Noticed: every player
// is to notice the other side's links silent, which kills them.
struct Partition
{
    enum class State
    {
        Fresh,
        Felt,
        Noticed,
    };
    std::set<quint32> Side;
    State Now = State::Fresh;
};

// A cut that was noticed, for the checks at the end.
struct LongCut
{
    std::set<quint32> Side;
    std::set<quint32> MustLose; // a side that cannot hold the majority
    // A side that holds it for sure, and the kills and goodbyes so far: if
    // none come after and no other cut is noticed, all of that side stay.
    std::set<quint32> MustStay;
    int Departures = 0;
};

using Link = std::pair<quint32, quint32>; // from, to

Link Pair(quint32 a, quint32 b)
{
    return {std::min(a, b), std::max(a, b)};
}

class World;

// One player: its order, what it applied, and what the session above the
// order would know of the others.
class Node : public TDXPlayOrder::Outlet
{
public:
    Node(World& world, quint32 id) : World_(world), Id(id), Order(*this) {}

    void ToHost(const QByteArray& frame) override;
    void ToMember(quint32 id, const QByteArray& frame) override;
    void Apply(const TDXPlayOrdered& entry) override;
    void Recovered() override;
    void Expel(quint32 id) override;

    // The earliest joined member not known to be dead, itself included.
    quint32 Successor() const
    {
        for (quint32 m : Members)
            if (m == Id || !Dead.contains(m))
                return m;
        return Id;
    }
    TDXPlayMajority Majority() const;
    void Noticed(quint32 about, bool silent);
    void LoseHost(quint32 oldHost, bool successorSaysSo);
    void LeaveHost(quint32 oldHost);

    World& World_;
    const quint32 Id;
    TDXPlayOrder Order;
    quint32 Host = 1;
    bool Alive = true;
    bool Out = false; // its session is lost, or it said goodbye
    bool SaidGoodbye = false;
    bool Frozen = false;
    std::set<quint32> Members; // join order is id order
    std::set<quint32> Dead;    // its link is down
    std::set<quint32> Left;    // known to have left: not counted for the majority
    std::set<quint32> Cut;     // frames from these are not taken any more
    std::vector<TDXPlayOrdered> Applied;
    std::map<quint32, quint64> LastOf; // each other sender's last block applied
    quint64 Sent = 0;
    // What this player's game had seen when it sent each of its blocks: the
    // length of Seen then, since Seen only grows.
    std::map<quint64, size_t> SeenAtSend;
    std::vector<Block> Seen;
    std::set<quint32> Dropping; // as the host
};

class World
{
public:
    World(const Mix& mix, int players, quint64 seed) : Mix_(mix), Random(seed)
    {
        Tracing = !qgetenv("PELMIO_ORDER_TRACE").isEmpty();
        for (int i = 1; i <= players; ++i)
            Nodes.push_back(std::make_unique<Node>(*this, quint32(i)));
        for (auto& n : Nodes) {
            for (int i = 1; i <= players; ++i)
                n->Members.insert(quint32(i));
            n->Order.Start(n->Id, 1, 0);
        }
        for (int i = 2; i <= players; ++i)
            At(1).Order.AddMember(quint32(i));
    }

    Node& At(quint32 id) { return *Nodes[id - 1]; }
    const Node& At(quint32 id) const { return *Nodes[id - 1]; }
    bool InSession(quint32 id) const { return At(id).Alive && !At(id).Out; }

    void Post(quint32 from, quint32 to, Frame_ frame)
    {
        if (from != to && InSession(from) && !Severed.contains(Pair(from, to)))
            Links[{from, to}].push_back(std::move(frame));
    }

    // A link's end reaches the other player at some later step, or, across
    // a cut, once the cut heals.
    void Close(quint32 id)
    {
        for (auto& other : Nodes)
            if (other->Id != id && !Severed.contains(Pair(id, other->Id)))
                Notices.push_back({other->Id, id, false});
    }

    void Kill(quint32 id)
    {
        Trace("kill", id);
        At(id).Alive = false;
        // Whatever it had sent last may never arrive.
        for (auto& [link, frames] : Links)
            if (link.first == id && !frames.empty())
                frames.resize(Pick(frames.size() + 1));
        Close(id);
    }

    // Out of the session: its links close.
    void GoOut(quint32 id)
    {
        if (At(id).Out)
            return;
        Trace("out", id);
        At(id).Out = true;
        Close(id);
    }

    // Leaves the session on purpose: a goodbye, then the link closes.
    void SayGoodbye(quint32 id)
    {
        Trace("goodbye", id);
        for (auto& other : Nodes)
            Post(id, other->Id, {Frame_::Of::Goodbye, Frame::Ping, {}, 0});
        At(id).Out = true;
        At(id).SaidGoodbye = true;
    }

    // One random step; false when nothing was left to do.
    bool Step(bool settling)
    {
        ++Clock;
        const int choice = int(Pick(100));
        const bool leaveAllowed = Departures < int(Nodes.size()) - 2;
        if (!settling) {
            if (choice < 8)
                return Send();
            if (choice < 10)
                return Freeze();
            if (choice == 10 && leaveAllowed)
                return KillSomeone(Pick(2) == 0);
            if (choice == 11 && Mix_.Cuts)
                return Cut ? MoveCut() : StartCut();
            if (choice == 12 && Mix_.Cuts && leaveAllowed && Pick(3) == 0)
                return Goodbye();
            if (choice == 13 && Mix_.Stalls)
                return Stall();
            if (choice == 14 && Mix_.Floods && Pick(6) == 0)
                return Flood();
        } else if (choice < 2 && Cut) {
            return MoveCut();
        }
        if (choice < 20)
            return Tick();
        if (choice < 30 && Notice())
            return true;
        return Deliver() || Notice() || Tick();
    }

    bool Active(const Node& n) const { return n.Alive && !n.Out && !n.Frozen; }

    void SendBlock(Node& n)
    {
        const Block b{n.Id, ++n.Sent};
        Trace("send", n.Id, b.Seq);
        n.SeenAtSend[b.Seq] = n.Seen.size();
        n.Seen.push_back(b);
        n.Order.Send(Encode(b));
    }

    Node* Anyone()
    {
        Node& n = At(quint32(Pick(Nodes.size()) + 1));
        return Active(n) ? &n : nullptr;
    }

    bool Send()
    {
        Node* n = Anyone();
        if (n)
            SendBlock(*n);
        return n;
    }

    // Far more blocks at once than any game sends.
    bool Flood()
    {
        Node* n = Anyone();
        if (!n)
            return false;
        Flooders.insert(n->Id);
        for (size_t i = 50 + Pick(251); i > 0; --i)
            SendBlock(*n);
        return true;
    }

    bool Freeze()
    {
        Node& n = At(quint32(Pick(Nodes.size()) + 1));
        n.Frozen = !n.Frozen;
        return true;
    }

    bool KillSomeone(bool host)
    {
        quint32 id = quint32(Pick(Nodes.size()) + 1);
        if (host)
            for (auto& n : Nodes)
                if (Active(*n) && n->Host == n->Id)
                    id = n->Id;
        if (!InSession(id))
            return false;
        ++Departures;
        Kill(id);
        return true;
    }

    bool GoodbyeInFlight() const
    {
        for (const auto& [link, frames] : Links)
            for (const Frame_& f : frames)
                if (f.What == Frame_::Of::Goodbye)
                    return true;
        return false;
    }

    bool Goodbye()
    {
        if (!Mix_.LateGoodbyes && (Cut || GoodbyeInFlight()))
            return false;
        Node* n = Anyone();
        if (!n)
            return false;
        ++Departures;
        SayGoodbye(n->Id);
        return true;
    }

    // A link holds its frames for a while and then delivers them in order:
    // loss below the keep-alive time, which the links resume from.
    bool Stall()
    {
        const quint32 from = quint32(Pick(Nodes.size()) + 1);
        const quint32 to = quint32(Pick(Nodes.size()) + 1);
        if (from == to)
            return false;
        StallUntil[{from, to}] = Clock + 20 + int(Pick(300));
        return true;
    }

    bool Across(quint32 a, quint32 b) const
    {
        return Cut && Cut->Side.contains(a) != Cut->Side.contains(b);
    }

    // What a player hears: not the other side of a cut that is felt, nor a
    // link that died.
    // A player that said goodbye sends nothing more: where its goodbye is
    // still under way, its link is quiet, and by the time anyone finds
    // another player silent it no longer counts as heard. (A killed player's
    // system closes its links at once; until that is noticed it was heard
    // just now.)
    bool Hears(quint32 a, quint32 b) const
    {
        return !At(b).SaidGoodbye && !(Across(a, b) && Cut->Now != Partition::State::Fresh) &&
               !Severed.contains(Pair(a, b));
    }

    bool StartCut()
    {
        if (!Mix_.LateGoodbyes && GoodbyeInFlight())
            return false;
        std::vector<quint32> ids;
        for (auto& n : Nodes)
            ids.push_back(n->Id);
        std::shuffle(ids.begin(), ids.end(), Random);
        // Any split: one against the rest up to exactly half and half, the
        // host on either side.
        Partition cut;
        cut.Side = {ids.begin(), ids.begin() + long(Pick(ids.size() - 1) + 1)};
        Cut = cut;
        Trace("cut", cut.Side.size(), "of", ids.size(), "first", ids[0]);
        return true;
    }

    bool MoveCut()
    {
        switch (Cut->Now) {
        case Partition::State::Fresh:
            if (Pick(3) == 0)
                HealCut();
            else
                Cut->Now = Partition::State::Felt;
            return true;
        case Partition::State::Felt:
            if (Pick(2) == 0)
                HealCut();
            else
                NoticeCut();
            return true;
        case Partition::State::Noticed:
            // Every link across has timed out before the cut heals.
            if (std::any_of(Notices.begin(), Notices.end(),
                            [](const Notice_& n) { return n.Silent; }))
                return false;
            HealCut();
            return true;
        }
        return false;
    }

    // Everyone in the session hears and counts each of these players, as
    // far as it knows.
    bool HeldByAll(const std::set<quint32>& ids) const
    {
        for (auto& n : Nodes)
            if (InSession(n->Id))
                for (quint32 id : ids)
                    if (!n->Members.contains(id) || n->Dead.contains(id) || n->Left.contains(id) ||
                        n->Cut.contains(id) || n->Dropping.contains(id))
                        return false;
        return true;
    }

    // Which side the majority rule must put out. Only said when the other
    // side's players still in the session are counted by everyone in it, so
    // that this side can never learn they left: then this side hears at
    // most its players that anyone still counts, and must have as many as
    // the other side's, with the earliest joined if just as many.
    void FindLoser(const std::set<quint32>& side, const std::set<quint32>& other,
                   std::set<quint32>& loser) const
    {
        std::set<quint32> most;
        for (quint32 s : side)
            for (auto& n : Nodes)
                if (InSession(n->Id) && n->Members.contains(s))
                    most.insert(s);
        std::set<quint32> counted;
        for (quint32 o : other)
            if (InSession(o))
                counted.insert(o);
        if (!HeldByAll(counted))
            return;
        if (most.size() < counted.size() ||
            (most.size() == counted.size() && !most.empty() && *counted.begin() < *most.begin()))
            loser = side;
    }

    // Which side the majority rule must let go on: when everyone in the
    // session hears and counts everyone else in it, this side's players in
    // the session are heard by each other throughout, and no player counts
    // more than those that some player in the session still counts.
    void FindWinner(const std::set<quint32>& side, std::set<quint32>& winner) const
    {
        std::set<quint32> counted;
        std::set<quint32> heard;
        std::set<quint32> inSession;
        for (auto& n : Nodes) {
            if (!InSession(n->Id))
                continue;
            for (quint32 m : n->Members)
                if (!n->Left.contains(m) && !n->Dropping.contains(m))
                    counted.insert(m);
            if (side.contains(n->Id))
                heard.insert(n->Id);
            inSession.insert(n->Id);
        }
        if (!heard.empty() && HeldByAll(inSession) &&
            (2 * heard.size() > counted.size() ||
             (2 * heard.size() == counted.size() && heard.contains(*counted.begin()))))
            winner = heard;
    }

    void NoticeCut()
    {
        Cut->Now = Partition::State::Noticed;
        LongCut record;
        record.Side = Cut->Side;
        std::set<quint32> rest;
        for (auto& n : Nodes)
            if (!Cut->Side.contains(n->Id))
                rest.insert(n->Id);
        FindLoser(Cut->Side, rest, record.MustLose);
        FindLoser(rest, Cut->Side, record.MustLose);
        FindWinner(Cut->Side, record.MustStay);
        FindWinner(rest, record.MustStay);
        record.Departures = Departures;
        LongCuts.push_back(record);
        // A link's end held in the cut comes too late: the link times out.
        std::erase_if(Notices, [this](const Notice_& n) { return Across(n.Who, n.About); });
        for (auto& a : Nodes)
            for (auto& b : Nodes)
                if (Across(a->Id, b->Id) && !Severed.contains(Pair(a->Id, b->Id)))
                    Notices.push_back({a->Id, b->Id, true});
    }

    void HealCut()
    {
        Trace("heal", int(Cut->Now));
        Cut.reset();
    }

    // A link that timed out is gone at both ends, with all it held.
    void Sever(quint32 a, quint32 b)
    {
        Severed.insert(Pair(a, b));
        Links.erase({a, b});
        Links.erase({b, a});
        std::erase_if(Notices, [a, b](const Notice_& n) {
            return !n.Silent && Pair(n.Who, n.About) == Pair(a, b);
        });
    }

    bool Tick()
    {
        Node* n = Anyone();
        if (n)
            TickNode(*n);
        return n;
    }

    void TickNode(Node& n)
    {
        if (Mix_.Floods)
            CheckFlood(n);
        // A new tick, a new allowance of blocks from every member.
        std::erase_if(Taken, [&n](const auto& t) { return t.first.second == n.Id; });
        n.Order.Tick();
    }

    // A tick is long enough for every link into the host to deliver what
    // it holds, up to the allowance: then nobody's blocks sent before it
    // wait for the next, however much a flooder sent.
    void CheckFlood(Node& host)
    {
        if (host.Host != host.Id || host.Order.Recovering() || Cut)
            return;
        std::map<quint32, quint64> due;
        for (auto& m : Nodes)
            if (m.get() != &host && InSession(m->Id) && m->Host == host.Id &&
                host.Members.contains(m->Id) && !host.Dead.contains(m->Id) &&
                !host.Cut.contains(m->Id) && !Flooders.contains(m->Id) &&
                !Stalled({m->Id, host.Id}))
                due[m->Id] = m->Sent;
        // The links take their turns, each as far as it can go.
        std::vector<Link> into;
        for (auto& [link, frames] : Links)
            if (link.second == host.Id)
                into.push_back(link);
        std::shuffle(into.begin(), into.end(), Random);
        for (const Link& link : into)
            while (Active(host) && Ready(link, Links[link]))
                DeliverFront(link);
        if (!Active(host) || host.Host != host.Id)
            return;
        for (const auto& [id, sent] : due)
            if (InSession(id) && host.LastOf[id] < sent)
                Faults << "the host " << host.Id << " had ordered " << host.LastOf[id] << " of the "
                       << sent << " blocks " << id << " sent before its tick\n";
    }

    bool Notice()
    {
        // A link's end comes within moments, long before the keep-alive
        // time: a player notices the ends it was due before any silence.
        std::vector<size_t> ready;
        std::set<quint32> closing;
        for (size_t i = 0; i < Notices.size(); ++i) {
            const Notice_& n = Notices[i];
            if (!At(n.Who).Frozen &&
                (n.Silent ? !closing.contains(n.Who) : !Across(n.Who, n.About)))
                ready.push_back(i);
            if (!n.Silent && !Across(n.Who, n.About))
                closing.insert(n.Who);
        }
        if (ready.empty())
            return false;
        const size_t i = ready[Pick(ready.size())];
        const Notice_ notice = Notices[i];
        Notices.erase(Notices.begin() + long(i));
        Trace("notice", notice.Who, notice.About, notice.Silent ? "silent" : "closed");
        if (notice.Silent)
            Sever(notice.Who, notice.About);
        if (InSession(notice.Who))
            At(notice.Who).Noticed(notice.About, notice.Silent);
        return true;
    }

    bool Stalled(const Link& link) const
    {
        const auto until = StallUntil.find(link);
        return until != StallUntil.end() && Clock < until->second;
    }

    bool Ready(const Link& link, const std::deque<Frame_>& frames) const
    {
        const auto taken = Taken.find(link);
        return !frames.empty() && !At(link.second).Frozen && !Across(link.first, link.second) &&
               !Stalled(link) && (taken == Taken.end() || taken->second < MaxBlocksPerTick);
    }

    bool Deliver()
    {
        std::vector<Link> ready;
        for (auto& [link, frames] : Links)
            if (Ready(link, frames))
                ready.push_back(link);
        if (ready.empty())
            return false;
        DeliverFront(ready[Pick(ready.size())]);
        return true;
    }

    void DeliverFront(const Link& link)
    {
        Frame_ frame = Links[link].front();
        Links[link].pop_front();
        Trace("deliver", link.first, "->", link.second, int(frame.What), int(frame.Type));
        Node& to = At(link.second);
        if (!InSession(to.Id) || to.Cut.contains(link.first))
            return;
        switch (frame.What) {
        case Frame_::Of::Takeover:
            // The next in line says the host is gone: followed at once if
            // this player takes it for the next in line as well.
            if (to.Host == frame.Old && to.Host != to.Id) {
                to.Dead.insert(frame.Old);
                if (to.Successor() == link.first)
                    to.LoseHost(frame.Old, true);
                else
                    to.Dead.erase(frame.Old);
            }
            return;
        case Frame_::Of::Goodbye:
            to.Noticed(link.first, false);
            return;
        case Frame_::Of::Order:
            break;
        }
        // The host's allowance counts every block a member hands it.
        if (frame.Type == Frame::Submit)
            ++Taken[link];
        if (!to.Order.OnFrame(link.first, frame.Type, frame.Body))
            Faults << "player " << to.Id << " refused a frame of type " << int(frame.Type)
                   << " from " << link.first << "\n";
    }

    bool Quiet() const
    {
        for (const auto& [link, frames] : Links)
            if (!frames.empty())
                return false;
        return Notices.empty() && !Cut;
    }

    size_t Pick(size_t n)
    {
        return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(Random);
    }

    template <typename... T> void Trace(const T&... what)
    {
        if (!Tracing)
            return;
        std::ostringstream s;
        s << Clock << ":";
        ((s << " " << what), ...);
        fprintf(stderr, "%s\n", s.str().c_str());
    }

    bool Tracing = false;
    const Mix& Mix_;
    std::vector<std::unique_ptr<Node>> Nodes;
    std::map<Link, std::deque<Frame_>> Links;
    std::vector<Notice_> Notices;
    std::mt19937_64 Random;
    int Clock = 0;
    int Departures = 0; // kills and goodbyes
    std::optional<Partition> Cut;
    std::set<Link> Severed; // pairs of players whose links timed out
    std::vector<LongCut> LongCuts;
    std::map<Link, int> StallUntil;
    std::map<Link, int> Taken; // blocks each player took from another this tick
    std::set<quint32> Flooders;
    std::ostringstream Faults;
};

// An encoded frame is its length, its type byte and its body.
void Node::ToHost(const QByteArray& frame)
{
    World_.Post(Id, Host, {Frame_::Of::Order, Frame(quint8(frame[4])), frame.mid(5), 0});
}

void Node::ToMember(quint32 id, const QByteArray& frame)
{
    World_.Post(Id, id, {Frame_::Of::Order, Frame(quint8(frame[4])), frame.mid(5), 0});
}

void Node::Apply(const TDXPlayOrdered& entry)
{
    World_.Trace("player", Id, "applies", entry.Number, int(entry.What), entry.Sender, entry.Seq);
    Applied.push_back(entry);
    if (entry.What == Kind::Message) {
        Seen.push_back(Decode(entry.Data));
        LastOf[entry.Sender] = entry.Seq;
        return;
    }
    if (entry.Sender == Id) {
        World_.GoOut(Id);
        return;
    }
    Members.erase(entry.Sender);
    Cut.insert(entry.Sender);
}

void Node::Recovered()
{
    // The old host and everyone seen dead meanwhile leave now.
    for (quint32 m : std::set<quint32>(Members))
        if (Dead.contains(m) && Dropping.insert(m).second)
            Order.Leave(m);
}

void Node::Expel(quint32 id)
{
    World_.GoOut(id);
    Cut.insert(id);
    if (Dropping.insert(id).second)
        Order.Leave(id);
}

// The session's view for its majority rule: each player in join order,
// counted unless known to have left, heard if its link lives and is not cut.
TDXPlayMajority Node::Majority() const
{
    TDXPlayMajority majority;
    for (quint32 m : Members)
        majority.Add(m == Id || (!Left.contains(m) && !Dropping.contains(m)),
                     m == Id || (World_.Hears(Id, m) && !Dead.contains(m) && !Cut.contains(m)));
    return majority;
}

void Node::Noticed(quint32 about, bool silent)
{
    // A link already down or let go tells nothing more.
    if (!Members.contains(about) || Dead.contains(about) || Cut.contains(about))
        return;
    Dead.insert(about);
    if (!silent)
        Left.insert(about);
    if (Host == Id) {
        // A host that cannot tell who was cut off keeps only the majority.
        if (silent && !Majority().Holds()) {
            World_.GoOut(Id);
            return;
        }
        Cut.insert(about);
        if (Dropping.insert(about).second)
            Order.Leave(about);
    } else if (about == Host) {
        LoseHost(about, false);
    }
}

void Node::LoseHost(quint32 oldHost, bool successorSaysSo)
{
    // A host that is gone for sure is counted out; one that may merely be
    // cut off is counted, unheard. Only the successor's word spares the
    // rule: it asked the rule itself.
    if (!successorSaysSo && !Majority().Holds()) {
        World_.GoOut(Id);
        return;
    }
    LeaveHost(oldHost);
}

void Node::LeaveHost(quint32 oldHost)
{
    // Counted no more, here as for the new host, which orders its leaving.
    Cut.insert(oldHost);
    Left.insert(oldHost);
    Host = Successor();
    World_.Trace("player", Id, "leaves host", oldHost, "for", Host);
    if (Host != Id) {
        Order.FollowHost(Host);
        return;
    }
    std::vector<quint32> staying;
    for (quint32 m : Members)
        if (m != Id && !Dead.contains(m)) {
            staying.push_back(m);
            World_.Post(Id, m, {Frame_::Of::Takeover, Frame::Ping, {}, oldHost});
        }
    Dropping.clear();
    Order.TakeOver(staying);
}

} // namespace

namespace {

std::string Name(const TDXPlayOrdered& e)
{
    std::ostringstream s;
    s << "#" << e.Number << (e.What == Kind::Message ? " block " : " left ") << e.Sender;
    if (e.What == Kind::Message)
        s << "." << e.Seq;
    return s.str();
}

bool Same(const TDXPlayOrdered& a, const TDXPlayOrdered& b)
{
    return a.Number == b.Number && a.What == b.What && a.Sender == b.Sender && a.Seq == b.Seq &&
           a.Data == b.Data;
}

// After a cut that was noticed, the players still in the session are all on
// one side of it, and none on a side that could not hold the majority.
void CheckCuts(World& world, const std::vector<Node*>& stayed, std::ostream& fault)
{
    for (const LongCut& cut : world.LongCuts) {
        std::set<bool> sides;
        for (Node* n : stayed)
            sides.insert(cut.Side.contains(n->Id));
        if (sides.size() > 1)
            fault << "players on both sides of a cut stayed\n";
        for (quint32 id : cut.MustLose)
            if (world.At(id).Alive && !world.At(id).Out)
                fault << "player " << id << " on a cut-off minority side stayed\n";
    }
    if (const LongCut* last = world.LongCuts.empty() ? nullptr : &world.LongCuts.back();
        last && last->Departures == world.Departures) {
        for (quint32 id : last->MustStay)
            if (std::none_of(stayed.begin(), stayed.end(), [id](Node* n) { return n->Id == id; }))
                fault << "player " << id << " on the majority side of the last cut did not stay\n";
    }
}

// Runs one schedule to its end and says what went wrong, if anything.
std::string Run(const Mix& mix, int players, quint64 seed, int steps)
{
    World world(mix, players, seed);
    for (int i = 0; i < steps; ++i)
        world.Step(false);
    for (auto& n : world.Nodes)
        n->Frozen = false;
    bool settled = false;
    for (int i = 0; i < 400000 && !settled; ++i) {
        if (world.Quiet()) {
            for (auto& n : world.Nodes)
                if (world.Active(*n))
                    world.TickNode(*n);
            settled = world.Quiet();
        } else {
            world.Step(true);
        }
    }
    std::ostringstream fault;
    fault << world.Faults.str();
    if (!settled)
        return fault.str() + "the players never settled\n";

    std::vector<Node*> stayed;
    for (auto& n : world.Nodes)
        if (world.Active(*n))
            stayed.push_back(n.get());
    CheckCuts(world, stayed, fault);
    // Where the majority rule decides, both sides of a cut may lose, and so
    // may the last players after a chain of host kills (see Node::LoseHost).
    if (stayed.empty())
        return mix.Cuts ? fault.str() : fault.str() + "nobody stayed\n";

    // One host, known to all who stayed, and none still gathering.
    const quint32 host = stayed.front()->Host;
    for (Node* n : stayed) {
        if (n->Host != host)
            fault << "player " << n->Id << " follows " << n->Host << ", not " << host << "\n";
        if (n->Order.Recovering())
            fault << "player " << n->Id << " still gathers the order\n";
    }
    if (std::none_of(stayed.begin(), stayed.end(), [&](Node* n) { return n->Id == host; }))
        fault << "the host " << host << " did not stay\n";

    // The one order: every entry that anyone who stayed applied, the same
    // wherever it was applied, each player's in rising numbers.
    std::map<quint64, TDXPlayOrdered> order;
    for (Node* n : stayed) {
        quint64 last = 0;
        for (const TDXPlayOrdered& e : n->Applied) {
            if (e.Number <= last)
                fault << "player " << n->Id << " applied " << Name(e) << " after #" << last << "\n";
            last = e.Number;
            const auto [at, added] = order.emplace(e.Number, e);
            if (!added && !Same(at->second, e))
                fault << "player " << n->Id << " applied " << Name(e) << ", another had "
                      << Name(at->second) << "\n";
        }
    }
    // Everyone took the same entries, and one who stayed alone never
    // applied its own: those are the gaps, in its own count.
    const quint64 end = stayed.front()->Order.Last();
    for (Node* n : stayed)
        if (n->Order.Last() != end)
            fault << "player " << n->Id << " took entries up to #" << n->Order.Last() << ", "
                  << stayed.front()->Id << " up to #" << end << "\n";
    if (stayed.size() == 1) {
        Node& alone = *stayed.front();
        quint64 seq = 0;
        for (quint64 number = 1; number <= end && seq < alone.Sent; ++number)
            if (!order.contains(number))
                order[number] = {number,   0,     Kind::Message,
                                 alone.Id, ++seq, Encode({alone.Id, seq})};
    }
    if (order.size() != end || (!order.empty() && order.rbegin()->first != end))
        fault << "entries missing below #" << end << "\n";
    // Each applied everything but its own blocks.
    for (Node* n : stayed) {
        std::set<quint64> applied;
        for (const TDXPlayOrdered& e : n->Applied)
            applied.insert(e.Number);
        for (const auto& [number, e] : order) {
            const bool own = e.What == Kind::Message && e.Sender == n->Id;
            if (own == applied.contains(number))
                fault << "player " << n->Id << (own ? " applied its own " : " never applied ")
                      << Name(e) << "\n";
        }
    }

    // Each sender's blocks in its own order, none twice; the blocks of those
    // who stayed all there; nothing from a player after its leaving, and
    // every leaver's leaving once.
    std::map<Block, quint64> numberOf;
    std::map<quint32, quint64> lastSeq;
    std::map<quint32, int> leavings;
    for (const auto& [number, e] : order) {
        if (e.What == Kind::Left) {
            ++leavings[e.Sender];
            continue;
        }
        if (leavings.contains(e.Sender))
            fault << Name(e) << " after its sender's leaving\n";
        if (e.Seq != lastSeq[e.Sender] + 1)
            fault << Name(e) << " follows block " << lastSeq[e.Sender] << " of its sender\n";
        lastSeq[e.Sender] = e.Seq;
        numberOf[{e.Sender, e.Seq}] = number;
    }
    for (auto& n : world.Nodes) {
        const bool stays = world.Active(*n);
        if (stays && lastSeq[n->Id] != n->Sent)
            fault << "player " << n->Id << " stayed, but " << n->Sent - lastSeq[n->Id]
                  << " of its blocks are not in the order\n";
        if (leavings[n->Id] != (stays ? 0 : 1))
            fault << "player " << n->Id << (stays ? " stayed" : " left") << " and has "
                  << leavings[n->Id] << " leavings in the order\n";
    }

    // Causal order: a block comes after everything its sender had applied
    // or sent before it. Each sender's blocks are in the order in its own
    // count, so what it had seen is walked once, block by block.
    for (auto& n : world.Nodes) {
        size_t seen = 0;
        quint64 latest = 0;
        std::optional<Block> missing;
        Block latestBlock{};
        for (quint64 seq = 1; seq <= lastSeq[n->Id]; ++seq) {
            for (; seen < n->SeenAtSend[seq]; ++seen) {
                const Block b = n->Seen[seen];
                const auto at = numberOf.find(b);
                if (at == numberOf.end())
                    missing = missing.value_or(b);
                else if (at->second > latest)
                    std::tie(latest, latestBlock) = std::pair(at->second, b);
            }
            const quint64 number = numberOf[{n->Id, seq}];
            if (missing)
                fault << "block " << n->Id << "." << seq << " at #" << number
                      << " was sent after block " << missing->Sender << "." << missing->Seq
                      << " had been applied, which is not in the order\n";
            else if (latest > number)
                fault << "block " << n->Id << "." << seq << " at #" << number
                      << " was sent after block " << latestBlock.Sender << "." << latestBlock.Seq
                      << " had been applied, which is at #" << latest << "\n";
            if (missing || latest > number)
                break;
        }
    }
    return fault.str();
}

// Schedules of one kind and size: a given seed, or as many fresh ones as
// asked.
// A sanitized build looks for memory faults, which any schedule shows, and
// runs many times slower: the largest run takes a share of its schedules
// there.
constexpr int ScheduleShare = AddressSanitized ? 40 : 1;

void RunSchedules(const Mix& mix, int players, int schedules, int steps)
{
    std::vector<quint64> seeds;
    if (const QByteArray given = qgetenv("PELMIO_ORDER_SEED"); !given.isEmpty()) {
        seeds.push_back(given.toULongLong());
    } else {
        std::random_device device;
        const quint64 base = (quint64(device()) << 32) | device();
        for (int i = 0; i < schedules; ++i)
            seeds.push_back(base + quint64(i) * 0x9e3779b97f4a7c15ull);
    }
    for (quint64 seed : seeds) {
        const std::string fault = Run(mix, players, seed, steps);
        ASSERT_TRUE(fault.empty())
            << mix.Name << ", " << players << " players, PELMIO_ORDER_SEED=" << seed << "\n"
            << fault;
    }
}

class OrderSchedules : public ::testing::TestWithParam<int>
{
};

const Mix Plain{"plain", false, false, false};

// The kinds of schedules beyond the plain ones: each on its own, so that a
// failure names what caused it, and all at once.
const Mix Mixes[] = {
    {"cuts", true, false, false},
    {"stalls", false, true, false},
    {"floods", false, false, true},
    {"all", true, true, true},
};

class CutSchedules : public ::testing::TestWithParam<std::tuple<Mix, int>>
{
};

std::string MixName(const ::testing::TestParamInfo<CutSchedules::ParamType>& info)
{
    return std::string(std::get<0>(info.param).Name) + "_" +
           std::to_string(std::get<1>(info.param));
}

} // namespace

TEST_P(OrderSchedules, LeaveEveryoneWhoStaysWithOneCausalOrder)
{
    RunSchedules(Plain, GetParam(), 1500, 600);
}

INSTANTIATE_TEST_SUITE_P(Players, OrderSchedules, ::testing::Values(2, 3, 4, 5, 8),
                         [](const auto& info) { return std::to_string(info.param); });

TEST_P(CutSchedules, LeaveOneSideWithOneCausalOrder)
{
    const auto& [mix, players] = GetParam();
    RunSchedules(mix, players, mix.Schedules, 600);
}

INSTANTIATE_TEST_SUITE_P(Players, CutSchedules,
                         ::testing::Combine(::testing::ValuesIn(Mixes),
                                            ::testing::Values(2, 3, 4, 5, 6, 8)),
                         MixName);

// A goodbye taken for the host's after this player found the others silent
// must not let it go on alone while they go on without it.
INSTANTIATE_TEST_SUITE_P(LateGoodbyes, CutSchedules,
                         ::testing::Combine(::testing::Values(Mix{"late_goodbyes", true, true, true,
                                                                  true, 20000 / ScheduleShare}),
                                            ::testing::Values(3, 4, 5, 6, 8)),
                         MixName);

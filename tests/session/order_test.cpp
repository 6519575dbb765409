// The order of game blocks and leavers, apart from sockets and clocks:
// players joined by simulated links that keep each link's order but
// interleave links at random, through thousands of random schedules of
// sends, deliveries, ticks, freezes, kills (the host's too) and late
// noticing of deaths. After each schedule has settled, everyone who stayed
// must have applied the same entries in the same order, every block after
// all that its sender had applied before sending it, and a leaver's blocks
// by all or by none.
//
// A failure names its seed; PELMIO_ORDER_SEED=<seed> runs that one schedule.
#include "TDXPlayOrder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <algorithm>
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

// A frame in flight; a takeover is the session's own frame, sent before
// the new host's first entries on the same link.
struct Frame_
{
    std::optional<Frame> Type; // none: a takeover naming Old
    QByteArray Body;
    quint32 Old = 0;
};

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
    void Noticed(quint32 dead);
    void LeaveHost(quint32 oldHost);

    World& World_;
    const quint32 Id;
    TDXPlayOrder Order;
    quint32 Host = 1;
    bool Alive = true;
    bool Out = false; // its session is lost
    bool Frozen = false;
    std::set<quint32> Members; // join order is id order
    std::set<quint32> Dead;    // noticed dead
    std::set<quint32> Cut;     // frames from these are not taken any more
    std::vector<TDXPlayOrdered> Applied;
    quint64 Sent = 0;
    // What this player's game had seen when it sent each of its blocks.
    std::map<quint64, std::vector<Block>> SeenAtSend;
    std::vector<Block> Seen;
    std::set<quint32> Dropping; // as the host
};

class World
{
public:
    World(int players, quint64 seed) : Random(seed)
    {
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

    void Post(quint32 from, quint32 to, Frame_ frame)
    {
        if (from != to && At(from).Alive && !At(from).Out)
            Links[{from, to}].push_back(std::move(frame));
    }

    // Noticing of a death: each living player sees it at some later step.
    void Kill(quint32 id)
    {
        Node& n = At(id);
        n.Alive = false;
        // Whatever it had sent last may never arrive.
        for (auto& [link, frames] : Links)
            if (link.first == id && !frames.empty())
                frames.resize(Pick(frames.size() + 1));
        for (auto& other : Nodes)
            if (other->Id != id)
                Notices.push_back({other->Id, id});
    }

    // Out of the session: its links close, and everyone sees that.
    void GoOut(quint32 id)
    {
        if (At(id).Out)
            return;
        At(id).Out = true;
        for (auto& other : Nodes)
            if (other->Id != id)
                Notices.push_back({other->Id, id});
    }

    // One random step; false when nothing was left to do.
    bool Step(bool settling)
    {
        const int choice = int(Pick(100));
        if (!settling) {
            if (choice < 8)
                return Send();
            if (choice < 10)
                return Freeze();
            if (choice < 11 && Kills < int(Nodes.size()) - 2)
                return KillSomeone(choice % 2 == 0);
        }
        if (choice < 20)
            return Tick();
        if (choice < 30 && Notice())
            return true;
        return Deliver() || Notice() || Tick();
    }

    bool Active(const Node& n) const { return n.Alive && !n.Out && !n.Frozen; }

    bool Send()
    {
        Node& n = At(quint32(Pick(Nodes.size()) + 1));
        if (!Active(n))
            return false;
        const Block b{n.Id, ++n.Sent};
        n.SeenAtSend[b.Seq] = n.Seen;
        n.Seen.push_back(b);
        n.Order.Send(Encode(b));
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
        if (!At(id).Alive || At(id).Out)
            return false;
        ++Kills;
        Kill(id);
        return true;
    }

    bool Tick()
    {
        Node& n = At(quint32(Pick(Nodes.size()) + 1));
        if (!Active(n))
            return false;
        n.Order.Tick();
        return true;
    }

    bool Notice()
    {
        std::vector<size_t> ready;
        for (size_t i = 0; i < Notices.size(); ++i)
            if (!At(Notices[i].first).Frozen)
                ready.push_back(i);
        if (ready.empty())
            return false;
        const size_t i = ready[Pick(ready.size())];
        const auto [who, dead] = Notices[i];
        Notices.erase(Notices.begin() + long(i));
        if (At(who).Alive && !At(who).Out)
            At(who).Noticed(dead);
        return true;
    }

    bool Deliver()
    {
        std::vector<std::pair<quint32, quint32>> ready;
        for (auto& [link, frames] : Links)
            if (!frames.empty() && !At(link.second).Frozen)
                ready.push_back(link);
        if (ready.empty())
            return false;
        const auto link = ready[Pick(ready.size())];
        Frame_ frame = Links[link].front();
        Links[link].pop_front();
        Node& to = At(link.second);
        if (!to.Alive || to.Out || to.Cut.contains(link.first))
            return true;
        if (!frame.Type) {
            // The next in line says the host is gone: followed at once if
            // this player takes it for the next in line as well.
            if (to.Host == frame.Old && to.Host != to.Id) {
                to.Dead.insert(frame.Old);
                if (to.Successor() == link.first)
                    to.LeaveHost(frame.Old);
                else
                    to.Dead.erase(frame.Old);
            }
            return true;
        }
        if (!to.Order.OnFrame(link.first, *frame.Type, frame.Body))
            Breaches << "player " << to.Id << " refused a frame of type " << int(*frame.Type)
                     << " from " << link.first << "\n";
        return true;
    }

    bool Quiet() const
    {
        for (const auto& [link, frames] : Links)
            if (!frames.empty())
                return false;
        return Notices.empty();
    }

    size_t Pick(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(Random); }

    std::vector<std::unique_ptr<Node>> Nodes;
    std::map<std::pair<quint32, quint32>, std::deque<Frame_>> Links;
    std::vector<std::pair<quint32, quint32>> Notices; // who notices, whose death
    std::mt19937_64 Random;
    int Kills = 0;
    std::ostringstream Breaches;
};

// An encoded frame is its length, its type byte and its body.
void Node::ToHost(const QByteArray& frame)
{
    World_.Post(Id, Host, {Frame(quint8(frame[4])), frame.mid(5), 0});
}

void Node::ToMember(quint32 id, const QByteArray& frame)
{
    World_.Post(Id, id, {Frame(quint8(frame[4])), frame.mid(5), 0});
}

void Node::Apply(const TDXPlayOrdered& entry)
{
    Applied.push_back(entry);
    if (entry.What == Kind::Message) {
        Seen.push_back(Decode(entry.Data));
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

void Node::Noticed(quint32 dead)
{
    if (!Members.contains(dead))
        return;
    Dead.insert(dead);
    if (Host == Id) {
        Cut.insert(dead);
        if (Dropping.insert(dead).second)
            Order.Leave(dead);
    } else if (dead == Host) {
        LeaveHost(dead);
    }
}

void Node::LeaveHost(quint32 oldHost)
{
    Cut.insert(oldHost);
    Host = Successor();
    if (Host != Id) {
        Order.FollowHost(Host);
        return;
    }
    std::vector<quint32> staying;
    for (quint32 m : Members)
        if (m != Id && !Dead.contains(m)) {
            staying.push_back(m);
            World_.Post(Id, m, {std::nullopt, {}, oldHost});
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

// Runs one schedule to its end and says what went wrong, if anything.
std::string Run(int players, quint64 seed, int steps)
{
    World world(players, seed);
    for (int i = 0; i < steps; ++i)
        world.Step(false);
    for (auto& n : world.Nodes)
        n->Frozen = false;
    bool settled = false;
    for (int i = 0; i < 200000 && !settled; ++i) {
        if (world.Quiet()) {
            for (auto& n : world.Nodes)
                if (world.Active(*n))
                    n->Order.Tick();
            settled = world.Quiet();
        } else {
            world.Step(true);
        }
    }
    std::ostringstream fault;
    fault << world.Breaches.str();
    if (!settled)
        return fault.str() + "the players never settled\n";

    std::vector<Node*> stayed;
    for (auto& n : world.Nodes)
        if (world.Active(*n))
            stayed.push_back(n.get());
    if (stayed.empty())
        return fault.str() + "nobody stayed\n";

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
    const quint64 end = order.empty() ? 0 : order.rbegin()->first;
    if (order.size() != end)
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
    // or sent before it.
    for (const auto& [block, number] : numberOf)
        for (const Block& seen : world.At(block.Sender).SeenAtSend[block.Seq]) {
            const auto before = numberOf.find(seen);
            if (before == numberOf.end() || before->second > number)
                fault << "block " << block.Sender << "." << block.Seq << " at #" << number
                      << " was sent after block " << seen.Sender << "." << seen.Seq
                      << " had been applied, which is "
                      << (before == numberOf.end() ? std::string("not in the order")
                                                   : "at #" + std::to_string(before->second))
                      << "\n";
        }
    return fault.str();
}

// Schedules of one size: a given seed, or as many fresh ones as asked.
void RunSchedules(int players, int schedules, int steps)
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
        const std::string fault = Run(players, seed, steps);
        ASSERT_TRUE(fault.empty()) << players << " players, PELMIO_ORDER_SEED=" << seed << "\n"
                                   << fault;
    }
}

class OrderSchedules : public ::testing::TestWithParam<int>
{
};

} // namespace

TEST_P(OrderSchedules, LeaveEveryoneWhoStaysWithOneCausalOrder)
{
    RunSchedules(GetParam(), 1500, 600);
}

INSTANTIATE_TEST_SUITE_P(Players, OrderSchedules, ::testing::Values(2, 3, 4, 5, 8),
                         [](const auto& info) { return std::to_string(info.param); });

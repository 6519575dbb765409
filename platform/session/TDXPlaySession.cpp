#include "TDXPlaySession.h"

#include "TDXPlayJoiner.h"
#include "TDXPlayLink.h"
#include "TDXPlayLog.h"

#include <QHostInfo>
#include <QTcpSocket>
#include <algorithm>

using namespace TDXPlayProtocol;
using TDXPlayLog::Quoted;

namespace {

QString CannotOpen(const QString& session)
{
    return QStringLiteral("Session %1 cannot be opened").arg(session);
}

TDXPlayEntry EntryOf(const TDXPlayMember& m)
{
    return {m.Id, m.Seq, m.Name, m.Address, m.Port, m.Token};
}

TDXPlayMember MemberOf(const TDXPlayEntry& e)
{
    TDXPlayMember m;
    m.Id = e.Id;
    m.Seq = e.Seq;
    m.Name = e.Name;
    m.Address = e.Address;
    m.Port = e.Port;
    m.Token = e.Token;
    return m;
}

} // namespace

TDXPlaySession::TDXPlaySession(QObject* parent)
    : QObject(parent), FGate(new TDXPlayGate(this)), FTick(new QTimer(this)),
      FCatchUp(new QTimer(this))
{
    FCatchUp->setInterval(10);
    connect(FCatchUp, &QTimer::timeout, this, &TDXPlaySession::CheckGameQueue);
    connect(FGate, &TDXPlayGate::Knock, this, &TDXPlaySession::OnKnock);
    connect(FGate, &TDXPlayGate::Refused, this, &TDXPlaySession::LogRefusal);
    connect(FTick, &QTimer::timeout, this, &TDXPlaySession::OnTick);
}

TDXPlaySession::~TDXPlaySession()
{
    Shutdown(true);
}

// ---- Opening ---------------------------------------------------------------

void TDXPlaySession::Open(const TDXPlayOpenRequest& request, Done done)
{
    Shutdown(true);
    if (request.NewSession)
        Host(request, done);
    else
        Join(request, done);
}

void TDXPlaySession::Send(const QByteArray& block)
{
    if (FOpen)
        FOrder.Send(block);
}

void TDXPlaySession::Close()
{
    Shutdown(true);
}

bool TDXPlaySession::LinkedToAll() const
{
    const std::vector<TDXPlayMember*> others = FRoster.Others();
    return FOpen && std::all_of(others.begin(), others.end(), [](const TDXPlayMember* m) {
               return m->Link && m->Linked && !m->Lost;
           });
}

void TDXPlaySession::Host(const TDXPlayOpenRequest& request, const Done& done)
{
    // The host name says where to look for a session, not where to offer
    // one: a host bound to the default "localhost" could never be joined
    // from another machine, so it listens on every address.
    const QHostAddress address(QHostAddress::Any);
    // A port of 0 from the player means the default one; the system picks
    // only for a host told to take any free port.
    const quint16 asked = request.AnyFreePort ? 0 : request.Port != 0 ? request.Port : DefaultPort;
    if (!FGate->Listen(address, asked)) {
        done(Failure(CannotOpen(request.SessionName)));
        return;
    }
    const quint16 port = FGate->Port();
    StartSession(request, port);
    TDXPlayMember local;
    local.Id = FRoster.FreshId();
    local.Name = FPlayerName;
    local.Local = true;
    FRoster.Add(local);
    FLocalId = FHostId = local.Id;
    FOrder.Start(FLocalId, FHostId, 0);
    qCDebug(lcSession, "%08x: hosts session %s on port %d as %s", FLocalId,
            qUtf8Printable(Quoted(FSessionName)), int(port), qUtf8Printable(Quoted(FPlayerName)));
    done(Result());
}

void TDXPlaySession::Join(const TDXPlayOpenRequest& request, const Done& done)
{
    TDXPlayOpenRequest target = request;
    target.Port = request.Port != 0 ? request.Port : DefaultPort;
    FJoiner = new TDXPlayJoiner(
        target, [this] { return ListenMesh(); }, this);
    connect(FJoiner, &TDXPlayJoiner::Welcomed, this,
            [this, target, done](TDXPlayLink* link, const TDXPlayWelcome& welcome) {
                StartSession(target, target.Port);
                OnWelcomed(link, welcome, done);
            });
    connect(FJoiner, &TDXPlayJoiner::Failed, this,
            [this, done](const QString& error) { done(Failure(error)); });
    FJoiner->Start();
}

quint16 TDXPlaySession::ListenMesh()
{
    // On every address: a player that reached the host over loopback is
    // still reached from other machines, at this machine's own address.
    FGate->CloseAll();
    return FGate->Listen(QHostAddress::Any, 0) ? FGate->Port() : 0;
}

void TDXPlaySession::OnWelcomed(TDXPlayLink* link, const TDXPlayWelcome& welcome, const Done& done)
{
    FJoiner->deleteLater();
    FJoiner = nullptr;
    if (!AcceptWelcome(link, welcome)) {
        link->deleteLater();
        done(Failure(CannotOpen(FSessionName)));
        return;
    }
    qCDebug(lcSession, "%08x: joined session %s as %s, host %08x, %d players", FLocalId,
            qUtf8Printable(Quoted(FSessionName)), qUtf8Printable(Quoted(FPlayerName)), FHostId,
            FRoster.Count());
    done(Result());
}

bool TDXPlaySession::AcceptWelcome(TDXPlayLink* hostLink, const TDXPlayWelcome& welcome)
{
    // A welcome that contradicts itself is a refusal.
    const bool hostListed =
        std::any_of(welcome.Members.begin(), welcome.Members.end(),
                    [&](const TDXPlayEntry& e) { return e.Id == welcome.HostId; });
    if (!hostListed)
        return false;
    TDXPlayMember local;
    local.Id = welcome.YourId;
    local.Seq = welcome.YourSeq;
    local.Name = FPlayerName;
    local.Local = true;
    FRoster.Add(local);
    for (const TDXPlayEntry& e : welcome.Members)
        if (FRoster.Find(e.Id)) {
            FRoster.Clear();
            return false;
        } else {
            FRoster.Add(MemberOf(e));
        }
    FLocalId = welcome.YourId;
    FHostId = welcome.HostId;
    FOrder.Start(FLocalId, FHostId, welcome.Ordered);
    for (TDXPlayMember* m : FRoster.Others()) {
        if (m->Id == FHostId) {
            Watch(hostLink);
            Attach(*m, hostLink);
            m->Linked = true;
        } else {
            ConnectTo(*m);
        }
    }
    return true;
}

void TDXPlaySession::StartSession(const TDXPlayOpenRequest& request, quint16 port)
{
    FOpen = true;
    FSessionName = request.SessionName;
    FPlayerName = request.PlayerName;
    FApplication = request.Application;
    FMaxPlayers = request.MaxPlayers;
    FSessionPort = port;
    FGeneration = request.Generation;
    FTick->start(TickMs);
    FTickClock.start();
}

TDXPlayOpenResult TDXPlaySession::Result() const
{
    TDXPlayOpenResult result;
    result.LocalId = FLocalId;
    // The host flag at the open: the local player is alone.
    result.IsHost = FRoster.Count() == 1;
    result.Port = FSessionPort;
    for (const TDXPlayMember* m : FRoster.Others())
        result.Others.append({m->Id, m->Name});
    return result;
}

TDXPlayOpenResult TDXPlaySession::Failure(const QString& error)
{
    Shutdown(false);
    TDXPlayOpenResult result;
    result.Error = error;
    return result;
}

// ---- Links that knock at the gate -------------------------------------------

void TDXPlaySession::OnKnock(TDXPlayLink* link, quint8 type, const QByteArray& body)
{
    Watch(link);
    if (!FOpen || FLocalId == 0)
        link->Abort(QStringLiteral("no session open here yet"));
    else if (type == quint8(Frame::Hello))
        OnJoinRequest(link, body);
    else if (type == quint8(Frame::PeerHello))
        OnPeerRequest(link, body);
    else if (type == quint8(Frame::Resume))
        OnResume(link, body);
    else
        link->Abort(QStringLiteral("a first frame of type %1, neither Hello, PeerHello nor Resume")
                        .arg(type));
}

void TDXPlaySession::OnResume(TDXPlayLink* fresh, const QByteArray& body)
{
    // A link of ours goes on over this fresh connection; the key it showed
    // when it was opened is its proof.
    const std::optional<TDXPlayResume> resume = TDXPlayWire::ReadResume(body);
    if (resume)
        for (TDXPlayMember* m : FRoster.Others())
            if (m->Link && m->Link->Adopt(*fresh, *resume)) {
                fresh->deleteLater();
                return;
            }
    fresh->Abort(resume ? QStringLiteral("a Resume for no link of ours")
                        : QStringLiteral("a malformed Resume"));
}

void TDXPlaySession::OnJoinRequest(TDXPlayLink* link, const QByteArray& body)
{
    const std::optional<TDXPlayHello> hello = TDXPlayWire::ReadHello(body);
    if (!hello) {
        link->Abort(QStringLiteral("a malformed Hello"));
        return;
    }
    // Only the host lets players in.
    if (!IsHost()) {
        Refuse(link,
               {Refusal::CannotOpen, QStringLiteral("a Hello, but this player is not the host")});
        return;
    }
    // A new host lets players in once everyone who stays has the same order.
    if (FOrder.Recovering()) {
        Refuse(link, {Refusal::CannotOpen,
                      QStringLiteral("a Hello while this new host gathers the order")});
        return;
    }
    if (const auto refusal = RefusalFor(*hello)) {
        Refuse(link, *refusal);
        return;
    }
    Welcome(link, *hello);
}

std::optional<TDXPlaySession::HelloRefusal>
TDXPlaySession::RefusalFor(const TDXPlayHello& hello) const
{
    if (hello.Version != Version)
        return HelloRefusal{
            Refusal::CannotOpen,
            QStringLiteral("protocol version %1, not %2").arg(hello.Version).arg(Version)};
    // The all-zero application id looks among every application's sessions.
    if (!hello.Application.isNull() && hello.Application != FApplication)
        return HelloRefusal{Refusal::NotFound,
                            QStringLiteral("application %1").arg(hello.Application.toString())};
    if (hello.Session.compare(FSessionName, Qt::CaseInsensitive) != 0)
        return HelloRefusal{Refusal::NotFound,
                            QStringLiteral("no session named %1").arg(Quoted(hello.Session))};
    if (FMaxPlayers > 0 && FRoster.Count() >= FMaxPlayers)
        return HelloRefusal{Refusal::CannotOpen,
                            QStringLiteral("the session is full (MaxPlayers %1)").arg(FMaxPlayers)};
    if (CutName(hello.Player).isEmpty())
        return HelloRefusal{Refusal::CannotOpen, QStringLiteral("no player name")};
    if (hello.MeshPort == 0)
        return HelloRefusal{Refusal::CannotOpen, QStringLiteral("no mesh port")};
    return std::nullopt;
}

void TDXPlaySession::Refuse(TDXPlayLink* link, const HelloRefusal& refusal)
{
    LogRefusal(link->Where(), refusal.Why);
    link->Send(TDXPlayWire::Refuse(refusal.Told));
    link->Close();
    link->deleteLater();
}

void TDXPlaySession::LogRefusal(const QString& from, const QString& why) const
{
    qCDebug(lcSession, "%08x: refused a connection from %s: %s", FLocalId, qUtf8Printable(from),
            qUtf8Printable(why));
}

void TDXPlaySession::Welcome(TDXPlayLink* link, const TDXPlayHello& hello)
{
    TDXPlayMember joiner;
    joiner.Id = FRoster.FreshId();
    joiner.Seq = FRoster.NextSeq();
    joiner.Name = CutName(hello.Player);
    joiner.Address = WithoutIpv4Mapping(link->PeerAddress()).toString();
    joiner.Port = hello.MeshPort;

    TDXPlayWelcome welcome{joiner.Id, joiner.Seq, FLocalId, FOrder.Last(), {}};
    for (TDXPlayMember* m : FRoster.All()) {
        TDXPlayEntry entry = EntryOf(*m);
        if (m->Local) {
            // The joiner reaches the host over the link it came by.
            entry.Address.clear();
            entry.Port = 0;
            entry.Token.clear();
        } else {
            // Each pair of players gets a token of its own, so that no third
            // player can pose as either of them.
            entry.Token = NewToken();
            entry.Address = Announced(entry.Address, link);
            TDXPlayEntry told = EntryOf(joiner);
            told.Token = entry.Token;
            told.Address = Announced(told.Address, m->Link);
            SendTo(*m, TDXPlayWire::Joined(told));
        }
        welcome.Members.append(entry);
    }
    link->Send(TDXPlayWire::Welcome(welcome));
    TDXPlayMember& added = FRoster.Add(joiner);
    Attach(added, link);
    added.Linked = true;
    FOrder.AddMember(added.Id);
    qCDebug(lcSession, "%08x: player %08x %s joined from %s", FLocalId, added.Id,
            qUtf8Printable(Quoted(added.Name)), qUtf8Printable(link->Where()));
    Notify(TDXPlayNotice::Kind::Added, added.Id, added.Name);
}

QString TDXPlaySession::Announced(const QString& known, const TDXPlayLink* to) const
{
    return to ? AnnouncedAddress(known, to->PeerAddress(), to->LocalAddress()) : known;
}

void TDXPlaySession::OnPeerRequest(TDXPlayLink* link, const QByteArray& body)
{
    const std::optional<TDXPlayPeerHello> hello = TDXPlayWire::ReadPeerHello(body);
    if (!hello) {
        link->Abort(QStringLiteral("a malformed PeerHello"));
        return;
    }
    if (hello->ToId != FLocalId) {
        link->Abort(QStringLiteral("a PeerHello for %1").arg(TDXPlayLog::Id(hello->ToId)));
        return;
    }
    // The host may not have told us of this player yet; its pings keep the
    // link alive while it waits.
    link->StartKeepAlive();
    if (AdmitPeer(link, *hello) == Admission::Wait) {
        if (FHeld.size() >= MaxHeldLinks) {
            link->Abort(
                QStringLiteral("%1 mesh links wait for the host's word already").arg(MaxHeldLinks));
            return;
        }
        FHeld.append({link, *hello, {}});
        FHeld.last().Since.start();
    }
}

TDXPlaySession::Admission TDXPlaySession::AdmitPeer(TDXPlayLink* link,
                                                    const TDXPlayPeerHello& hello)
{
    TDXPlayMember* m = FRoster.Find(hello.FromId);
    if (!m)
        return Admission::Wait;
    if (const QString why = PeerRefusalFor(*m, hello.Token); !why.isEmpty()) {
        link->Abort(why);
        return Admission::Refused;
    }
    Attach(*m, link, TDXPlayWire::PeerWelcome(m->Token));
    m->Linked = true;
    return Admission::Admitted;
}

QString TDXPlaySession::PeerRefusalFor(const TDXPlayMember& member, const QByteArray& token) const
{
    const QString id = TDXPlayLog::Id(member.Id);
    if (member.Local)
        return QStringLiteral("a PeerHello from our own id");
    if (member.Link)
        return QStringLiteral("a PeerHello from %1, linked already").arg(id);
    if (member.Lost)
        return QStringLiteral("a PeerHello from %1, reported lost").arg(id);
    if (!SameToken(member.Token, token))
        return QStringLiteral("a PeerHello from %1 with a wrong token").arg(id);
    return {};
}

void TDXPlaySession::RetryHeld()
{
    const QList<HeldPeer> held = FHeld;
    FHeld.clear();
    for (const HeldPeer& h : held)
        if (!h.Link->IsDown() && AdmitPeer(h.Link, h.Hello) == Admission::Wait)
            FHeld.append(h);
}

bool TDXPlaySession::ForgetHeld(TDXPlayLink* link)
{
    const auto held = std::find_if(FHeld.begin(), FHeld.end(),
                                   [link](const HeldPeer& h) { return h.Link == link; });
    if (held == FHeld.end())
        return false;
    FHeld.erase(held);
    return true;
}

// ---- The mesh ----------------------------------------------------------------

void TDXPlaySession::Watch(TDXPlayLink* link)
{
    link->setParent(this);
    connect(link, &TDXPlayLink::Down, this, &TDXPlaySession::OnLinkDown, Qt::UniqueConnection);
    connect(link, &TDXPlayLink::Resumed, this, &TDXPlaySession::OnLinkResumed,
            Qt::UniqueConnection);
}

void TDXPlaySession::OnLinkResumed(TDXPlayLink* link, quint64 again)
{
    qCDebug(lcSession, "%08x: link to %08x goes on over a fresh connection, %llu frames sent again",
            FLocalId, link->PeerId, static_cast<unsigned long long>(again));
}

void TDXPlaySession::Attach(TDXPlayMember& member, TDXPlayLink* link, const QByteArray& first)
{
    member.Link = link;
    link->PeerId = member.Id;
    connect(link, &TDXPlayLink::FrameArrived, this, &TDXPlaySession::OnFrame, Qt::UniqueConnection);
    if (!first.isEmpty())
        link->Send(first);
    for (const QByteArray& frame : std::as_const(member.Outbox))
        link->Send(frame);
    member.Outbox.clear();
    link->StartKeepAlive();
    link->Hold(false);
}

void TDXPlaySession::ConnectTo(TDXPlayMember& member)
{
    auto* socket = new QTcpSocket;
    auto* link = new TDXPlayLink(socket, this);
    Watch(link);
    Attach(member, link, TDXPlayWire::PeerHello({FLocalId, member.Id, member.Token}));
    socket->connectToHost(member.Address, member.Port);
}

void TDXPlaySession::Detach(TDXPlayMember& member)
{
    TDXPlayLink* link = member.Link;
    member.Link = nullptr;
    if (!link)
        return;
    link->disconnect(this);
    link->Close();
    link->deleteLater();
}

void TDXPlaySession::SendTo(TDXPlayMember& member, const QByteArray& frame)
{
    if (member.Link)
        member.Link->Send(frame);
    else if (!member.Lost)
        member.Outbox.append(frame);
}

void TDXPlaySession::Broadcast(const QByteArray& frame)
{
    for (TDXPlayMember* m : FRoster.Others())
        SendTo(*m, frame);
}

void TDXPlaySession::OnFrame(TDXPlayLink* link, quint8 type, const QByteArray& body)
{
    // What was waiting while we stood still is no longer news.
    if (StoodStill()) {
        LoseSession(StandstillReason());
        return;
    }
    TDXPlayMember* from = FRoster.FindByLink(link);
    // A link that breaks the protocol is taken down; that is all.
    if (!from || !OnMeshFrame(*from, Frame(type), body))
        link->Abort(QStringLiteral("protocol breach: a frame of type %1 out of place or malformed")
                        .arg(type));
}

bool TDXPlaySession::OnMeshFrame(TDXPlayMember& from, Frame type, const QByteArray& body)
{
    switch (type) {
    case Frame::Ping:
        return true;
    case Frame::PeerWelcome: {
        const auto token = TDXPlayWire::ReadToken(body);
        if (from.Linked || !token || !SameToken(*token, from.Token))
            return false;
        from.Linked = true;
        return true;
    }
    case Frame::Submit:
        if (!from.Linked)
            return false;
        Meter(from, body);
        return FOrder.OnFrame(from.Id, type, body);
    case Frame::Ordered:
    case Frame::Recovered:
    case Frame::Ack:
        return from.Linked && FOrder.OnFrame(from.Id, type, body);
    case Frame::Leave:
        from.Leaving = true;
        return true;
    case Frame::Lost: {
        const auto id = TDXPlayWire::ReadId(body);
        if (!from.Linked || !id)
            return false;
        // A member that saw the host go before we did sends its reports to
        // us as the next host; we may well be, once our own link to the old
        // host times out, so they wait for that.
        if (IsHost())
            OnReport(from, *id);
        else
            KeepReport(from.Id, *id);
        return true;
    }
    case Frame::Dropped:
        // From another member: it lets go of us on the host's word.
        if (from.Id != FHostId) {
            from.Unlinked = true;
            return true;
        }
        [[fallthrough]];
    case Frame::Joined:
        return from.Linked && from.Id == FHostId && !from.Local && OnHostFrame(type, body);
    case Frame::Takeover:
        return OnTakeover(from, body);
    default:
        return false;
    }
}

bool TDXPlaySession::OnHostFrame(Frame type, const QByteArray& body)
{
    if (type == Frame::Dropped) {
        LoseSession(QStringLiteral("dropped by the host %1").arg(TDXPlayLog::Id(FHostId)));
        return true;
    }
    const auto entry = TDXPlayWire::ReadJoined(body);
    if (!entry || FRoster.Find(entry->Id))
        return false;
    AddMember(*entry);
    return true;
}

bool TDXPlaySession::OnTakeover(TDXPlayMember& from, const QByteArray& body)
{
    // The player next in line says the host is gone: it has taken over, and
    // so must we, even if our own link to the old host is not dead yet.
    const auto id = TDXPlayWire::ReadId(body);
    if (!id || !from.Linked)
        return false;
    if (*id == FHostId && !IsHost() && FRoster.Successor(FHostId) == &from) {
        LoseHost(true,
                 QStringLiteral("%1, next in line, says it is gone").arg(TDXPlayLog::Id(from.Id)));
    }
    return true;
}

void TDXPlaySession::OnLinkDown(TDXPlayLink* link)
{
    link->deleteLater();
    TDXPlayMember* m = ForgetHeld(link) ? nullptr : FRoster.FindByLink(link);
    // Held, or taken down at its first frame: it never was a player's link.
    if (!m) {
        LogRefusal(link->Where(), link->WhyDown());
        return;
    }
    m->Link = nullptr;
    m->Gone = m->Leaving || (!link->WentSilent() && !m->Unlinked);
    const QString why = m->Leaving ? QStringLiteral("it said goodbye") : link->WhyDown();
    qCDebug(lcSession, "%08x: link to %08x down: %s", FLocalId, m->Id, qUtf8Printable(why));
    OnMemberDown(*m, why);
}

void TDXPlaySession::OnMemberDown(TDXPlayMember& member, const QString& why)
{
    if (StoodStill())
        LoseSession(StandstillReason());
    else if (IsHost() && !member.Gone && !Majority().Holds())
        LoseSession(QStringLiteral("%1 fell silent, and this host is cut off from the majority: %2")
                        .arg(TDXPlayLog::Id(member.Id), MajorityCount()));
    else if (IsHost())
        Drop(member.Id, why);
    else if (member.Id == FHostId)
        LoseHost(false, why);
    else
        ReportLost(member, why);
}

TDXPlayMajority TDXPlaySession::Majority() const
{
    TDXPlayMajority majority;
    for (const TDXPlayMember* m : FRoster.All())
        majority.Add(Counted(*m), Heard(*m));
    return majority;
}

bool TDXPlaySession::Counted(const TDXPlayMember& member) const
{
    return !member.Gone && !FDropWhy.contains(member.Id);
}

bool TDXPlaySession::Heard(const TDXPlayMember& member) const
{
    // A link that merely exists may be about to time out as well.
    return member.Local ||
           (member.Link && !member.Lost && member.Link->SilentFor() <= HeardRecentlyMs);
}

QString TDXPlaySession::MajorityCount() const
{
    const TDXPlayMajority majority = Majority();
    return QStringLiteral("%1 of the %2 players not known to have left heard within %3 ms")
        .arg(majority.Heard())
        .arg(majority.Counted())
        .arg(HeardRecentlyMs);
}

void TDXPlaySession::Meter(TDXPlayMember& from, const QByteArray& body)
{
    // A member sending blocks faster than any game does waits in TCP until
    // the next tick, so that it slows down only itself.
    ++from.BlocksThisTick;
    from.BytesThisTick += int(body.size());
    if (from.Link &&
        (from.BlocksThisTick >= MaxBlocksPerTick || from.BytesThisTick >= MaxBlockBytesPerTick))
        from.Link->Pause(true);
}

void TDXPlaySession::PauseAll(bool paused)
{
    for (TDXPlayMember* m : FRoster.Others())
        if (m->Link)
            m->Link->Pause(paused);
}

void TDXPlaySession::CheckGameQueue()
{
    // The game takes its blocks on another thread; while it is far behind
    // no link is read, and TCP holds the rest back at the senders.
    if (!FGameBehind && *FForGame > MaxQueuedForGame) {
        FGameBehind = true;
        PauseAll(true);
        FCatchUp->start();
    } else if (FGameBehind && *FForGame <= MaxQueuedForGame / 2) {
        FGameBehind = false;
        FCatchUp->stop();
        PauseAll(false);
    }
}

bool TDXPlaySession::StoodStill() const
{
    // This thread (or the whole process) did not run for so long that the
    // others may have dropped us, whatever the links, read in some order on
    // waking, still seem to say. Going on could split the session in two.
    return FTickClock.elapsed() > StoodStillMs && FRoster.Count() > 1;
}

QString TDXPlaySession::StandstillReason() const
{
    return QStringLiteral("this player stood still for %1 ms").arg(FTickClock.elapsed());
}

void TDXPlaySession::OnTick()
{
    if (StoodStill()) {
        LoseSession(StandstillReason());
        return;
    }
    FTickClock.restart();
    // A new tick, a new allowance of blocks for every member.
    for (TDXPlayMember* m : FRoster.Others()) {
        m->BlocksThisTick = m->BytesThisTick = 0;
        if (m->Link && !FGameBehind)
            m->Link->Pause(false);
    }
    for (const HeldPeer& h : std::as_const(FHeld))
        if (h.Since.elapsed() > LinkWaitMs)
            QMetaObject::invokeMethod(
                h.Link,
                [link = h.Link] {
                    link->Abort(
                        QStringLiteral("not announced by the host within %1 ms").arg(LinkWaitMs));
                },
                Qt::QueuedConnection);
    // A player that never linked up with us counts as unreachable.
    for (TDXPlayMember* m : FRoster.Others())
        if (!m->Link && !m->Lost && m->Since.elapsed() > LinkWaitMs) {
            const QString why = QStringLiteral("not linked up within %1 ms").arg(LinkWaitMs);
            if (IsHost())
                Drop(m->Id, why);
            else
                ReportLost(*m, why);
        }
    ReviewReports();
    // A new host takes over the session's port as soon as it is free, so
    // that players can still join at the address they know.
    if (IsHost() && FOrder.Recovering() && FRecoverClock.elapsed() > RecoverWaitMs)
        OverdueRecovery();
    FOrder.Tick();
    if (IsHost() && !FOrder.Recovering() && !FGate->IsListening(FSessionPort))
        FGate->Listen(QHostAddress::Any, FSessionPort);
}

// ---- Who is in -----------------------------------------------------------------

void TDXPlaySession::AddMember(const TDXPlayEntry& entry)
{
    FRoster.Add(MemberOf(entry));
    qCDebug(lcSession, "%08x: player %08x %s joined", FLocalId, entry.Id,
            qUtf8Printable(Quoted(entry.Name)));
    Notify(TDXPlayNotice::Kind::Added, entry.Id, entry.Name);
    RetryHeld();
}

void TDXPlaySession::Forget(quint32 id, const QString& why)
{
    TDXPlayMember* m = FRoster.Find(id);
    if (!m || m->Local)
        return;
    qCDebug(lcSession, "%08x: dropped %08x: %s", FLocalId, id, qUtf8Printable(why));
    FDropWhy.remove(id);
    Unlink(*m);
    Notify(TDXPlayNotice::Kind::Removed, id);
    FRoster.Remove(id);
}

void TDXPlaySession::Drop(quint32 id, const QString& why)
{
    TDXPlayMember* m = FRoster.Find(id);
    if (!m || m->Local || FDropWhy.contains(id))
        return;
    // Nothing more is taken from it; its leaving is an entry of the order,
    // applied here and by every member where it falls.
    FDropWhy.insert(id, why);
    LetGo(*m);
    FOrder.Leave(id);
}

void TDXPlaySession::LetGo(TDXPlayMember& member)
{
    member.Lost = true;
    member.Outbox.clear();
    Unlink(member);
}

void TDXPlaySession::Unlink(TDXPlayMember& member)
{
    // Said before the link closes: closed so, it is no leaving of ours, and
    // a player cut off must not count us out and think itself the majority.
    if (member.Link)
        member.Link->Send(TDXPlayWire::Bare(Frame::Dropped));
    Detach(member);
}

void TDXPlaySession::OnReport(TDXPlayMember& reporter, quint32 id)
{
    TDXPlayMember* lost = FRoster.Find(id);
    if (!lost || lost->Local || lost == &reporter)
        return;
    if (OutOfReach(*lost)) {
        Drop(id, QStringLiteral("reported lost by %1").arg(TDXPlayLog::Id(reporter.Id)));
        return;
    }
    // We still hear the reported player, but the reporter may simply have
    // seen its end before our own socket shows it: the verdict waits until
    // it has had time to fall silent here too.
    KeepReport(reporter.Id, id);
}

bool TDXPlaySession::OutOfReach(const TDXPlayMember& member) const
{
    return member.Leaving || !member.Link || member.Link->SilentFor() > HeardRecentlyMs;
}

void TDXPlaySession::KeepReport(quint32 reporter, quint32 lost)
{
    // Bounded, so that a member cannot make us keep reports without end.
    if (FReports.size() >= MaxMembers)
        return;
    for (const HeldReport& r : std::as_const(FReports))
        if (r.Reporter == reporter && r.Lost == lost)
            return;
    FReports.append({reporter, lost, {}});
    FReports.last().Since.start();
}

void TDXPlaySession::ReviewReports()
{
    if (!IsHost())
        return;
    const QList<HeldReport> reports = FReports;
    FReports.clear();
    for (const HeldReport& r : reports) {
        TDXPlayMember* reporter = FRoster.Find(r.Reporter);
        TDXPlayMember* lost = FRoster.Find(r.Lost);
        if (!reporter || !lost)
            continue;
        if (OutOfReach(*lost))
            Drop(lost->Id, QStringLiteral("reported lost by %1").arg(TDXPlayLog::Id(reporter->Id)));
        else if (r.Since.elapsed() <= HeardRecentlyMs)
            FReports.append(r);
        else
            DropLaterJoined(*reporter, *lost);
    }
}

void TDXPlaySession::TakeOverReports()
{
    // The reports kept for this moment are judged afresh, now by the host.
    const QList<HeldReport> kept = FReports;
    FReports.clear();
    for (const HeldReport& r : kept)
        if (TDXPlayMember* reporter = FRoster.Find(r.Reporter))
            OnReport(*reporter, r.Lost);
}

void TDXPlaySession::DropLaterJoined(TDXPlayMember& reporter, TDXPlayMember& lost)
{
    // The reported player still talks to us long after the report: the two
    // of them cannot reach each other, and one goes so that everyone left
    // is linked with everyone. One that could not link with another player
    // before is the one at fault; otherwise the later joined one goes, so
    // that a member refusing every link keeps out one newcomer, not all.
    FUnlinked[reporter.Id].insert(lost.Id);
    FUnlinked[lost.Id].insert(reporter.Id);
    const qsizetype reporterCount = FUnlinked[reporter.Id].size();
    const qsizetype lostCount = FUnlinked[lost.Id].size();
    const bool reporterGoes =
        reporterCount != lostCount ? reporterCount > lostCount : reporter.Seq > lost.Seq;
    TDXPlayMember* victim = reporterGoes ? &reporter : &lost;
    const quint32 other = reporterGoes ? lost.Id : reporter.Id;
    const qsizetype count = reporterGoes ? reporterCount : lostCount;
    Drop(victim->Id, count > 1 ? QStringLiteral("it could not link with %1 players, the last %2")
                                     .arg(count)
                                     .arg(TDXPlayLog::Id(other))
                               : QStringLiteral("it and %1 cannot reach each other, and it "
                                                "joined later")
                                     .arg(TDXPlayLog::Id(other)));
}

void TDXPlaySession::ReportLost(TDXPlayMember& member, const QString& why)
{
    if (member.Lost)
        return;
    qCDebug(lcSession, "%08x: reports %08x lost to the host %08x: %s", FLocalId, member.Id, FHostId,
            qUtf8Printable(why));
    member.Lost = true;
    member.Outbox.clear();
    if (TDXPlayMember* host = FRoster.Find(FHostId))
        SendTo(*host, TDXPlayWire::IdFrame(Frame::Lost, member.Id));
}

void TDXPlaySession::LoseHost(bool successorSaysSo, const QString& why)
{
    const quint32 oldHost = FHostId;
    // A host gone silent may be the one still in touch with most players:
    // only a side with the majority goes on. One that said goodbye or whose
    // system closed its link is gone for sure and not counted, but the
    // others may be cut off from us all the same: a goodbye that comes late
    // must not make a side of its own. The next in line that says the host
    // is gone has checked for itself.
    if (!successorSaysSo && !Majority().Holds()) {
        LoseSession(
            QStringLiteral("the host %1 is gone, and this player is cut off from the majority: %2")
                .arg(TDXPlayLog::Id(oldHost), MajorityCount()));
        return;
    }
    TDXPlayMember* next = FRoster.Successor(oldHost);
    FHostId = next->Id;
    // Nothing more is taken from the old host, and it counts no more, as
    // for the new host, which orders its leaving: counted until then, it
    // could leave the players after a chain of lost hosts without a
    // majority that they in fact hold.
    if (TDXPlayMember* old = FRoster.Find(oldHost)) {
        old->Gone = true;
        LetGo(*old);
    }
    qCDebug(lcSession, "%08x: host %08x -> %08x: %s", FLocalId, oldHost, FHostId,
            qUtf8Printable(why));
    if (next->Local) {
        BecomeHost(oldHost);
        return;
    }
    // Reports kept in case we were next are the new host's business, and so
    // is the old host's leaving: it falls where the new host puts it.
    FReports.clear();
    FOrder.FollowHost(FHostId);
    for (TDXPlayMember* m : FRoster.Others())
        if (m->Lost)
            SendTo(*next, TDXPlayWire::IdFrame(Frame::Lost, m->Id));
}

void TDXPlaySession::BecomeHost(quint32 oldHost)
{
    // First every member hands over what it holds of the order (Recovered
    // goes on from there).
    FOldHost = oldHost;
    Broadcast(TDXPlayWire::IdFrame(Frame::Takeover, oldHost));
    std::vector<quint32> staying;
    for (const TDXPlayMember* m : FRoster.Others())
        if (!m->Lost)
            staying.push_back(m->Id);
    FRecoverClock.start();
    FOrder.TakeOver(staying);
}

void TDXPlaySession::Recovered()
{
    // The game must see the new host flag before it sees the old host go.
    Notify(TDXPlayNotice::Kind::Host);
    Drop(FOldHost, QStringLiteral("it was the host"));
    for (const TDXPlayMember* m : FRoster.Others())
        if (m->Lost)
            Drop(m->Id, QStringLiteral("reported lost before this player took over"));
    TakeOverReports();
    FGate->Listen(QHostAddress::Any, FSessionPort);
}

void TDXPlaySession::OverdueRecovery()
{
    const QString why = QStringLiteral("it did not hand over its part of the order within %1 ms")
                            .arg(RecoverWaitMs);
    for (quint32 id : FOrder.Awaited())
        Drop(id, why);
}

void TDXPlaySession::ToHost(const QByteArray& frame)
{
    TDXPlayMember* host = FRoster.Find(FHostId);
    if (host && !host->Local)
        SendTo(*host, frame);
}

void TDXPlaySession::ToMember(quint32 id, const QByteArray& frame)
{
    if (TDXPlayMember* m = FRoster.Find(id))
        SendTo(*m, frame);
}

void TDXPlaySession::Apply(const TDXPlayOrdered& entry)
{
    if (entry.What == TDXPlayOrdered::Kind::Message) {
        Notify(TDXPlayNotice::Kind::Message, entry.Sender, {}, entry.Data);
        return;
    }
    const QString host = TDXPlayLog::Id(FHostId);
    if (entry.Sender != FLocalId) {
        const QString why =
            FDropWhy.value(entry.Sender, QStringLiteral("the host %1 says it is gone").arg(host));
        Forget(entry.Sender, why);
        return;
    }
    // Not while the order is still at work on this entry.
    const quint64 generation = FGeneration;
    QMetaObject::invokeMethod(
        this,
        [this, generation, host] {
            if (FOpen && FGeneration == generation)
                LoseSession(QStringLiteral("the host %1 says this player is gone").arg(host));
        },
        Qt::QueuedConnection);
}

void TDXPlaySession::Expel(quint32 id)
{
    Drop(id, QStringLiteral("it holds entries of the order that nobody else could be given"));
}

void TDXPlaySession::LoseSession(const QString& why)
{
    qCDebug(lcSession, "%08x: lost the session: %s", FLocalId, qUtf8Printable(why));
    Shutdown(false);
    Notify(TDXPlayNotice::Kind::Lost);
}

void TDXPlaySession::Shutdown(bool goodbye)
{
    if (goodbye && FOpen)
        qCDebug(lcSession, "%08x: leaves the session", FLocalId);
    // The joiner may be the one reporting right now; it goes once it is done.
    if (FJoiner) {
        FJoiner->disconnect(this);
        FJoiner->deleteLater();
        FJoiner = nullptr;
    }
    FOpen = false;
    FTick->stop();
    FGate->CloseAll();
    for (const HeldPeer& h : std::as_const(FHeld)) {
        h.Link->disconnect(this);
        h.Link->Close();
        h.Link->deleteLater();
    }
    FHeld.clear();
    FReports.clear();
    FOrder.Clear();
    FDropWhy.clear();
    FUnlinked.clear();
    FGameBehind = false;
    FCatchUp->stop();
    FOldHost = 0;
    for (TDXPlayMember* m : FRoster.Others()) {
        if (goodbye && m->Link)
            m->Link->Send(TDXPlayWire::Bare(Frame::Leave));
        Detach(*m);
    }
    FRoster.Clear();
    FLocalId = FHostId = 0;
}

void TDXPlaySession::Notify(TDXPlayNotice::Kind what, quint32 id, const QString& name,
                            const QByteArray& data)
{
    TDXPlayNotice notice;
    notice.What = what;
    notice.Generation = FGeneration;
    notice.Id = id;
    notice.Name = name;
    notice.Data = data;
    // Only game blocks carry data.
    *FForGame += data.size();
    emit Notice(notice);
    CheckGameQueue();
}

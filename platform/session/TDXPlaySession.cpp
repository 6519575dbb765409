#include "TDXPlaySession.h"

#include "TDXPlayJoiner.h"
#include "TDXPlayLink.h"

#include <QHostInfo>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <algorithm>

using namespace TDXPlayProtocol;

namespace {

QString CannotOpen(const QString& session)
{
    return QStringLiteral("Session %1 cannot be opened").arg(session);
}

QByteArray NewToken()
{
    QByteArray token(TokenSize, Qt::Uninitialized);
    QRandomGenerator::system()->generate(token.begin(), token.end());
    return token;
}

// Compares every byte, so the time taken tells nothing of the token.
bool SameToken(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != TokenSize || b.size() != TokenSize)
        return false;
    int diff = 0;
    for (int i = 0; i < TokenSize; ++i)
        diff |= a[i] ^ b[i];
    return diff == 0;
}

// A dual-stack listener reports IPv4 peers as mapped IPv6 addresses; the
// other players reach them at the plain IPv4 address.
QHostAddress Plain(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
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
    : QObject(parent), FGate(new TDXPlayGate(this)), FTick(new QTimer(this))
{
    connect(FGate, &TDXPlayGate::Knock, this, &TDXPlaySession::OnKnock);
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
        Broadcast(TDXPlayWire::Message(block));
}

void TDXPlaySession::Close()
{
    Shutdown(true);
}

void TDXPlaySession::Host(const TDXPlayOpenRequest& request, const Done& done)
{
    // The host name says where to look for a session, not where to offer
    // one: a host bound to the default "localhost" could never be joined
    // from another machine, so it listens on every address.
    const QHostAddress address(QHostAddress::Any);
    const quint16 port = request.Port != 0 ? request.Port : DefaultPort;
    if (!FGate->Listen(address, port)) {
        done(Failure(CannotOpen(request.SessionName)));
        return;
    }
    Begin(request, port);
    TDXPlayMember local;
    local.Id = FRoster.FreshId();
    local.Name = FPlayerName;
    local.Local = true;
    FRoster.Add(local);
    FLocalId = FHostId = local.Id;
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
                Begin(target, target.Port);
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
    if (!Settle(link, welcome)) {
        link->deleteLater();
        done(Failure(CannotOpen(FSessionName)));
        return;
    }
    done(Result());
}

bool TDXPlaySession::Settle(TDXPlayLink* hostLink, const TDXPlayWelcome& welcome)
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

void TDXPlaySession::Begin(const TDXPlayOpenRequest& request, quint16 port)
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
        link->Abort();
    else if (type == quint8(Frame::Hello))
        OnJoinRequest(link, body);
    else if (type == quint8(Frame::PeerHello))
        OnPeerRequest(link, body);
    else
        link->Abort();
}

void TDXPlaySession::OnJoinRequest(TDXPlayLink* link, const QByteArray& body)
{
    const std::optional<TDXPlayHello> hello = TDXPlayWire::ReadHello(body);
    if (!hello) {
        link->Abort();
        return;
    }
    // Only the host lets players in.
    if (!IsHost()) {
        Refuse(link, Refusal::CannotOpen);
        return;
    }
    if (const auto refusal = Check(*hello)) {
        Refuse(link, *refusal);
        return;
    }
    Welcome(link, *hello);
}

std::optional<Refusal> TDXPlaySession::Check(const TDXPlayHello& hello) const
{
    if (hello.Version != Version)
        return Refusal::CannotOpen;
    // The all-zero application id looks among every application's sessions.
    if (!hello.Application.isNull() && hello.Application != FApplication)
        return Refusal::NotFound;
    if (hello.Session.compare(FSessionName, Qt::CaseInsensitive) != 0)
        return Refusal::NotFound;
    if (FMaxPlayers > 0 && FRoster.Count() >= FMaxPlayers)
        return Refusal::CannotOpen;
    if (CutName(hello.Player).isEmpty() || hello.MeshPort == 0)
        return Refusal::CannotOpen;
    return std::nullopt;
}

void TDXPlaySession::Refuse(TDXPlayLink* link, Refusal reason)
{
    link->Send(TDXPlayWire::Refuse(reason));
    link->Close();
    link->deleteLater();
}

void TDXPlaySession::Welcome(TDXPlayLink* link, const TDXPlayHello& hello)
{
    TDXPlayMember joiner;
    joiner.Id = FRoster.FreshId();
    joiner.Seq = FRoster.NextSeq();
    joiner.Name = CutName(hello.Player);
    joiner.Address = Plain(link->PeerAddress()).toString();
    joiner.Port = hello.MeshPort;

    TDXPlayWelcome welcome{joiner.Id, joiner.Seq, FLocalId, {}};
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
    Notify(TDXPlayNotice::Kind::Added, added.Id, added.Name);
}

QString TDXPlaySession::Announced(const QString& known, const TDXPlayLink* to) const
{
    return to ? AnnouncedAddress(known, to->PeerAddress(), to->LocalAddress()) : known;
}

void TDXPlaySession::OnPeerRequest(TDXPlayLink* link, const QByteArray& body)
{
    const std::optional<TDXPlayPeerHello> hello = TDXPlayWire::ReadPeerHello(body);
    if (!hello || hello->ToId != FLocalId) {
        link->Abort();
        return;
    }
    // The host may not have told us of this player yet; its pings keep the
    // link alive while it waits.
    link->StartKeepAlive();
    if (AdmitPeer(link, *hello) == Admission::Wait) {
        if (FHeld.size() >= MaxHeldLinks) {
            link->Abort();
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
    if (m->Local || m->Link || m->Lost || !SameToken(m->Token, hello.Token)) {
        link->Abort();
        return Admission::Refused;
    }
    Attach(*m, link, TDXPlayWire::PeerWelcome(m->Token));
    m->Linked = true;
    return Admission::Admitted;
}

void TDXPlaySession::RetryHeld()
{
    const QList<HeldPeer> held = FHeld;
    FHeld.clear();
    for (const HeldPeer& h : held)
        if (!h.Link->IsDown() && AdmitPeer(h.Link, h.Hello) == Admission::Wait)
            FHeld.append(h);
}

// ---- The mesh ----------------------------------------------------------------

void TDXPlaySession::Watch(TDXPlayLink* link)
{
    link->setParent(this);
    connect(link, &TDXPlayLink::Down, this, &TDXPlaySession::OnLinkDown, Qt::UniqueConnection);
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
        LoseSession();
        return;
    }
    TDXPlayMember* from = FRoster.FindByLink(link);
    // A link that breaks the protocol is taken down; that is all.
    if (!from || !OnMeshFrame(*from, Frame(type), body))
        link->Abort();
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
    case Frame::Message:
        if (!from.Linked || body.size() < 4)
            return false;
        Notify(TDXPlayNotice::Kind::Message, from.Id, {}, body);
        return true;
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
    case Frame::Joined:
    case Frame::Left:
    case Frame::Dropped:
        if (from.Linked && from.Id == FHostId && !from.Local)
            return OnHostFrame(type, body);
        return type == Frame::Left && OnSuccessorLeft(from, body);
    default:
        return false;
    }
}

bool TDXPlaySession::OnHostFrame(Frame type, const QByteArray& body)
{
    if (type == Frame::Dropped) {
        LoseSession();
        return true;
    }
    if (type == Frame::Joined) {
        const auto entry = TDXPlayWire::ReadJoined(body);
        if (!entry || FRoster.Find(entry->Id))
            return false;
        AddMember(*entry);
        return true;
    }
    const auto id = TDXPlayWire::ReadId(body);
    if (!id)
        return false;
    if (*id == FLocalId)
        LoseSession();
    else
        Forget(*id);
    return true;
}

bool TDXPlaySession::OnSuccessorLeft(TDXPlayMember& from, const QByteArray& body)
{
    // The player next in line says the host is gone: it has taken over, and
    // so must we, even if our own link to the old host is not dead yet.
    const auto id = TDXPlayWire::ReadId(body);
    if (!id || !from.Linked)
        return false;
    if (*id == FHostId && !IsHost() && FRoster.Successor(FHostId) == &from) {
        if (TDXPlayMember* old = FRoster.Find(FHostId))
            Detach(*old);
        LoseHost(true);
    }
    return true;
}

void TDXPlaySession::OnLinkDown(TDXPlayLink* link)
{
    link->deleteLater();
    const auto held = std::find_if(FHeld.begin(), FHeld.end(),
                                   [link](const HeldPeer& h) { return h.Link == link; });
    if (held != FHeld.end()) {
        FHeld.erase(held);
        return;
    }
    TDXPlayMember* m = FRoster.FindByLink(link);
    if (!m)
        return;
    m->Link = nullptr;
    if (StoodStill())
        LoseSession();
    else if (IsHost())
        Drop(m->Id);
    else if (m->Id == FHostId)
        LoseHost(m->Leaving);
    else
        Report(*m);
}

bool TDXPlaySession::StoodStill() const
{
    // This thread (or the whole process) did not run for so long that the
    // others may have dropped us, whatever the links, read in some order on
    // waking, still seem to say. Going on could split the session in two.
    return FTickClock.elapsed() > StoodStillMs && FRoster.Count() > 1;
}

void TDXPlaySession::OnTick()
{
    if (StoodStill()) {
        LoseSession();
        return;
    }
    FTickClock.restart();
    for (const HeldPeer& h : std::as_const(FHeld))
        if (h.Since.elapsed() > LinkWaitMs)
            QMetaObject::invokeMethod(h.Link, &TDXPlayLink::Abort, Qt::QueuedConnection);
    // A player that never linked up with us counts as unreachable.
    for (TDXPlayMember* m : FRoster.Others())
        if (!m->Link && !m->Lost && m->Since.elapsed() > LinkWaitMs) {
            if (IsHost())
                Drop(m->Id);
            else
                Report(*m);
        }
    ReviewReports();
    // A new host takes over the session's port as soon as it is free, so
    // that players can still join at the address they know.
    if (IsHost() && !FGate->IsListening(FSessionPort))
        FGate->Listen(QHostAddress::Any, FSessionPort);
}

// ---- Who is in -----------------------------------------------------------------

void TDXPlaySession::AddMember(const TDXPlayEntry& entry)
{
    FRoster.Add(MemberOf(entry));
    Notify(TDXPlayNotice::Kind::Added, entry.Id, entry.Name);
    RetryHeld();
}

void TDXPlaySession::Forget(quint32 id)
{
    TDXPlayMember* m = FRoster.Find(id);
    if (!m || m->Local)
        return;
    Detach(*m);
    Notify(TDXPlayNotice::Kind::Removed, id);
    FRoster.Remove(id);
}

void TDXPlaySession::Drop(quint32 id)
{
    if (!FRoster.Find(id))
        return;
    Forget(id);
    Broadcast(TDXPlayWire::IdFrame(Frame::Left, id));
}

void TDXPlaySession::OnReport(TDXPlayMember& reporter, quint32 id)
{
    TDXPlayMember* lost = FRoster.Find(id);
    if (!lost || lost->Local || lost == &reporter)
        return;
    if (Gone(*lost)) {
        Drop(id);
        return;
    }
    // We still hear the reported player, but the reporter may simply have
    // seen its end before our own socket shows it: the verdict waits until
    // it has had time to fall silent here too.
    KeepReport(reporter.Id, id);
}

bool TDXPlaySession::Gone(const TDXPlayMember& member) const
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
        if (Gone(*lost))
            Drop(lost->Id);
        else if (r.Since.elapsed() <= HeardRecentlyMs)
            FReports.append(r);
        else
            DropLater(*reporter, *lost);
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

void TDXPlaySession::DropLater(TDXPlayMember& reporter, TDXPlayMember& lost)
{
    // The reported player still talks to us long after the report: the two
    // of them cannot reach each other, and the later joined one goes so
    // that everyone left is linked with everyone.
    TDXPlayMember* victim = reporter.Seq > lost.Seq ? &reporter : &lost;
    SendTo(*victim, TDXPlayWire::Bare(Frame::Dropped));
    Drop(victim->Id);
}

void TDXPlaySession::Report(TDXPlayMember& member)
{
    if (member.Lost)
        return;
    member.Lost = true;
    member.Outbox.clear();
    if (TDXPlayMember* host = FRoster.Find(FHostId))
        SendTo(*host, TDXPlayWire::IdFrame(Frame::Lost, member.Id));
}

void TDXPlaySession::LoseHost(bool graceful)
{
    const quint32 oldHost = FHostId;
    const std::vector<TDXPlayMember*> others = FRoster.Others();
    const bool reached = std::any_of(others.begin(), others.end(), [&](TDXPlayMember* m) {
        // A link that merely exists may be about to time out as well.
        return m->Id != oldHost && m->Link && !m->Lost && m->Link->SilentFor() <= HeardRecentlyMs;
    });
    // Cut off from the host without a goodbye and from everyone else too:
    // we cannot tell whether they are gone or we are, so the session is
    // lost. Left with nobody else at all, this player simply goes on as the
    // host of the session.
    if (!graceful && !reached && others.size() > 1) {
        LoseSession();
        return;
    }
    TDXPlayMember* next = FRoster.Successor(oldHost);
    FHostId = next->Id;
    if (next->Local) {
        BecomeHost(oldHost);
        return;
    }
    // Reports kept in case we were next are the new host's business.
    FReports.clear();
    Forget(oldHost);
    for (TDXPlayMember* m : FRoster.Others())
        if (m->Lost)
            SendTo(*next, TDXPlayWire::IdFrame(Frame::Lost, m->Id));
}

void TDXPlaySession::BecomeHost(quint32 oldHost)
{
    // The game must see the new host flag before it sees the old host go.
    Notify(TDXPlayNotice::Kind::Host);
    Drop(oldHost);
    for (TDXPlayMember* m : FRoster.Others())
        if (m->Lost)
            Drop(m->Id);
    TakeOverReports();
    FGate->Listen(QHostAddress::Any, FSessionPort);
}

void TDXPlaySession::LoseSession()
{
    Shutdown(false);
    Notify(TDXPlayNotice::Kind::Lost);
}

void TDXPlaySession::Shutdown(bool goodbye)
{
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
    emit Notice(notice);
}

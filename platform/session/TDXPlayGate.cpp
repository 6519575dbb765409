/*
 * Takes new connections from its servers and either turns them away or parks them as links in
 * FUnproven. A parked link leaves that set by one of two ways: its first frame arrives and Knock
 * passes it on, or it goes down and Refused reports it. The set is also what the limits are
 * counted against.
 */
#include "TDXPlayGate.h"

#include "TDXPlayLink.h"
#include "TDXPlayLog.h"
#include "TDXPlayProtocol.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

using namespace TDXPlayProtocol;

TDXPlayGate::TDXPlayGate(QObject* parent) : QObject(parent) {}

bool TDXPlayGate::Listen(const QHostAddress& address, quint16 port)
{
    auto* server = new QTcpServer(this);
    if (!server->listen(address, port)) {
        delete server;
        return false;
    }
    connect(server, &QTcpServer::newConnection, this, [this, server] { OnNewConnection(server); });
    FServers.append(server);
    return true;
}

bool TDXPlayGate::IsListening(quint16 port) const
{
    for (const QTcpServer* server : FServers)
        if (server->serverPort() == port)
            return true;
    return false;
}

quint16 TDXPlayGate::Port() const
{
    return FServers.isEmpty() ? 0 : FServers.first()->serverPort();
}

void TDXPlayGate::CloseAll()
{
    // Only the servers go; links already waiting for their first frame stay in FUnproven.
    qDeleteAll(FServers);
    FServers.clear();
}

void TDXPlayGate::OnNewConnection(QTcpServer* server)
{
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        const QString refusal = RefusalFor(*socket);
        if (refusal.isEmpty()) {
            AwaitFirstFrame(socket);
            continue;
        }
        // The endpoint is read before abort(), which clears the socket's peer address and port.
        emit Refused(TDXPlayLog::Endpoint(socket->peerAddress(), socket->peerPort()), refusal);
        socket->abort();
        socket->deleteLater();
    }
}

QString TDXPlayGate::RefusalFor(const QTcpSocket& socket) const
{
    if (FUnproven.size() >= MaxUnproven)
        return QStringLiteral("%1 connections wait for their first frame already").arg(MaxUnproven);
    // An IPv4 peer can show up in IPv6-mapped form on a dual-stack server, so both sides of the
    // comparison are unmapped and count as one address.
    const QHostAddress from = WithoutIpv4Mapping(socket.peerAddress());
    const auto fromThere = std::count_if(FUnproven.begin(), FUnproven.end(), [&](TDXPlayLink* l) {
        return WithoutIpv4Mapping(l->PeerAddress()) == from;
    });
    if (fromThere >= MaxUnprovenPerAddress)
        return QStringLiteral("%1 connections from %2 wait for their first frame already")
            .arg(MaxUnprovenPerAddress)
            .arg(from.toString());
    return {};
}

void TDXPlayGate::AwaitFirstFrame(QTcpSocket* socket)
{
    // The link gets the gate's own parent, so it needs no new one when Knock hands it on.
    auto* link = new TDXPlayLink(socket, parent());
    FUnproven.insert(link);
    connect(link, &TDXPlayLink::FrameArrived, this, &TDXPlayGate::OnFirstFrame);
    connect(link, &TDXPlayLink::Down, this, &TDXPlayGate::OnUnprovenDown);
    connect(link, &TDXPlayLink::Down, link, &QObject::deleteLater);
    // Each byte counts as a sign of life, so only a fixed deadline stops a
    // peer that trickles its first frame for ever.
    QTimer::singleShot(FirstFrameMs, link, [this, link] {
        if (FUnproven.contains(link))
            link->Abort(QStringLiteral("no whole first frame within %1 ms").arg(FirstFrameMs));
    });
}

void TDXPlayGate::OnFirstFrame(TDXPlayLink* link, quint8 type, const QByteArray& body)
{
    // Leaving the set also disarms the deadline, whose timer still fires but aborts only links
    // found there.
    FUnproven.remove(link);
    link->Hold(true);
    disconnect(link, nullptr, this, nullptr);
    // This connection has the link itself as receiver, so the disconnect above does not cover it.
    // From here on, deleting the link is up to whoever takes the Knock.
    disconnect(link, &TDXPlayLink::Down, link, &QObject::deleteLater);
    emit Knock(link, type, body);
}

void TDXPlayGate::OnUnprovenDown(TDXPlayLink* link)
{
    // The link can still be read here, since deleteLater waits for the event loop.
    FUnproven.remove(link);
    emit Refused(link->Where(), link->WhyDown());
}

#include "TDXPlayJoiner.h"

#include "TDXPlayLink.h"

#include <QHostInfo>
#include <QTcpSocket>
#include <algorithm>

using namespace TDXPlayProtocol;

TDXPlayJoiner::TDXPlayJoiner(const TDXPlayOpenRequest& request, MeshListen meshListen,
                             QObject* parent)
    : QObject(parent), FRequest(request), FMeshListen(std::move(meshListen))
{
    FDeadline.setSingleShot(true);
    // Still looking the name up when the time is over: no address was ever
    // tried, so the session was not missing there, the list was never had.
    connect(&FDeadline, &QTimer::timeout, this,
            [this] { Fail(FLookupId >= 0 ? NoList() : NotFound()); });
}

TDXPlayJoiner::~TDXPlayJoiner()
{
    if (FLookupId >= 0)
        QHostInfo::abortHostLookup(FLookupId);
    delete FLink;
}

QString TDXPlayJoiner::NotFound() const
{
    return QStringLiteral("Session '%1' not found").arg(FRequest.SessionName);
}

QString TDXPlayJoiner::NoList() const
{
    return QStringLiteral("Session list cannot be acquired");
}

QString TDXPlayJoiner::CannotOpen() const
{
    return QStringLiteral("Session %1 cannot be opened").arg(FRequest.SessionName);
}

void TDXPlayJoiner::Start()
{
    FDeadline.start(JoinWaitMs);
    // No host name: the session is looked for on this machine.
    if (FRequest.HostName.isEmpty()) {
        FAddresses = {QHostAddress(QHostAddress::LocalHost),
                      QHostAddress(QHostAddress::LocalHostIPv6)};
        TryNext();
        return;
    }
    FLookupId = QHostInfo::lookupHost(FRequest.HostName, this, &TDXPlayJoiner::OnLookup);
}

void TDXPlayJoiner::OnLookup(const QHostInfo& info)
{
    FLookupId = -1;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        Fail(NoList());
        return;
    }
    FAddresses = info.addresses();
    // IPv4 first: a host that listens at "localhost" listens at 127.0.0.1.
    std::stable_sort(FAddresses.begin(), FAddresses.end(), [](const auto& a, const auto& b) {
        return a.protocol() == QAbstractSocket::IPv4Protocol &&
               b.protocol() != QAbstractSocket::IPv4Protocol;
    });
    TryNext();
}

void TDXPlayJoiner::TryNext()
{
    if (FDone)
        return;
    if (FLink) {
        FLink->deleteLater();
        FLink = nullptr;
    }
    if (FAddresses.isEmpty()) {
        Fail(NotFound());
        return;
    }
    auto* socket = new QTcpSocket;
    FLink = new TDXPlayLink(socket, this);
    connect(socket, &QTcpSocket::connected, this, &TDXPlayJoiner::OnConnected);
    connect(FLink, &TDXPlayLink::FrameArrived, this, &TDXPlayJoiner::OnFrame);
    connect(FLink, &TDXPlayLink::Down, this, &TDXPlayJoiner::TryNext, Qt::QueuedConnection);
    socket->connectToHost(FAddresses.takeFirst(), FRequest.Port);
}

void TDXPlayJoiner::OnConnected()
{
    // A connection that completes after the join gave up must not say hello
    // for a session that is no longer being opened.
    if (FDone)
        return;
    const quint16 meshPort = FMeshListen();
    if (meshPort == 0) {
        Fail(CannotOpen());
        return;
    }
    TDXPlayHello hello;
    hello.Application = FRequest.Application;
    hello.Session = FRequest.SessionName;
    hello.Player = FRequest.PlayerName;
    hello.MeshPort = meshPort;
    FLink->Send(TDXPlayWire::Hello(hello));
}

void TDXPlayJoiner::OnFrame(TDXPlayLink* link, quint8 type, const QByteArray& body)
{
    link->Hold(true);
    if (type == quint8(Frame::Refuse)) {
        const auto reason = TDXPlayWire::ReadRefusal(body);
        Fail(reason == Refusal::NotFound ? NotFound() : CannotOpen());
        return;
    }
    const auto welcome =
        type == quint8(Frame::Welcome) ? TDXPlayWire::ReadWelcome(body) : std::nullopt;
    if (!welcome) {
        // Whatever answers there does not speak our protocol.
        Fail(NotFound());
        return;
    }
    FDone = true;
    FDeadline.stop();
    disconnect(FLink, nullptr, this, nullptr);
    FLink = nullptr;
    link->setParent(parent());
    emit Welcomed(link, *welcome);
}

void TDXPlayJoiner::Fail(const QString& error)
{
    if (FDone)
        return;
    FDone = true;
    FDeadline.stop();
    if (FLookupId >= 0) {
        QHostInfo::abortHostLookup(FLookupId);
        FLookupId = -1;
    }
    if (FLink) {
        FLink->disconnect(this);
        FLink->Abort(QStringLiteral("the join gave up"));
    }
    emit Failed(error);
}

#include "TDXPlayLink.h"

#include "TDXPlayLog.h"
#include "TDXPlayProtocol.h"
#include "TDXPlayWire.h"

#include <QSignalBlocker>
#include <algorithm>
#include <QTcpSocket>
#include <QtEndian>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

using namespace TDXPlayProtocol;

namespace {
// Bytes read ahead of the frames taken: a peer faster than this player
// waits in TCP, not in our memory.
constexpr qint64 ReadAhead = 4 * qint64(MaxFrame);
// Frames taken in one pass of the event loop, so that one busy link leaves
// the others, the timers and the keep-alive their turn.
constexpr int FramesPerPass = 64;

// What the log says of a link whose other end closed it.
QString ClosedByPeer()
{
    return QStringLiteral("closed by the other end");
}
} // namespace

TDXPlayLink::TDXPlayLink(QTcpSocket* socket, QObject* parent) : QObject(parent), FSocket(socket)
{
    FSocket->setParent(this);
    FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    FSocket->setReadBufferSize(ReadAhead);
    connect(FSocket, &QTcpSocket::connected, this, &TDXPlayLink::OnConnected);
    connect(FSocket, &QTcpSocket::readyRead, this, &TDXPlayLink::OnReadyRead);
    connect(FSocket, &QTcpSocket::disconnected, this, [this] { GoDown(ClosedByPeer()); });
    connect(FSocket, &QTcpSocket::errorOccurred, this, &TDXPlayLink::OnSocketError);
    connect(&FTick, &QTimer::timeout, this, &TDXPlayLink::OnTick);
    FHeard.start();
    FSpoke.start();
    FTick.start(TickMs);
    // An accepted socket comes connected; any other says so once it is.
    if (FSocket->state() == QAbstractSocket::ConnectedState)
        OnConnected();
}

TDXPlayLink::~TDXPlayLink()
{
    FSocket->disconnect(this);
}

void TDXPlayLink::Send(const QByteArray& frame)
{
    if (FDown)
        return;
    if (FSocket->state() != QAbstractSocket::ConnectedState) {
        FPending.append(frame);
        return;
    }
    FSocket->write(frame);
    FSpoke.restart();
}

void TDXPlayLink::OnConnected()
{
    ResendLinearly();
    FWhere = TDXPlayLog::Endpoint(FSocket->peerAddress(), FSocket->peerPort());
    if (!FPending.isEmpty())
        FSocket->write(FPending);
    FPending.clear();
    FSpoke.restart();
}

void TDXPlayLink::ResendLinearly()
{
#ifdef TCP_THIN_LINEAR_TIMEOUTS
    // A session's traffic is thin: a few small frames at a time. After an
    // outage TCP would wait twice as long before each new try (0.2, 0.4,
    // 0.8, 1.6 s ...), so that a 2 s outage could leave a link quiet for
    // more than the keep-alive time after the network is back. Thin streams
    // may try again at a fixed interval instead.
    const int fd = int(FSocket->socketDescriptor());
    const int on = 1;
    if (fd >= 0)
        setsockopt(fd, IPPROTO_TCP, TCP_THIN_LINEAR_TIMEOUTS, &on, sizeof on);
#endif
}

void TDXPlayLink::StartKeepAlive()
{
    FKeepAlive = true;
}

void TDXPlayLink::Hold(bool held)
{
    FHeld = held;
    if (!held)
        ReadLater();
}

void TDXPlayLink::Pause(bool paused)
{
    FPaused = paused;
    if (!paused)
        ReadLater();
}

void TDXPlayLink::ReadLater()
{
    if (FReadQueued)
        return;
    FReadQueued = true;
    QMetaObject::invokeMethod(this, &TDXPlayLink::ReadFrames, Qt::QueuedConnection);
}

void TDXPlayLink::Close()
{
    if (FDown)
        return;
    FDown = true;
    FTick.stop();
    FSocket->disconnect(this);
    if (FSocket->state() == QAbstractSocket::ConnectedState) {
        // The last frames (a goodbye, a refusal) must leave before the
        // socket goes; on a live connection they go at once, and the wait
        // only bounds a peer that stopped reading.
        FSocket->flush();
        FSocket->disconnectFromHost();
        if (FSocket->state() != QAbstractSocket::UnconnectedState)
            FSocket->waitForDisconnected(100);
    }
    FSocket->abort();
}

void TDXPlayLink::Abort(const QString& why)
{
    if (FDown)
        return;
    {
        // The socket reports the end it is given as if the other end had
        // closed; the reason is ours.
        const QSignalBlocker quiet(FSocket);
        FSocket->abort();
    }
    GoDown(why);
}

QHostAddress TDXPlayLink::PeerAddress() const
{
    return FSocket->peerAddress();
}

QHostAddress TDXPlayLink::LocalAddress() const
{
    return FSocket->localAddress();
}

void TDXPlayLink::OnSocketError(QAbstractSocket::SocketError error)
{
    // The end of a stream comes as an error too; it is no failure here.
    GoDown(error == QAbstractSocket::RemoteHostClosedError ? ClosedByPeer()
                                                           : FSocket->errorString());
}

void TDXPlayLink::OnReadyRead()
{
    FHeard.restart();
    Pull();
    if (FHeld && FInput.size() > MaxHeldInput) {
        Abort(QStringLiteral("more than %1 bytes unread while held").arg(MaxHeldInput));
        return;
    }
    ReadFrames();
}

void TDXPlayLink::Pull()
{
    // A held link takes in what comes, up to its bound; a paused one leaves
    // it to TCP.
    if (FPaused)
        return;
    const qint64 waiting = FSocket->bytesAvailable();
    const qint64 room = FHeld ? waiting : std::min(waiting, ReadAhead - FInput.size());
    if (room > 0)
        FInput.append(FSocket->read(room));
}

void TDXPlayLink::ReadFrames()
{
    FReadQueued = false;
    // One frame at a time: a handler may hold, pause or close the link, or
    // delete what it belongs to, so the state is checked before every frame.
    for (int taken = 0; !FDown && !FHeld && !FPaused;) {
        Pull();
        if (FInput.size() < 4)
            return;
        const quint32 length = qFromBigEndian<quint32>(FInput.constData());
        if (length == 0 || length > quint32(MaxFrame)) {
            Abort(QStringLiteral("frame length %1 outside 1..%2").arg(length).arg(MaxFrame));
            return;
        }
        if (FInput.size() < 4 + qsizetype(length))
            return;
        if (taken++ == FramesPerPass) {
            ReadLater();
            return;
        }
        const quint8 type = quint8(FInput[4]);
        const QByteArray body = FInput.mid(5, length - 1);
        FInput.remove(0, 4 + length);
        emit FrameArrived(this, type, body);
    }
}

void TDXPlayLink::OnTick()
{
    // Bytes left waiting because we read no further are signs of life too.
    if ((FPaused || FInput.size() >= ReadAhead) && FSocket->bytesAvailable() > 0)
        FHeard.restart();
    // A peer that does not read what it is sent would have us keep it all.
    if (FSocket->bytesToWrite() > MaxUnsent) {
        Abort(QStringLiteral("more than %1 bytes it has not taken").arg(MaxUnsent));
        return;
    }
    if (FHeard.elapsed() > SilenceMs) {
        FSilent = true;
        Abort(QStringLiteral("silent for more than %1 ms").arg(SilenceMs));
        return;
    }
    if (FKeepAlive && FSpoke.elapsed() >= PingMs)
        Send(TDXPlayWire::Bare(Frame::Ping));
}

void TDXPlayLink::GoDown(const QString& why)
{
    if (FDown)
        return;
    FDown = true;
    FWhyDown = why;
    FTick.stop();
    emit Down(this);
}

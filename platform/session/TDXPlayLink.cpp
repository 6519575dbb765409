#include "TDXPlayLink.h"

#include "TDXPlayLog.h"
#include "TDXPlayProtocol.h"
#include "TDXPlayRedial.h"

#include <QSignalBlocker>
#include <QTcpSocket>
#include <algorithm>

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

TDXPlayLink::TDXPlayLink(QTcpSocket* socket, QObject* parent)
    : QObject(parent), FSocket(socket),
      // An accepted socket comes connected; one still connecting is ours.
      FDialled(socket->state() != QAbstractSocket::ConnectedState),
      FResumable(FDialled ? Resumable::Yes : Resumable::Unknown),
      FKey(FDialled ? NewToken() : QByteArray())
{
    Tune(*FSocket);
    Watch(FSocket);
    connect(&FTick, &QTimer::timeout, this, &TDXPlayLink::OnTick);
    FHeard.start();
    FSpoke.start();
    FTick.start(TickMs);
    if (!FDialled)
        OnConnected();
}

TDXPlayLink::~TDXPlayLink()
{
    if (FSocket)
        FSocket->disconnect(this);
}

void TDXPlayLink::Tune(QTcpSocket& socket)
{
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket.setReadBufferSize(ReadAhead);
#ifdef TCP_THIN_LINEAR_TIMEOUTS
    // A session's traffic is thin: a few small frames at a time. After an
    // outage TCP would wait twice as long before each new try (0.2, 0.4,
    // 0.8, 1.6 s ...); thin streams may try again at a fixed interval.
    const int fd = int(socket.socketDescriptor());
    const int on = 1;
    if (fd >= 0)
        setsockopt(fd, IPPROTO_TCP, TCP_THIN_LINEAR_TIMEOUTS, &on, sizeof on);
#endif
}

void TDXPlayLink::Watch(QTcpSocket* socket)
{
    // Tuned already: by this link or a try when it connected, or by the
    // link a fresh connection came in on.
    socket->setParent(this);
    connect(socket, &QTcpSocket::connected, this, &TDXPlayLink::OnConnected);
    connect(socket, &QTcpSocket::readyRead, this, &TDXPlayLink::OnReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, [this] { Broke(ClosedByPeer()); });
    connect(socket, &QTcpSocket::errorOccurred, this, &TDXPlayLink::OnSocketError);
}

void TDXPlayLink::Send(const QByteArray& frame)
{
    if (FDown)
        return;
    if (FResumable != Resumable::No)
        FReplay.Add(frame);
    Write(frame);
}

void TDXPlayLink::Write(const QByteArray& bytes)
{
    if (FSocket->state() != QAbstractSocket::ConnectedState) {
        FPending.append(bytes);
        return;
    }
    FSocket->write(bytes);
    FSpoke.restart();
}

void TDXPlayLink::OnConnected()
{
    Tune(*FSocket);
    FWhere = TDXPlayLog::Endpoint(FSocket->peerAddress(), FSocket->peerPort());
    if (FDialled) {
        // Where a fresh connection will go, and the key it will show there.
        FDialAddress = FSocket->peerAddress();
        FDialPort = FSocket->peerPort();
        FSocket->write(TDXPlayWire::LinkOpen(FKey));
    }
    if (!FPending.isEmpty())
        FSocket->write(FPending);
    FPending.clear();
    FSpoke.restart();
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
    DropRedials(FTries);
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
    return FSocket ? FSocket->peerAddress() : QHostAddress();
}

QHostAddress TDXPlayLink::LocalAddress() const
{
    return FSocket ? FSocket->localAddress() : QHostAddress();
}

void TDXPlayLink::OnSocketError(QAbstractSocket::SocketError error)
{
    // The end of a stream comes as an error too; it is no failure here.
    Broke(error == QAbstractSocket::RemoteHostClosedError ? ClosedByPeer()
                                                          : FSocket->errorString());
}

void TDXPlayLink::Broke(const QString& why)
{
    // The other end lets the old connection go once it has a fresh one:
    // while a try is under way the link waits for it.
    if (!FRedials.isEmpty()) {
        if (FBroken.isEmpty())
            FBroken = why;
        return;
    }
    GoDown(why);
}

void TDXPlayLink::OnReadyRead()
{
    FHeard.restart();
    Pull();
    if (FHeld && FInput.size() + FArrivedBytes > MaxHeldInput) {
        Abort(QStringLiteral("more than %1 bytes unread while held").arg(MaxHeldInput));
        return;
    }
    ReadFrames();
}

void TDXPlayLink::Pull()
{
    // A held link takes in what comes, up to its bound; a paused one leaves
    // it to TCP.
    if (FPaused || FDown || !FBroken.isEmpty())
        return;
    const qint64 waiting = FSocket->bytesAvailable();
    const qint64 room =
        FHeld ? waiting : std::min(waiting, ReadAhead - FInput.size() - FArrivedBytes);
    if (room <= 0)
        return;
    FInput.append(FSocket->read(room));
    Cut();
}

bool TDXPlayLink::Cut()
{
    // Every whole frame is cut off at once, so that the count of frames
    // taken is exact whenever a fresh connection must say it.
    qsizetype at = 0;
    bool ok = true;
    while (ok) {
        TDXPlayFrameCut frame = TDXPlayWire::CutFrame(FInput, at);
        if (frame.What == TDXPlayFrameCut::State::Partial)
            break;
        if (frame.What == TDXPlayFrameCut::State::Bad) {
            Abort(QStringLiteral("frame length %1 outside 1..%2").arg(frame.Length).arg(MaxFrame));
            return false;
        }
        at += 4 + frame.Length;
        if (LinkOwn(frame.Type)) {
            ok = OnLinkFrame(frame.Type, frame.Body);
            continue;
        }
        if (FSkip > 0) {
            --FSkip;
            continue;
        }
        ++FTaken;
        if (FResumable == Resumable::Unknown) {
            // An end that said no key first keeps none: nothing to keep for it.
            FResumable = Resumable::No;
            FReplay = {};
        }
        FArrivedBytes += frame.Body.size();
        FArrived.push_back({frame.Type, std::move(frame.Body)});
    }
    FInput.remove(0, at);
    return ok;
}

bool TDXPlayLink::OnLinkFrame(quint8 type, const QByteArray& body)
{
    const bool first = FTaken == 0 && FArrived.empty();
    switch (Frame(type)) {
    case Frame::LinkOpen:
        if (const auto key = TDXPlayWire::ReadToken(body);
            key && !FDialled && FResumable == Resumable::Unknown && first) {
            FKey = *key;
            FResumable = Resumable::Yes;
            return true;
        }
        break;
    case Frame::LinkAck:
        if (const auto ack = TDXPlayWire::ReadLinkAck(body);
            ack && FResumable == Resumable::Yes && FReplay.Confirm(ack->Taken)) {
            if (ack->Stalled)
                Redial();
            return true;
        }
        break;
    case Frame::Resume:
        // Only as the first frame of a fresh connection, for the session to
        // find the link it carries on.
        if (!FDialled && FResumable == Resumable::Unknown && first) {
            FResumable = Resumable::No;
            FArrived.push_back({type, body});
            return true;
        }
        break;
    default:
        break;
    }
    Abort(QStringLiteral("a link frame of type %1 out of place or malformed").arg(type));
    return false;
}

void TDXPlayLink::ReadFrames()
{
    FReadQueued = false;
    // One frame at a time: a handler may hold, pause or close the link, or
    // delete what it belongs to, so the state is checked before every frame.
    for (int taken = 0; !FDown && !FHeld && !FPaused;) {
        Pull();
        if (FDown || FArrived.empty())
            return;
        if (taken++ == FramesPerPass) {
            ReadLater();
            return;
        }
        Arrived frame = std::move(FArrived.front());
        FArrived.pop_front();
        FArrivedBytes -= frame.Body.size();
        emit FrameArrived(this, frame.Type, frame.Body);
    }
}

void TDXPlayLink::OnTick()
{
    // Bytes left waiting because we read no further are signs of life too.
    if (FSocket->bytesAvailable() > 0 && (FPaused || FInput.size() + FArrivedBytes >= ReadAhead))
        FHeard.restart();
    // A peer that does not take what it is sent would have us keep it all.
    if (std::max(FSocket->bytesToWrite(), FReplay.Bytes()) > MaxUnsent) {
        Abort(QStringLiteral("more than %1 bytes it has not taken").arg(MaxUnsent));
        return;
    }
    if (FHeard.elapsed() > SilenceMs) {
        FSilent = true;
        Abort(QStringLiteral("silent for more than %1 ms").arg(SilenceMs));
        return;
    }
    Acknowledge();
    if (FKeepAlive && FSpoke.elapsed() >= PingMs)
        Send(TDXPlayWire::Bare(Frame::Ping));
}

void TDXPlayLink::Acknowledge()
{
    if (FResumable != Resumable::Yes || !FBroken.isEmpty())
        return;
    // Told every tick while it hears nothing: only the dialling end can
    // dial afresh, and it may still hear us well.
    const bool stalled = FKeepAlive && FHeard.elapsed() > StallMs;
    if (stalled && FDialled)
        Redial();
    if (FTaken != FAcked || (stalled && !FDialled)) {
        Write(TDXPlayWire::LinkAck({FTaken, stalled}));
        FAcked = FTaken;
    }
}

void TDXPlayLink::Redial()
{
    // A few tries at a time, a fresh one while the last has not got
    // through for a while: a try can stall in TCP like the connection did.
    if (!FDialled || !FKeepAlive || FDialPort == 0 || !FBroken.isEmpty() ||
        FRedials.size() >= MaxResumeTries || (!FRedials.isEmpty() && FLastDial.elapsed() < StallMs))
        return;
    auto* redial = new TDXPlayRedial(FDialAddress, FDialPort, this);
    const quint32 attempt = ++FTries;
    FRedials.append(redial);
    FLastDial.start();
    connect(redial, &TDXPlayRedial::Connected, this, [this, attempt](TDXPlayRedial* r) {
        r->Say({FKey, attempt, FTaken});
    });
    connect(redial, &TDXPlayRedial::Answered, this, &TDXPlayLink::OnAnswered);
    connect(redial, &TDXPlayRedial::Failed, this, &TDXPlayLink::OnRedialFailed);
}

void TDXPlayLink::OnAnswered(TDXPlayRedial* redial, const TDXPlayResumed& resumed)
{
    QByteArray again;
    if (!FReplay.After(resumed.Taken, again) || resumed.From > FTaken) {
        Abort(QStringLiteral("a Resumed for frames %1 and %2, out of range")
                  .arg(resumed.Taken)
                  .arg(resumed.From));
        return;
    }
    // What the other end sends from here on starts after the frame it
    // names; any taken since then come again.
    const quint64 skip = FTaken - resumed.From;
    const quint64 taken = resumed.Taken;
    const quint32 attempt = redial->Said().Try;
    QTcpSocket* socket = redial->TakeSocket();
    const QByteArray input = redial->TakeInput();
    // The other end takes only later tries after this one.
    DropRedials(attempt);
    Switch(socket, input, again, skip, FReplay.Sent() - taken);
}

void TDXPlayLink::OnRedialFailed(TDXPlayRedial* redial)
{
    FRedials.removeOne(redial);
    redial->deleteLater();
    if (FRedials.isEmpty() && !FBroken.isEmpty())
        GoDown(FBroken);
}

void TDXPlayLink::DropRedials(quint32 upToTry)
{
    for (TDXPlayRedial* redial : QList<TDXPlayRedial*>(FRedials))
        if (redial->Said().Try == 0 || redial->Said().Try <= upToTry) {
            FRedials.removeOne(redial);
            redial->disconnect(this);
            redial->deleteLater();
        }
}

bool TDXPlayLink::Adopt(TDXPlayLink& fresh, const TDXPlayResume& resume)
{
    if (FDown || FDialled || FResumable != Resumable::Yes || !SameToken(FKey, resume.Key) ||
        resume.Try <= FTries)
        return false;
    // Frames we were told of on the old connection after the try said its
    // count are not kept any more: the fresh one starts after those.
    const quint64 from = std::max(resume.Taken, FReplay.Confirmed());
    QByteArray again;
    if (!FReplay.After(from, again))
        return false;
    FTries = resume.Try;
    QTcpSocket* socket = fresh.FSocket;
    fresh.FSocket = nullptr;
    socket->disconnect(&fresh);
    fresh.FDown = true;
    fresh.FTick.stop();
    Switch(socket, fresh.FInput, TDXPlayWire::Resumed({FTaken, from}) + again, 0,
           FReplay.Sent() - from);
    return true;
}

void TDXPlayLink::Switch(QTcpSocket* socket, const QByteArray& input, const QByteArray& out,
                         quint64 skip, quint64 again)
{
    // What was cut of the old connection stays; a frame half read on it
    // comes whole on the new one.
    QTcpSocket* old = FSocket;
    old->disconnect(this);
    old->abort();
    old->deleteLater();
    FSocket = socket;
    Watch(FSocket);
    FBroken.clear();
    FSkip = skip;
    FInput = input;
    FHeard.restart();
    FAcked = FTaken;
    FSocket->write(out);
    FSpoke.restart();
    emit Resumed(this, again);
    Cut();
    ReadLater();
}

void TDXPlayLink::GoDown(const QString& why)
{
    if (FDown)
        return;
    FDown = true;
    FWhyDown = why;
    FTick.stop();
    DropRedials(FTries);
    emit Down(this);
}

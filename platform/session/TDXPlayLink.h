#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

class QTcpSocket;

// One TCP connection of the session, cut into frames. It watches the other
// end: a frame over the size bound, a socket error, an end of stream or
// silence longer than the keep-alive time all take the link down, once.
// Lives on the session's thread.
class TDXPlayLink : public QObject
{
    Q_OBJECT
public:
    // Takes the socket, connected or still connecting.
    explicit TDXPlayLink(QTcpSocket* socket, QObject* parent = nullptr);
    ~TDXPlayLink() override;

    // Frames sent before the socket is connected wait for it.
    void Send(const QByteArray& frame);
    // From now on the link pings while it has nothing else to say.
    void StartKeepAlive();
    // While held, arriving frames stay unread (they still count as signs of
    // life); letting go reads them in order.
    void Hold(bool held);
    // While paused nothing more is read: what the peer sends waits in TCP,
    // which slows the peer down, and still counts as a sign of life.
    void Pause(bool paused);
    // Sends what is queued, then closes; no Down follows.
    void Close();
    // Takes the link down now, as if the other end had broken it; why is
    // what the log says of it.
    void Abort(const QString& why);

    bool IsDown() const { return FDown; }
    // Whether it went down for silence, rather than closed by the other
    // end's system, broken or given up.
    bool WentSilent() const { return FSilent; }
    // Why the link went down, for the log; empty while it is up.
    const QString& WhyDown() const { return FWhyDown; }
    qint64 SilentFor() const { return FHeard.elapsed(); }
    QHostAddress PeerAddress() const;
    QHostAddress LocalAddress() const;
    // The other end as "address:port", for the log; kept once the socket has
    // forgotten it, empty if it never connected.
    const QString& Where() const { return FWhere; }

    // The player at the other end, once known; 0 before.
    quint32 PeerId = 0;

signals:
    void FrameArrived(TDXPlayLink* link, quint8 type, const QByteArray& body);
    void Down(TDXPlayLink* link);

private:
    void OnConnected();
    void ResendLinearly();
    void OnSocketError(QAbstractSocket::SocketError error);
    void OnReadyRead();
    void ReadFrames();
    void ReadLater();
    void Pull();
    void OnTick();
    void GoDown(const QString& why);

    QTcpSocket* FSocket;
    QByteArray FInput;
    QByteArray FPending;
    QTimer FTick;
    QElapsedTimer FHeard;
    QElapsedTimer FSpoke;
    QString FWhere;
    QString FWhyDown;
    bool FKeepAlive = false;
    bool FHeld = false;
    bool FDown = false;
    bool FSilent = false;
    bool FPaused = false;
    bool FReadQueued = false;
};

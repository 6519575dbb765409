#pragma once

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
    // Sends what is queued, then closes; no Down follows.
    void Close();
    // Takes the link down now, as if the other end had broken it.
    void Abort();

    bool IsDown() const { return FDown; }
    qint64 SilentFor() const { return FHeard.elapsed(); }
    QHostAddress PeerAddress() const;
    QHostAddress LocalAddress() const;

    // The player at the other end, once known; 0 before.
    quint32 PeerId = 0;

signals:
    void FrameArrived(TDXPlayLink* link, quint8 type, const QByteArray& body);
    void Down(TDXPlayLink* link);

private:
    void OnConnected();
    void OnReadyRead();
    void ReadFrames();
    void OnTick();
    void GoDown();

    QTcpSocket* FSocket;
    QByteArray FInput;
    QByteArray FPending;
    QTimer FTick;
    QElapsedTimer FHeard;
    QElapsedTimer FSpoke;
    bool FKeepAlive = false;
    bool FHeld = false;
    bool FDown = false;
};

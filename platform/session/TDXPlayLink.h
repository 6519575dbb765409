#pragma once

#include "TDXPlayReplay.h"
#include "TDXPlayWire.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>
#include <deque>

class QTcpSocket;
class TDXPlayRedial;

// One link of the session, cut into frames. It watches the other end: a
// frame over the size bound, a socket error, an end of stream or silence
// longer than the keep-alive time all take the link down, once.
//
// A link is not bound to one TCP connection. The end that dialled says a
// random key first; when it hears nothing for a while (or the other end
// says it hears nothing), it dials again and the fresh connection takes
// over where the old one stood: each end says how many of the other's
// frames it has taken, and sends again whatever came after. So a stream
// that TCP's backoff keeps quiet on a network that works again loses
// nothing and keeps nobody waiting for the keep-alive time. Lives on the
// session's thread.
class TDXPlayLink : public QObject
{
    Q_OBJECT
public:
    // Takes the socket, connected (an answering end) or still connecting
    // (the dialling end).
    explicit TDXPlayLink(QTcpSocket* socket, QObject* parent = nullptr);
    ~TDXPlayLink() override;

    // Frames sent before the socket is connected wait for it.
    void Send(const QByteArray& frame);
    // From now on the link pings while it has nothing else to say, and a
    // dialling end dials afresh when it stalls.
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

    // The answering end: whether `fresh`, a connection whose first frame
    // was this Resume, carries this link on; if so the link takes its
    // socket (fresh is left down, with no Down) and answers.
    bool Adopt(TDXPlayLink& fresh, const TDXPlayResume& resume);
    // Tunes a session socket: small frames go at once, and no more is read
    // ahead than a link takes.
    static void Tune(QTcpSocket& socket);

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
    // Gone on over a fresh connection, sending `again` frames again.
    void Resumed(TDXPlayLink* link, quint64 again);

private:
    struct Arrived
    {
        quint8 Type;
        QByteArray Body;
    };
    // Whether the other end keeps a key and answers for what it takes; an
    // answering end knows by the first frame.
    enum class Resumable
    {
        Unknown,
        Yes,
        No,
    };

    void Watch(QTcpSocket* socket);
    void Write(const QByteArray& bytes);
    void OnConnected();
    void OnSocketError(QAbstractSocket::SocketError error);
    void OnReadyRead();
    void ReadFrames();
    void ReadLater();
    void Pull();
    bool Cut();
    bool OnLinkFrame(quint8 type, const QByteArray& body);
    void OnTick();
    void Acknowledge();
    void Redial();
    void OnAnswered(TDXPlayRedial* redial, const TDXPlayResumed& resumed);
    void OnRedialFailed(TDXPlayRedial* redial);
    void DropRedials(quint32 upToTry);
    void Switch(QTcpSocket* socket, const QByteArray& input, const QByteArray& out, quint64 skip,
                quint64 again);
    void Broke(const QString& why);
    void GoDown(const QString& why);

    QTcpSocket* FSocket;
    QByteArray FInput; // read and not yet cut into frames
    std::deque<Arrived> FArrived;
    qint64 FArrivedBytes = 0;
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

    // Going on over fresh connections.
    bool FDialled;
    Resumable FResumable;
    QByteArray FKey;
    TDXPlayReplay FReplay;
    quint64 FTaken = 0; // frames taken from the other end
    quint64 FAcked = 0; // the last count told the other end
    quint64 FSkip = 0;  // frames a fresh connection brings again
    quint32 FTries = 0; // the last try, dialled or answered
    QHostAddress FDialAddress;
    quint16 FDialPort = 0;
    QList<TDXPlayRedial*> FRedials;
    QElapsedTimer FLastDial;
    QString FBroken; // why the connection broke while tries are under way
};

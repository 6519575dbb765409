#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>

class QTcpServer;
class QTcpSocket;
class TDXPlayLink;

// The listening side of a player: takes connections on one or more
// addresses and hands each on with its first frame, the link held so that
// nothing after that frame is read before the session has let it in. A
// connection that closes, or has not sent its whole first frame within a
// fixed time of being taken, is forgotten; beyond a bound of such
// connections, in all or from one address, new ones are turned away at once.
class TDXPlayGate : public QObject
{
    Q_OBJECT
public:
    explicit TDXPlayGate(QObject* parent = nullptr);

    // False when the address and port cannot be taken. Port 0: any free one.
    bool Listen(const QHostAddress& address, quint16 port);
    bool IsListening(quint16 port) const;
    // The port of the first address listened at.
    quint16 Port() const;
    void CloseAll();

signals:
    void Knock(TDXPlayLink* link, quint8 type, const QByteArray& body);
    // A connection went, or was sent away, before its first frame; from is
    // its "address:port", why what the log says of it.
    void Refused(const QString& from, const QString& why);

private:
    void OnNewConnection(QTcpServer* server);
    // Why a new connection is turned away at once; empty when it may wait.
    QString RefusalFor(const QTcpSocket& socket) const;
    void AwaitFirstFrame(QTcpSocket* socket);
    void OnFirstFrame(TDXPlayLink* link, quint8 type, const QByteArray& body);
    void OnUnprovenDown(TDXPlayLink* link);

    QList<QTcpServer*> FServers;
    QSet<TDXPlayLink*> FUnproven;
};

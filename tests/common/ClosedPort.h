#pragma once

#include <QTcpSocket>

// A loopback port where nothing listens while this lives: bound but never
// listened at, and not shared, so no other socket can take the port in the
// meantime, as it could one that was only found free and let go again.
// Connections to it are refused. Port() is 0 when none could be bound.
class ClosedPort
{
public:
    ClosedPort() { FSocket.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress); }
    quint16 Port() const { return FSocket.localPort(); }

private:
    QTcpSocket FSocket;
};

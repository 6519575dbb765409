#pragma once

#include <QTcpServer>

// A free loopback port: bound once to port 0, then let go. 0 when none could
// be bound.
inline quint16 FreePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

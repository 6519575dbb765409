#pragma once

#include <QString>
#include <QtGlobal>

// Address of the TCP/IP provider: an empty host name and a port of 0 are
// left out of the address.
struct TDXPlayTCPIPSetting
{
    bool Enabled = false;
    QString HostName;
    quint16 Port = 0;
    // Hosts on a port the system picks (TDXPlay::SessionPort() tells which),
    // so that tests and tools running side by side never race for one. A
    // player's port of 0 still means the default port.
    bool AnyFreePort = false;
};

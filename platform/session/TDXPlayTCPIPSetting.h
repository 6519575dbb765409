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
};

#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUuid>

// What the component asks of the session's thread at an open ...
struct TDXPlayOpenRequest
{
    bool NewSession = false;
    QString SessionName;
    QString PlayerName;
    QString HostName;
    quint16 Port = 0;
    bool AnyFreePort = false; // a host leaves the port to the system
    QUuid Application;
    int MaxPlayers = 0;
    quint64 Generation = 0;
};

// ... and what it answers: an error text, or the session as it stands.
struct TDXPlayOpenResult
{
    QString Error;
    quint32 LocalId = 0;
    bool IsHost = false;
    // The session's port: the one listened on, or the one joined at.
    quint16 Port = 0;
    QList<QPair<quint32, QString>> Others; // join order
};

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
    QList<QPair<quint32, QString>> Others; // join order
};

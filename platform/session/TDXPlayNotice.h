#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// What the session's thread tells the component, in the order it happened.
struct TDXPlayNotice
{
    enum class Kind
    {
        Added,   // Id, Name: a player joined
        Removed, // Id: a player left or was dropped
        Message, // Id, Data: a game block from that player
        Host,    // the local player is the host from now on
        Lost,    // the session is gone for this player
    };

    Kind What = Kind::Added;
    quint64 Generation = 0; // which open it belongs to
    quint32 Id = 0;
    QString Name;
    QByteArray Data;
};

Q_DECLARE_METATYPE(TDXPlayNotice)

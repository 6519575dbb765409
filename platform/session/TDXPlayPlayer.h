#pragma once

#include <QString>
#include <QtGlobal>

// A player of the session: the id the session gave it (never 0, the same on
// every machine), its name and whether it lives on another machine.
class TDXPlayPlayer
{
public:
    TDXPlayPlayer(quint32 id, const QString& name, bool remote)
        : FID(id), FName(name), FRemotePlayer(remote)
    {
    }

    quint32 ID() const { return FID; }
    const QString& Name() const { return FName; }
    bool RemotePlayer() const { return FRemotePlayer; }

private:
    quint32 FID;
    QString FName;
    bool FRemotePlayer;
};

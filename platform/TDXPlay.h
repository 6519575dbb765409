#pragma once

#include "TDXPlayPlayer.h"
#include "TDXPlayTCPIPSetting.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

// The session component. Players, the local player and the host flag are
// valid while a session is open; while none is, sends do nothing.
class TDXPlay : public QObject
{
    Q_OBJECT
public:
    explicit TDXPlay(QObject* owner = nullptr);
    ~TDXPlay() override;

    TDXPlayTCPIPSetting TCPIPSetting;

    // Names of the installed providers, in the service's order.
    const QStringList& Providers() const { return FProviders; }
    QString ProviderName() const { return FProviderName; }
    // Closes what is open and connects to the named provider.
    void SetProviderName(const QString& name);

    // Hosts (newSession) or joins the session; returns only with a session
    // open, after OnOpen and OnAddPlayer for the local player ran inside it.
    void Open2(bool newSession, const QString& sessionName, const QString& playerName);
    void Close();
    bool Opened() const { return FOpened; }
    bool IsHost() const { return FIsHost; }

    // Local player first, then the others as the session reported them.
    int PlayerCount() const { return int(FPlayers.size()); }
    TDXPlayPlayer* Players(int index) const { return FPlayers.at(size_t(index)).get(); }
    TDXPlayPlayer* LocalPlayer() const { return FOpened ? FPlayers.front().get() : nullptr; }

    // to 0: every other player. A block under 4 bytes raises "The message
    // form is illegal"; nothing is sent while no session is open.
    void SendMessage(quint32 toId, const QByteArray& data);

signals:
    void OnOpen(QObject* sender);
    void OnAddPlayer(QObject* sender, TDXPlayPlayer* player);
    void OnDeletePlayer(QObject* sender, TDXPlayPlayer* player);
    void OnMessage(QObject* sender, TDXPlayPlayer* from, const QByteArray& data);

private:
    QStringList FProviders;
    QString FProviderName;
    bool FConnected = false;
    bool FOpened = false;
    bool FIsHost = false;
    std::vector<std::unique_ptr<TDXPlayPlayer>> FPlayers;
};

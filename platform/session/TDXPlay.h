#pragma once

#include "TDXPlayNotice.h"
#include "TDXPlayPlayer.h"
#include "TDXPlayTCPIPSetting.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QUuid>
#include <atomic>
#include <deque>
#include <memory>
#include <vector>

class QThread;
class TDXPlaySession;

// The session component. The network runs on a thread of its own
// (TDXPlaySession, docs/session-protocol.md); this side lives on the GUI
// thread and hands the game one notification at a time, in arrival order.
// Players, the local player and the host flag are valid while a session is
// open; while none is, sends do nothing.
class TDXPlay : public QObject
{
    Q_OBJECT
public:
    explicit TDXPlay(QObject* owner = nullptr);
    ~TDXPlay() override;

    TDXPlayTCPIPSetting TCPIPSetting;
    // The application id given with every search, creation and join; the
    // all-zero id joins the session of any application.
    QUuid GUID;
    // Players a hosted session lets in; 0: no limit.
    int MaxPlayers = 0;

    // Names of the installed providers, in the service's order.
    const QStringList& Providers() const { return FProviders; }
    QString ProviderName() const { return FProviderName; }
    // Closes what is open and connects to the named provider.
    void SetProviderName(const QString& name);

    // Hosts (newSession) or joins the session; returns only with a session
    // open, after OnOpen and OnAddPlayer for the local player ran inside it.
    void Open2(bool newSession, const QString& sessionName, const QString& playerName);
    // Leaves the session (the others see this player go) and drops the
    // connection.
    void Close();
    bool Opened() const { return FOpened; }
    bool IsHost() const { return FIsHost; }
    // The port the session was hosted on or joined at; 0 while none is open.
    quint16 SessionPort() const { return FSessionPort; }
    // Whether this player's link to every other one is up. The session's
    // thread is asked and waited for: for tests and tools that must not act
    // before the mesh is whole.
    bool LinkedToAll() const;

    // Local player first, then the others as the session reported them.
    int PlayerCount() const { return int(FPlayers.size()); }
    TDXPlayPlayer* Players(int index) const { return FPlayers.at(size_t(index)).get(); }
    TDXPlayPlayer* LocalPlayer() const { return FOpened ? FPlayers.front().get() : nullptr; }

    // toId 0: every other player. Nothing is sent while no session is open;
    // a block under 4 bytes, or over the protocol's bound, raises "The
    // message form is illegal".
    void SendMessage(quint32 toId, const QByteArray& data);

signals:
    void OnOpen(QObject* sender);
    void OnAddPlayer(QObject* sender, TDXPlayPlayer* player);
    void OnDeletePlayer(QObject* sender, TDXPlayPlayer* player);
    void OnMessage(QObject* sender, TDXPlayPlayer* from, const QByteArray& data);

private:
    void StartThread();
    void RunOpen(bool newSession, const QString& sessionName, const QString& playerName);
    void CloseSession();
    void Receive(const TDXPlayNotice& notice);
    void Deliver();
    void Dispatch(const TDXPlayNotice& notice);
    // A notice off the queue: its bytes no longer wait for the game.
    void Taken(const TDXPlayNotice& notice);
    void RemovePlayer(quint32 id);
    TDXPlayPlayer* FindPlayer(quint32 id) const;

    QStringList FProviders;
    QString FProviderName;
    QString FSessionName;
    bool FConnected = false;
    bool FOpened = false;
    bool FIsHost = false;
    quint16 FSessionPort = 0;
    std::vector<std::unique_ptr<TDXPlayPlayer>> FPlayers;

    QThread* FThread = nullptr;
    TDXPlaySession* FSession = nullptr;
    quint64 FGeneration = 0;
    std::deque<TDXPlayNotice> FPending;
    // Bytes of game blocks on their way to the game, shared with the
    // session's thread, which stops reading while there are too many.
    std::shared_ptr<std::atomic<qint64>> FForGame;
    bool FReceiving = false;
    bool FDelivering = false;
};

#pragma once

#include "TDXPlayGate.h"
#include "TDXPlayMajority.h"
#include "TDXPlayNotice.h"
#include "TDXPlayOpenRequest.h"
#include "TDXPlayOrder.h"
#include "TDXPlayRoster.h"
#include "TDXPlayWire.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

class TDXPlayJoiner;
class TDXPlayLink;

// One player's side of a session, on the component's own thread: hosting
// or joining, the mesh of links to every other player, the host's say over
// who is in, host migration and the keep-alive verdicts. Game blocks and
// leavers go through the order (TDXPlayOrder), so that every player hears
// of them in the same order. Everything the game must hear of leaves as a
// Notice, in that order.
class TDXPlaySession : public QObject, private TDXPlayOrder::Outlet
{
    Q_OBJECT
public:
    using Done = std::function<void(const TDXPlayOpenResult&)>;

    explicit TDXPlaySession(QObject* parent = nullptr);
    ~TDXPlaySession() override;

    // Calls done exactly once, on this thread, within a few seconds.
    void Open(const TDXPlayOpenRequest& request, Done done);
    void Send(const QByteArray& block);
    // Leaves: every other player is told, and nothing is reported.
    void Close();
    // Whether this player has a link up to every other one, each proven:
    // the pair's token shown by one end and accepted by the other.
    bool LinkedToAll() const;
    // Bytes of game blocks notified and not yet taken by the game; the
    // component takes them off as it delivers.
    std::shared_ptr<std::atomic<qint64>> ForGame() const { return FForGame; }

signals:
    void Notice(const TDXPlayNotice& notice);

private:
    struct HeldPeer
    {
        TDXPlayLink* Link;
        TDXPlayPeerHello Hello;
        QElapsedTimer Since;
    };
    // A Lost report the host has not settled yet, or one a member keeps
    // because it may be the next host.
    struct HeldReport
    {
        quint32 Reporter;
        quint32 Lost;
        QElapsedTimer Since;
    };
    enum class Admission
    {
        Admitted,
        Refused,
        Wait,
    };
    // Why a hello is turned away, and what the joiner is told.
    struct HelloRefusal
    {
        TDXPlayProtocol::Refusal Told;
        QString Why;
    };

    // Opening.
    void Host(const TDXPlayOpenRequest& request, const Done& done);
    void Join(const TDXPlayOpenRequest& request, const Done& done);
    void OnWelcomed(TDXPlayLink* link, const TDXPlayWelcome& welcome, const Done& done);
    bool AcceptWelcome(TDXPlayLink* hostLink, const TDXPlayWelcome& welcome);
    void StartSession(const TDXPlayOpenRequest& request, quint16 port);
    quint16 ListenMesh();
    TDXPlayOpenResult Result() const;
    TDXPlayOpenResult Failure(const QString& error);

    // Links that knock at the gate.
    void OnKnock(TDXPlayLink* link, quint8 type, const QByteArray& body);
    void OnJoinRequest(TDXPlayLink* link, const QByteArray& body);
    std::optional<HelloRefusal> RefusalFor(const TDXPlayHello& hello) const;
    void Refuse(TDXPlayLink* link, const HelloRefusal& refusal);
    void LogRefusal(const QString& from, const QString& why) const;
    void Welcome(TDXPlayLink* link, const TDXPlayHello& hello);
    QString Announced(const QString& known, const TDXPlayLink* to) const;
    void OnPeerRequest(TDXPlayLink* link, const QByteArray& body);
    void OnResume(TDXPlayLink* fresh, const QByteArray& body);
    Admission AdmitPeer(TDXPlayLink* link, const TDXPlayPeerHello& hello);
    QString PeerRefusalFor(const TDXPlayMember& member, const QByteArray& token) const;
    void RetryHeld();
    bool ForgetHeld(TDXPlayLink* link);

    // The mesh.
    void Watch(TDXPlayLink* link);
    void Attach(TDXPlayMember& member, TDXPlayLink* link, const QByteArray& first = {});
    void ConnectTo(TDXPlayMember& member);
    void Detach(TDXPlayMember& member);
    void SendTo(TDXPlayMember& member, const QByteArray& frame);
    void Broadcast(const QByteArray& frame);
    void OnFrame(TDXPlayLink* link, quint8 type, const QByteArray& body);
    bool OnMeshFrame(TDXPlayMember& from, TDXPlayProtocol::Frame type, const QByteArray& body);
    bool OnHostFrame(TDXPlayProtocol::Frame type, const QByteArray& body);
    bool OnTakeover(TDXPlayMember& from, const QByteArray& body);
    void OnLinkDown(TDXPlayLink* link);
    void OnLinkResumed(TDXPlayLink* link, quint64 again);
    void OnMemberDown(TDXPlayMember& member, const QString& why);
    void OnTick();
    void Meter(TDXPlayMember& from, const QByteArray& block);
    void PauseAll(bool paused);
    void CheckGameQueue();
    // The players this one still hears among those not known to have left.
    TDXPlayMajority Majority() const;
    bool Counted(const TDXPlayMember& member) const; // not known to have left
    bool Heard(const TDXPlayMember& member) const;   // within HeardRecentlyMs
    QString MajorityCount() const;
    bool StoodStill() const;
    QString StandstillReason() const;

    // Who is in.
    bool IsHost() const { return FHostId != 0 && FHostId == FLocalId; }
    void AddMember(const TDXPlayEntry& entry);
    // The why of these is what the log says of it.
    void Forget(quint32 id, const QString& why);
    void Drop(quint32 id, const QString& why);
    void OnReport(TDXPlayMember& reporter, quint32 id);
    // Gone, or not heard for a while: a report of it needs no second look.
    bool OutOfReach(const TDXPlayMember& member) const;
    void KeepReport(quint32 reporter, quint32 lost);
    void ReviewReports();
    void TakeOverReports();
    void DropLaterJoined(TDXPlayMember& reporter, TDXPlayMember& lost);
    void ReportLost(TDXPlayMember& member, const QString& why);
    void LoseHost(bool successorSaysSo, const QString& why);
    void BecomeHost(quint32 oldHost);
    void LetGo(TDXPlayMember& member);
    void Unlink(TDXPlayMember& member);
    void OverdueRecovery();
    void LoseSession(const QString& why);
    void Shutdown(bool goodbye);
    // The order's outlet.
    void ToHost(const QByteArray& frame) override;
    void ToMember(quint32 id, const QByteArray& frame) override;
    void Apply(const TDXPlayOrdered& entry) override;
    void Recovered() override;
    void Expel(quint32 id) override;

    void Notify(TDXPlayNotice::Kind what, quint32 id = 0, const QString& name = {},
                const QByteArray& data = {});

    TDXPlayGate* FGate;
    QTimer* FTick;
    QElapsedTimer FTickClock; // since the last tick
    TDXPlayRoster FRoster;
    QList<HeldPeer> FHeld;
    QList<HeldReport> FReports;
    TDXPlayJoiner* FJoiner = nullptr;
    TDXPlayOrder FOrder{*this};
    QHash<quint32, QString> FDropWhy;        // dropped, and why, until its entry is applied
    QHash<quint32, QSet<quint32>> FUnlinked; // the players each one could not link with
    quint32 FOldHost = 0;                    // while this player takes over from it
    QElapsedTimer FRecoverClock;
    std::shared_ptr<std::atomic<qint64>> FForGame = std::make_shared<std::atomic<qint64>>(0);
    bool FGameBehind = false; // every link paused until the game catches up
    QTimer* FCatchUp;

    bool FOpen = false;
    quint32 FLocalId = 0;
    quint32 FHostId = 0;
    QString FSessionName;
    QString FPlayerName;
    QUuid FApplication;
    int FMaxPlayers = 0;
    quint16 FSessionPort = 0;
    quint64 FGeneration = 0;
};

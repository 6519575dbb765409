#include "TDXPlay.h"

#include "Exception.h"
#include "TApplication.h"
#include "TDXPlayLog.h"
#include "TDXPlayProtocol.h"
#include "TDXPlaySession.h"

#include <QThread>
#include <future>

namespace {

const QString TcpProvider = QStringLiteral("TCP/IP");

// Longest the GUI waits for the session's thread at an open. The thread
// answers within its own join deadline; this only guards against a hang.
constexpr int OpenGuardMs = TDXPlayProtocol::JoinWaitMs + 5000;

} // namespace

TDXPlay::TDXPlay(QObject* owner) : QObject(owner), FProviders{TcpProvider}
{
    qRegisterMetaType<TDXPlayNotice>();
}

TDXPlay::~TDXPlay()
{
    Close();
    if (FSession) {
        TDXPlaySession* session = FSession;
        QMetaObject::invokeMethod(
            session, [session] { delete session; }, Qt::BlockingQueuedConnection);
        FThread->quit();
        FThread->wait();
    }
}

void TDXPlay::SetProviderName(const QString& name)
{
    Close();
    if (!FProviders.contains(name))
        throw Exception(
            QStringLiteral("%1 cannot be initialized").arg(QStringLiteral("DirectPlay")));
    FProviderName = name;
    FConnected = true;
}

void TDXPlay::StartThread()
{
    if (FSession)
        return;
    FThread = new QThread(this);
    FThread->setObjectName(QStringLiteral("TDXPlay"));
    FSession = new TDXPlaySession;
    FForGame = FSession->ForGame();
    FSession->moveToThread(FThread);
    connect(FSession, &TDXPlaySession::Notice, this, &TDXPlay::Receive, Qt::QueuedConnection);
    FThread->start();
}

void TDXPlay::Open2(bool newSession, const QString& sessionName, const QString& playerName)
{
    if (!FConnected)
        throw Exception(QStringLiteral("TDXPlay component is not connected now."));
    if (sessionName.isEmpty())
        throw Exception(QStringLiteral("Session name is not specified"));
    if (playerName.isEmpty())
        throw Exception(QStringLiteral("Player name is not specified"));
    CloseSession();
    RunOpen(newSession, sessionName, playerName);
    try {
        emit OnOpen(this);
        emit OnAddPlayer(this, LocalPlayer());
    } catch (...) {
        Close();
        throw;
    }
    // Only now may later players, leavers and messages reach the game.
    FReceiving = true;
    QMetaObject::invokeMethod(this, &TDXPlay::Deliver, Qt::QueuedConnection);
}

void TDXPlay::RunOpen(bool newSession, const QString& sessionName, const QString& playerName)
{
    StartThread();
    TDXPlayOpenRequest request;
    request.NewSession = newSession;
    request.SessionName = sessionName;
    request.PlayerName = playerName;
    request.HostName = TCPIPSetting.Enabled ? TCPIPSetting.HostName : QString();
    request.Port = TCPIPSetting.Enabled ? TCPIPSetting.Port : 0;
    request.AnyFreePort = TCPIPSetting.Enabled && TCPIPSetting.AnyFreePort;
    request.Application = GUID;
    request.MaxPlayers = MaxPlayers;
    request.Generation = ++FGeneration;

    // The open is synchronous: the GUI thread waits here while the session's
    // thread, which needs nothing of the GUI, hosts or joins.
    auto promise = std::make_shared<std::promise<TDXPlayOpenResult>>();
    std::future<TDXPlayOpenResult> future = promise->get_future();
    TDXPlaySession* session = FSession;
    QMetaObject::invokeMethod(session, [session, request, promise] {
        session->Open(request, [promise](const TDXPlayOpenResult& r) { promise->set_value(r); });
    });
    if (future.wait_for(std::chrono::milliseconds(OpenGuardMs)) != std::future_status::ready) {
        // The session's thread may still finish this open after we gave up;
        // the close queued behind it leaves nobody in a session the game
        // never heard of. No player id is known yet.
        qCDebug(lcSession, "%08x: gave up on the open of session %s after %d ms", 0u,
                qUtf8Printable(TDXPlayLog::Quoted(sessionName)), OpenGuardMs);
        QMetaObject::invokeMethod(session, [session] { session->Close(); });
        CloseSession();
        throw Exception(QStringLiteral("Session %1 cannot be opened").arg(sessionName));
    }
    const TDXPlayOpenResult result = future.get();
    if (!result.Error.isEmpty())
        throw Exception(result.Error);
    FPlayers.push_back(std::make_unique<TDXPlayPlayer>(result.LocalId, playerName, false));
    for (const auto& [id, name] : result.Others)
        FPlayers.push_back(std::make_unique<TDXPlayPlayer>(id, name, true));
    FIsHost = result.IsHost;
    FSessionPort = result.Port;
    FSessionName = sessionName;
    FOpened = true;
}

void TDXPlay::Close()
{
    CloseSession();
    FConnected = false;
}

void TDXPlay::CloseSession()
{
    if (FSession && FOpened) {
        TDXPlaySession* session = FSession;
        QMetaObject::invokeMethod(
            session, [session] { session->Close(); }, Qt::BlockingQueuedConnection);
    }
    // Whatever the old session still had on its way is not for the game.
    ++FGeneration;
    for (const TDXPlayNotice& notice : FPending)
        Taken(notice);
    FPending.clear();
    FReceiving = false;
    FOpened = false;
    FIsHost = false;
    FSessionPort = 0;
    FPlayers.clear();
}

bool TDXPlay::LinkedToAll() const
{
    if (!FOpened)
        return false;
    bool linked = false;
    TDXPlaySession* session = FSession;
    QMetaObject::invokeMethod(
        session, [session, &linked] { linked = session->LinkedToAll(); },
        Qt::BlockingQueuedConnection);
    return linked;
}

void TDXPlay::SendMessage(quint32 toId, const QByteArray& data)
{
    Q_UNUSED(toId); // the game only ever sends to everyone
    if (!FOpened)
        return;
    if (data.size() < 4 || data.size() > TDXPlayProtocol::MaxBlock)
        throw Exception(QStringLiteral("The message form is illegal"));
    // Queued calls reach the session's thread in the order they were made,
    // so the blocks of one sender leave in order.
    TDXPlaySession* session = FSession;
    QMetaObject::invokeMethod(session, [session, data] { session->Send(data); });
}

void TDXPlay::Receive(const TDXPlayNotice& notice)
{
    if (notice.Generation != FGeneration) {
        Taken(notice);
        return;
    }
    FPending.push_back(notice);
    Deliver();
}

void TDXPlay::Deliver()
{
    // One notification at a time: a handler that runs a nested event loop
    // does not see the next one before it has returned.
    if (FDelivering || !FReceiving)
        return;
    FDelivering = true;
    const quint64 generation = FGeneration;
    while (!FPending.empty() && generation == FGeneration) {
        const TDXPlayNotice notice = FPending.front();
        FPending.pop_front();
        Taken(notice);
        try {
            Dispatch(notice);
        } catch (const std::exception& e) {
            // The rest waits for the next pass of the event loop, in order.
            FDelivering = false;
            QMetaObject::invokeMethod(this, &TDXPlay::Deliver, Qt::QueuedConnection);
            Application()->HandleException(e);
            return;
        }
    }
    FDelivering = false;
}

void TDXPlay::Dispatch(const TDXPlayNotice& notice)
{
    switch (notice.What) {
    case TDXPlayNotice::Kind::Added:
        FPlayers.push_back(std::make_unique<TDXPlayPlayer>(notice.Id, notice.Name, true));
        emit OnAddPlayer(this, FPlayers.back().get());
        break;
    case TDXPlayNotice::Kind::Removed:
        RemovePlayer(notice.Id);
        break;
    case TDXPlayNotice::Kind::Message:
        if (TDXPlayPlayer* from = FindPlayer(notice.Id))
            emit OnMessage(this, from, notice.Data);
        break;
    case TDXPlayNotice::Kind::Host:
        FIsHost = true;
        break;
    case TDXPlayNotice::Kind::Lost:
        // The game is not told, but the player must be: without a word the
        // board would stay up while every click went nowhere. The box comes
        // once, after the component has closed, since a lost session sends
        // nothing more.
        CloseSession();
        FConnected = false;
        Application()->ShowException(QStringLiteral("Session %1 has been lost").arg(FSessionName));
        break;
    }
}

void TDXPlay::Taken(const TDXPlayNotice& notice)
{
    *FForGame -= notice.Data.size();
}

void TDXPlay::RemovePlayer(quint32 id)
{
    TDXPlayPlayer* player = FindPlayer(id);
    if (!player || !player->RemotePlayer())
        return;
    // The entry goes after the handler has seen it, also when it fails.
    struct Erase
    {
        std::vector<std::unique_ptr<TDXPlayPlayer>>& players;
        TDXPlayPlayer* player;
        ~Erase()
        {
            std::erase_if(players, [this](const auto& p) { return p.get() == player; });
        }
    } erase{FPlayers, player};
    emit OnDeletePlayer(this, player);
}

TDXPlayPlayer* TDXPlay::FindPlayer(quint32 id) const
{
    for (const auto& p : FPlayers)
        if (p->ID() == id)
            return p.get();
    return nullptr;
}

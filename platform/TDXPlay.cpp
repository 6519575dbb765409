/*
 * Keeps the state of a session: a provider has to be set before Open2 gets past its first check,
 * and setting one closes what was open. Open2 reports the first failed check by exception.
 */
#include "TDXPlay.h"

#include "Exception.h"

// No session service is built in yet: the provider list is empty, so an
// open fails with "not connected" and every send goes nowhere.
TDXPlay::TDXPlay(QObject* owner) : QObject(owner) {}

TDXPlay::~TDXPlay()
{
    Close();
}

void TDXPlay::SetProviderName(const QString& name)
{
    Close();
    // Cleared before the name is checked, so a rejected name leaves the component unconnected.
    FConnected = false;
    if (!FProviders.contains(name))
        throw Exception(QStringLiteral("%1 cannot be initialized").arg(QStringLiteral("DirectPlay")));
    FProviderName = name;
    FConnected = true;
}

void TDXPlay::Open2(bool newSession, const QString& sessionName, const QString& playerName)
{
    Q_UNUSED(newSession);
    if (!FConnected)
        throw Exception(QStringLiteral("TDXPlay component is not connected now."));
    if (sessionName.isEmpty())
        throw Exception(QStringLiteral("Session name is not specified"));
    if (playerName.isEmpty())
        throw Exception(QStringLiteral("Player name is not specified"));
    throw Exception(QStringLiteral("Session %1 cannot be opened").arg(sessionName));
}

void TDXPlay::Close()
{
    // Falls together with the player list, because LocalPlayer takes the front player whenever
    // this flag is set.
    FOpened = false;
    FIsHost = false;
    FPlayers.clear();
}

void TDXPlay::SendMessage(quint32 toId, const QByteArray& data)
{
    Q_UNUSED(toId);
    // Size comes before the open check: 3 bytes throw even without a session.
    if (data.size() < 4)
        throw Exception(QStringLiteral("The message form is illegal"));
    if (!FOpened)
        return;
}

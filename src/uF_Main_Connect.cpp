// The connect panel: single play, or hosting or joining a session, and the
// session's notices of players who come and go.
#include "uF_Main.h"

#include "GameMessages.h"
#include "TApplication.h"
#include "TDXPlay.h"
#include "TkbmMemTable.h"

namespace {

const QString SessionName = QStringLiteral("pelmio");

} // namespace

void TF_Main::chSingleClick()
{
    chServer->setEnabled(!chSingle->isChecked());
}

void TF_Main::chServerClick()
{
    edHost->setEnabled(!chServer->isChecked());
    if (edHost->isEnabled())
        edHost->setFocus();
}

void TF_Main::BitBtn1Click()
{
    if (edPlayer->text().isEmpty()) {
        Application()->MessageBox(QStringLiteral("Ierakstiet spēlētāja vārdu"));
        return;
    }
    if (chSingle->isChecked()) {
        AddPlayer(1, edPlayer->text());
        btBeginClick(nullptr);
        pnConnect->setVisible(false);
        return;
    }
    DXPlay->TCPIPSetting.Port = quint16(edPort->Value());
    DXPlay->TCPIPSetting.HostName = edHost->text();
    DXPlay->TCPIPSetting.Enabled = true;
    const QStringList providers = DXPlay->Providers();
    for (const QString& provider : providers)
        if (provider.toUpper().contains(QStringLiteral("TCP")))
            DXPlay->SetProviderName(provider);
    DXPlay->Open2(chServer->isChecked(), SessionName, edPlayer->text());
    pnConnect->setVisible(!DXPlay->Opened());
}

void TF_Main::DXPlayOpen(QObject* Sender)
{
    Q_UNUSED(Sender);
    for (int i = 0; i < DXPlay->PlayerCount(); ++i)
        if (DXPlay->Players(i)->RemotePlayer())
            AddNetPlayer(DXPlay->Players(i));
}

void TF_Main::DXPlayAddPlayer(QObject* Sender, TDXPlayPlayer* Player)
{
    Q_UNUSED(Sender);
    if (!Player->RemotePlayer())
        FLocalId = qint32(Player->ID());
    AddNetPlayer(Player);
    PlayWave(QStringLiteral("conect"));
    if (Player->RemotePlayer())
        btBegin->setEnabled(PlayerCount() > 1);
}

void TF_Main::DXPlayDeletePlayer(QObject* Sender, TDXPlayPlayer* Player)
{
    Q_UNUSED(Sender);
    const bool hadTurn = tPlayers->Locate(QStringLiteral("ID"), qint32(Player->ID())) &&
                         tPlayersSTATUS->AsInteger() == 1;
    RemovePlayer(Player);
    if (!DXPlay->IsHost())
        return;
    // A taken board waits for the host's deal on the scorer's request; with
    // the old host or the scorer gone, that deal would never come.
    if (RoundTaken())
        NewRound();
    else if (hadTurn)
        PassOnLeaversTurn();
}

bool TF_Main::RoundTaken() const
{
    // Every card of a deal taken. Open cards belong to a pause not over yet:
    // a deal now would have its end take two cards of the new board.
    if (FCards->Count() == 0)
        return false; // nothing dealt yet
    for (int n = 1; n <= FCards->Count(); ++n)
        if (GetCardState(n) != csRemoved)
            return false;
    return true;
}

void TF_Main::PassOnLeaversTurn()
{
    // Nobody else can resolve the cards the leaver had open, and with no
    // turn marked nobody could ever open another card: the host turns them
    // back and gives the turn on.
    for (int n = 1; n <= FCards->Count(); ++n)
        if (GetCardState(n) == csFaceUp) {
            SendGameMessage(gmCloseCard, n);
            SetCardState(n, csFaceDown);
        }
    SendGameMessage(gmTurn, NextTurn());
}

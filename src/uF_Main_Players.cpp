// The players table: one row per player in the order this machine learned
// of them, the turn marker and the scores.
#include "uF_Main.h"

#include "TDXPlay.h"
#include "TkbmMemTable.h"

void TF_Main::AddPlayer(qint32 id, const QString& name)
{
    tPlayers->Append(); // STATUS takes its default here
    tPlayersID->SetAsInteger(id);
    tPlayersNAME->SetAsString(name);
    tPlayers->Post();
    AddLabelSprite(10, name, QStringLiteral("playerIMG"));
    AddLabelSprite(155, QStringLiteral("0"), QStringLiteral("pointIMG"));
    AddLabelSprite(185, QStringLiteral("0"), QStringLiteral("allIMG"));
}

void TF_Main::AddNetPlayer(TDXPlayPlayer* Player)
{
    AddPlayer(qint32(Player->ID()), Player->Name());
}

void TF_Main::RemovePlayer(TDXPlayPlayer* Player)
{
    if (tPlayers->Locate(QStringLiteral("ID"), qint32(Player->ID())))
        tPlayers->Delete();
}

qint32 TF_Main::PlayerCount() const
{
    return tPlayers->RecordCount();
}

void TF_Main::AddUpPoints()
{
    tPlayers->First();
    while (!tPlayers->Eof()) {
        tPlayers->Edit();
        const qint32 all = tPlayersALL->AsInteger();
        const qint32 point = tPlayersPOINT->AsInteger();
        // Plain 32-bit addition, wrapping like the integers it came from.
        tPlayersALL->SetAsInteger(qint32(quint32(all) + quint32(point)));
        tPlayersPOINT->SetAsInteger(0);
        tPlayers->Post();
        tPlayers->Next();
    }
}

qint32 TF_Main::NextTurn()
{
    if (tPlayers->RecordCount() == 0) {
        // Nobody to give the turn to.
        FMyTurn = false;
        FOpenCount = 0;
        return 0;
    }
    tPlayers->First();
    if (tPlayers->Locate(QStringLiteral("STATUS"), 1)) {
        tPlayers->Edit();
        tPlayersSTATUS->SetAsInteger(0);
        tPlayers->Post();
        tPlayers->Next();
        if (tPlayers->Eof())
            tPlayers->First();
    }
    tPlayers->Edit();
    tPlayersSTATUS->SetAsInteger(1);
    tPlayers->Post();
    const qint32 id = tPlayersID->AsInteger();
    FMyTurn = chSingle->isChecked() || IsLocalPlayer(id);
    FOpenCount = 0;
    return id;
}

qint32 TF_Main::LocalPlayerId() const
{
    const TDXPlayPlayer* local = DXPlay->LocalPlayer();
    return local ? qint32(local->ID()) : FLocalId;
}

bool TF_Main::IsLocalPlayer(qint32 id) const
{
    // Ids are never 0, so before any session nobody here matches.
    return LocalPlayerId() != 0 && id == LocalPlayerId();
}

qint32 TF_Main::ScorerId() const
{
    return chSingle->isChecked() ? 1 : LocalPlayerId();
}

void TF_Main::AddPoint(qint32 id)
{
    if (!tPlayers->Locate(QStringLiteral("ID"), id))
        return;
    tPlayers->Edit();
    tPlayersPOINT->SetAsInteger(tPlayersPOINT->AsInteger() + 1);
    tPlayers->Post();
}

// The main window: its components, their settings and event links, and the
// start of its own state.
#include "uF_Main.h"

#include "TApplication.h"
#include "TDXDraw.h"
#include "TDXImageList.h"
#include "TDXPlay.h"
#include "TDXSound.h"
#include "TDXSpriteEngine.h"
#include "TDXTimer.h"
#include "TDXWaveList.h"
#include "TTimer.h"
#include "TkbmMemTable.h"

TF_Main::TF_Main(QWidget* parent) : TForm(parent)
{
    setupUi(this);
    // The form lists the connect panel before the drawing area; it must lie
    // over it.
    pnConnect->raise();
    CreateComponents();
    LinkComponents();
    SetAutoSizeChild(Panel4);
    move(207, 103);
    try {
        FormCreate();
    } catch (const std::exception& e) {
        // The window is still made and shown.
        Application()->HandleException(e);
    }
}

TF_Main::~TF_Main()
{
    // The session goes first so that no notification reaches a half-torn
    // window.
    delete DXPlay;
    DXPlay = nullptr;
}

void TF_Main::CreateComponents()
{
    DXPlay = new TDXPlay(this);

    tPlayers = std::make_unique<TkbmMemTable>();
    tPlayersID = tPlayers->AddField(QStringLiteral("ID"), TFieldType::ftInteger);
    tPlayersNAME = tPlayers->AddField(QStringLiteral("NAME"), TFieldType::ftString, 50);
    tPlayersPOINT = tPlayers->AddField(QStringLiteral("POINT"), TFieldType::ftInteger);
    tPlayersALL = tPlayers->AddField(QStringLiteral("ALL"), TFieldType::ftInteger);
    tPlayersSTATUS = tPlayers->AddField(QStringLiteral("STATUS"), TFieldType::ftInteger);
    tPlayersSTATUS->DefaultExpression = QStringLiteral("0");
    tPlayerspointIMG = tPlayers->AddField(QStringLiteral("pointIMG"), TFieldType::ftInteger);
    tPlayersallIMG = tPlayers->AddField(QStringLiteral("allIMG"), TFieldType::ftInteger);
    tPlayersplayerIMG = tPlayers->AddField(QStringLiteral("playerIMG"), TFieldType::ftInteger);

    lsImages = new TDXImageList(this);
    DXDraw->Attach(lsImages);

    DXTimer1 = new TDXTimer(this);
    DXTimer1->Interval = 0;
    DXTimer1->ActiveOnly = true;
    // Frames only when the picture could change: the surface wakes the
    // timer for every change of what the frame draws.
    DXDraw->Attach(DXTimer1);

    Sprites = new TDXSpriteEngine(this);
    Sprites->SetDXDraw(DXDraw);

    tmWaitClick = new TTimer(this);
    tmWaitClick->SetEnabled(false);

    DXSound1 = new TDXSound(this);
    lsWaves = new TDXWaveList(this);
    lsWaves->DXSound = DXSound1;
    // A machine without a sound device plays silently.
    DXSound1->Initialize();
}

void TF_Main::LinkComponents()
{
    connect(DXPlay, &TDXPlay::OnOpen, this, &TF_Main::DXPlayOpen);
    connect(DXPlay, &TDXPlay::OnAddPlayer, this, &TF_Main::DXPlayAddPlayer);
    connect(DXPlay, &TDXPlay::OnDeletePlayer, this, &TF_Main::DXPlayDeletePlayer);
    connect(DXPlay, &TDXPlay::OnMessage, this, &TF_Main::DXPlayMessage);
    connect(DXTimer1, &TDXTimer::OnTimer, this, &TF_Main::DXTimer1Timer);
    connect(tmWaitClick, &TTimer::OnTimer, this, &TF_Main::tmWaitClickTimer);

    // The table calls its handlers inside the assignment that causes them.
    tPlayers->BeforeDelete = [this](TkbmMemTable* table) { tPlayersBeforeDelete(table); };
    tPlayersPOINT->OnChange = [this](TField* field) { tPlayersPOINTChange(field); };
    tPlayersALL->OnChange = [this](TField* field) { tPlayersALLChange(field); };
    tPlayersSTATUS->OnChange = [this](TField* field) { tPlayersSTATUSChange(field); };
}

void TF_Main::FormCreate()
{
    tPlayers->Open();
    FCards = std::make_unique<TStringList<TPelmioTable>>();
    FMyTurn = false;
}

void TF_Main::PlayWave(const QString& name)
{
    lsWaves->Find(name).Play(false);
}

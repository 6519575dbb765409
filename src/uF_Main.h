#pragma once

#include "GameMessages.h"
#include "PelmioTable.h"
#include "TForm.h"
#include "TStringList.h"
#include "ui_uF_Main.h"

#include <QByteArray>
#include <array>
#include <memory>

class TDXImageList;
class TDXPlay;
class TDXPlayPlayer;
class TDXSound;
class TDXSpriteEngine;
class TDXTimer;
class TDXWaveList;
class TField;
class TkbmMemTable;
class TPelmioSprite;
class TTimer;

// A card the local player opened in the current turn.
struct TOpenedCard
{
    qint32 CardNumber = 0;
    qint32 CardValue = 0;
};

// Label styles of DrawLabel.
constexpr int lbPlain = 0;
constexpr int lbBold = 1;
constexpr int lbStruckOut = 2;

// The main window. It owns every component of the game and all of its
// state; every event reaches the game through one of its handlers.
class TF_Main : public TForm, private Ui::TF_Main
{
    Q_OBJECT
public:
    explicit TF_Main(QWidget* parent = nullptr);
    ~TF_Main() override;

    // Components that the form description does not hold (not widgets).
    TDXPlay* DXPlay;
    std::unique_ptr<TkbmMemTable> tPlayers;
    TField* tPlayersID;
    TField* tPlayersNAME;
    TField* tPlayersPOINT;
    TField* tPlayersALL;
    TField* tPlayersSTATUS;
    TDXImageList* lsImages;
    TDXTimer* DXTimer1;
    TDXSpriteEngine* Sprites;
    TTimer* tmWaitClick;
    TField* tPlayerspointIMG;
    TField* tPlayersallIMG;
    TField* tPlayersplayerIMG;
    TDXWaveList* lsWaves;
    TDXSound* DXSound1;

public slots:
    void FormCreate();
    // Board view
    void DXDrawInitialize(QObject* Sender);
    void DXTimer1Timer(QObject* Sender, int LagCount);
    void DXDrawClick(QObject* Sender);
    // Rounds and turn play
    void btBeginClick(QObject* Sender = nullptr);
    void tmWaitClickTimer(QObject* Sender);
    // Connect panel and session
    void BitBtn1Click();
    void chServerClick();
    void chSingleClick();
    void DXPlayOpen(QObject* Sender);
    void DXPlayAddPlayer(QObject* Sender, TDXPlayPlayer* Player);
    void DXPlayDeletePlayer(QObject* Sender, TDXPlayPlayer* Player);
    void DXPlayMessage(QObject* Sender, TDXPlayPlayer* From, const QByteArray& Data);
    // Player labels
    void tPlayersPOINTChange(TField* Sender);
    void tPlayersALLChange(TField* Sender);
    void tPlayersSTATUSChange(TField* Sender);
    void tPlayersBeforeDelete(TkbmMemTable* DataSet);

private:
    friend class TF_MainProbe; // white-box access for the tests

    void CreateComponents();
    void LinkComponents();

    // Card board
    void LayOutCards(const std::array<qint32, CardCount>& values);
    void SetCardState(qint32 number, qint32 state);
    qint32 GetCardState(qint32 number) const;
    qint32 GetCardValue(qint32 number) const;
    bool HasClosedCards() const;
    TPelmioTable* FindCard(qint32 number) const;
    TPelmioSprite* CardSprite(int index) const;

    // Players table and turn order
    void AddPlayer(qint32 id, const QString& name);
    void AddNetPlayer(TDXPlayPlayer* Player);
    void RemovePlayer(TDXPlayPlayer* Player);
    qint32 PlayerCount() const;
    void AddUpPoints();
    qint32 NextTurn();
    bool IsLocalPlayer(qint32 id) const;
    qint32 LocalPlayerId() const;
    void PassOnLeaversTurn();
    bool RoundTaken() const;
    void MarkTurn(qint32 id);
    qint32 ScorerId() const;
    void AddPoint(qint32 id);

    // Messages and rounds
    void SendGameMessage(qint32 MsgType, qint32 MsgValue);
    void OpenCard(qint32 Number);
    void NewRound();
    void PlayWave(const QString& name);

    // Board view and labels
    int MouseX() const;
    int MouseY() const;
    void DrawLabel(QImage& Bitmap, const QString& Text, int Style);
    void AddLabelSprite(int X, const QString& Text, const QString& FieldName);
    void RedrawLabel(TField* indexField, const QString& text, int style);

    qint32 FOpenCount = 0;
    std::array<TOpenedCard, 3> FOpened{}; // entries 1 and 2 are used
    bool FMyTurn = false;
    std::unique_ptr<TStringList<TPelmioTable>> FCards;
    // The session's id of this machine's player, kept after a lost session
    // so that the rules can still tell whose turn it is.
    qint32 FLocalId = 0;
};

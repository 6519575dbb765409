#pragma once

#include "PelmioSprite.h"
#include "TDXDraw.h"
#include "TDXImageList.h"
#include "TDXSpriteEngine.h"
#include "TDXTimer.h"
#include "TDXWaveList.h"
#include "TTimer.h"
#include "TkbmMemTable.h"
#include "uF_Main.h"

#include <QCursor>
#include <QPoint>
#include <QStringList>
#include <QTest>
#include <array>
#include <utility>

// White-box access to the main window for the tests: its private rules,
// its state and the controls of its form.
class TF_MainProbe
{
public:
    explicit TF_MainProbe(TF_Main& form) : f(form) {}

    // State
    bool MyTurn() const { return f.FMyTurn; }
    void SetMyTurn(bool value) { f.FMyTurn = value; }
    qint32 OpenCount() const { return f.FOpenCount; }
    void SetOpenCount(qint32 value) { f.FOpenCount = value; }
    TOpenedCard Opened(int k) const { return f.FOpened[size_t(k)]; }
    TStringList<TPelmioTable>& Cards() const { return *f.FCards; }

    // Rules
    void LayOutCards(const std::array<qint32, CardCount>& values) { f.LayOutCards(values); }
    void SetCardState(qint32 n, qint32 s) { f.SetCardState(n, s); }
    qint32 GetCardState(qint32 n) const { return f.GetCardState(n); }
    qint32 GetCardValue(qint32 n) const { return f.GetCardValue(n); }
    bool HasClosedCards() const { return f.HasClosedCards(); }
    void AddPlayer(qint32 id, const QString& name) { f.AddPlayer(id, name); }
    void RemovePlayer(TDXPlayPlayer* player) { f.RemovePlayer(player); }
    qint32 PlayerCount() const { return f.PlayerCount(); }
    void AddUpPoints() { f.AddUpPoints(); }
    qint32 NextTurn() { return f.NextTurn(); }
    void OpenCard(qint32 n) { f.OpenCard(n); }
    void EndPause() { f.tmWaitClickTimer(f.tmWaitClick); }
    void Frame() { f.DXTimer1Timer(f.DXTimer1, 16); }

    // Components and controls
    TkbmMemTable& Players() const { return *f.tPlayers; }
    TDXImageList& Images() const { return *f.lsImages; }
    TDXWaveList& Waves() const { return *f.lsWaves; }
    TSpriteEngine& Engine() const { return f.Sprites->Engine(); }
    TTimer& Pause() const { return *f.tmWaitClick; }
    TDXTimer& FrameTimer() const { return *f.DXTimer1; }
    TDXDraw* Draw() const { return f.DXDraw; }
    QWidget* Panel4() const { return f.Panel4; }
    QWidget* Panel3() const { return f.Panel3; }
    QWidget* pnConnect() const { return f.pnConnect; }
    QPushButton* btBegin() const { return f.btBegin; }
    QPushButton* BitBtn1() const { return f.BitBtn1; }
    QLineEdit* edPlayer() const { return f.edPlayer; }
    QLineEdit* edHost() const { return f.edHost; }
    TSpinEdit* edPort() const { return f.edPort; }
    QCheckBox* chSingle() const { return f.chSingle; }
    QCheckBox* chServer() const { return f.chServer; }
    QLabel* Label(int n) const
    {
        QLabel* labels[] = {nullptr, f.Label1, f.Label2, f.Label3, f.Label4};
        return labels[n];
    }

    TPelmioSprite* CardSprite(int index) const
    {
        return dynamic_cast<TPelmioSprite*>(Engine().Items(index));
    }
    // Centre of card n's place on the drawing surface.
    QPoint CardCentre(int n) const
    {
        const TPelmioSprite* s = CardSprite(n - 1);
        return QPoint(int(s->X) + s->Width / 2, int(s->Y) + s->Height / 2);
    }
    // Clicks the drawing area at a point of the drawing surface, with the
    // cursor there, as a player would.
    void ClickBoard(QPoint at) const
    {
        QCursor::setPos(f.DXDraw->mapToGlobal(at));
        QTest::mouseClick(f.DXDraw, Qt::LeftButton, Qt::NoModifier, at);
    }
    void ClickCard(int n) const { ClickBoard(CardCentre(n)); }

    // Every card's value and state, card 1 first: equal texts, equal boards.
    QString Board() const
    {
        QString board;
        for (int n = 1; n <= CardCount; ++n)
            board += QStringLiteral("%1:%2 ").arg(GetCardValue(n)).arg(GetCardState(n));
        return board;
    }

    // Numbers of two face-down cards, equal or different in value; (0, 0)
    // when the board has no such two.
    std::pair<int, int> TwoCards(bool pair) const
    {
        for (int a = 1; a <= CardCount; ++a)
            for (int b = a + 1; b <= CardCount; ++b)
                if (GetCardState(a) == csFaceDown && GetCardState(b) == csFaceDown &&
                    (GetCardValue(a) == GetCardValue(b)) == pair)
                    return {a, b};
        return {0, 0};
    }

    // Reads a row's field by player id; the table's current row moves.
    int Field(qint32 id, const char* field) const
    {
        Players().Locate(QStringLiteral("ID"), id);
        return Players().FieldByName(QString::fromLatin1(field))->AsInteger();
    }
    bool FieldIsNull(qint32 id, const char* field) const
    {
        Players().Locate(QStringLiteral("ID"), id);
        return Players().FieldByName(QString::fromLatin1(field))->IsNull();
    }

private:
    TF_Main& f;
};

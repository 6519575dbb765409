// Rounds and turn play on the machine where an action starts: the deal, the
// local player's card clicks and the end of the pause after two cards.
#include "uF_Main.h"

#include "GameMessages.h"
#include "TDXPlay.h"
#include "TTimer.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace {

constexpr int PairPauseMs = 2000;
constexpr int MissPauseMs = 5000;

// Every value 1..18 twice, in random order: each card takes one of the
// copies still in the pool, every remaining copy with the same chance.
std::array<qint32, CardCount> ShuffledDeal()
{
    std::array<qint32, CardCount + 1> pool{};
    for (int k = 1; k <= CardValueCount; ++k) {
        pool[size_t(k)] = k;
        pool[size_t(k + CardValueCount)] = k;
    }
    QRandomGenerator random{quint32(QDateTime::currentMSecsSinceEpoch())};
    std::array<qint32, CardCount> values{};
    for (int k = 0; k < CardCount; ++k) {
        int slot;
        do
            slot = int(random.bounded(CardCount)) + 1;
        while (pool[size_t(slot)] == 0);
        values[size_t(k)] = pool[size_t(slot)];
        pool[size_t(slot)] = 0;
    }
    return values;
}

} // namespace

void TF_Main::SendGameMessage(qint32 MsgType, qint32 MsgValue)
{
    const QByteArray block = TGameMessage{MsgType, MsgValue}.ToBytes();
    if (!chSingle->isChecked())
        DXPlay->SendMessage(0, block);
}

void TF_Main::btBeginClick(QObject* Sender)
{
    Q_UNUSED(Sender);
    btBegin->setEnabled(false);
    AddUpPoints();
    TDealMessage deal;
    deal.CardValues = ShuffledDeal();
    LayOutCards(deal.CardValues);
    if (!chSingle->isChecked())
        DXPlay->SendMessage(0, deal.ToBytes());
    SendGameMessage(gmTurn, NextTurn());
}

void TF_Main::NewRound()
{
    btBeginClick(nullptr);
}

void TF_Main::OpenCard(qint32 Number)
{
    if (!FMyTurn || GetCardState(Number) != csFaceDown || FOpenCount > 1)
        return;
    SendGameMessage(gmOpenCard, Number);
    SetCardState(Number, csFaceUp);
    ++FOpenCount;
    FOpened[size_t(FOpenCount)] = TOpenedCard{Number, GetCardValue(Number)};
    if (FOpenCount == 1) {
        PlayWave(QStringLiteral("open"));
        return;
    }
    const bool pair = FOpened[1].CardValue == FOpened[2].CardValue;
    // The pause starts before the sound: a sound that cannot be played must
    // not leave the two cards open for ever.
    tmWaitClick->SetInterval(pair ? PairPauseMs : MissPauseMs);
    tmWaitClick->SetEnabled(true);
    PlayWave(pair ? QStringLiteral("openOK") : QStringLiteral("openBAD"));
}

void TF_Main::tmWaitClickTimer(QObject* Sender)
{
    Q_UNUSED(Sender);
    tmWaitClick->SetEnabled(false);
    const TOpenedCard first = FOpened[1];
    const TOpenedCard second = FOpened[2];
    if (first.CardValue != second.CardValue) {
        SendGameMessage(gmCloseCard, first.CardNumber);
        SendGameMessage(gmCloseCard, second.CardNumber);
        SetCardState(first.CardNumber, csFaceDown);
        SetCardState(second.CardNumber, csFaceDown);
        SendGameMessage(gmTurn, NextTurn());
        return;
    }
    SendGameMessage(gmRemoveCard, first.CardNumber);
    SendGameMessage(gmRemoveCard, second.CardNumber);
    SetCardState(first.CardNumber, csRemoved);
    SetCardState(second.CardNumber, csRemoved);
    const qint32 scorer = ScorerId();
    AddPoint(scorer);
    SendGameMessage(gmPoint, scorer);
    if (HasClosedCards()) {
        SendGameMessage(gmTurn, scorer);
        // A turn that came during the pause may have marked someone else
        // here; everyone else now marks the scorer.
        MarkTurn(scorer);
        FMyTurn = true;
        FOpenCount = 0;
    } else if (chSingle->isChecked() || DXPlay->IsHost()) {
        NewRound();
    } else {
        // The host deals; until its deal and turn arrive every click stays
        // refused.
        SendGameMessage(gmNextRound, 0);
    }
}

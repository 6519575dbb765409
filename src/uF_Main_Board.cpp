// The card board: the 36 cards of the current deal, keyed by card number.
#include "uF_Main.h"

#include "PelmioSprite.h"
#include "TDXDraw.h"
#include "TDXSpriteEngine.h"

TPelmioTable* TF_Main::FindCard(qint32 number) const
{
    const int index = FCards->IndexOf(QString::number(number));
    return index < 0 ? nullptr : FCards->Objects(index);
}

TPelmioSprite* TF_Main::CardSprite(int index) const
{
    // The engine holds the card sprites first, in card order; they are missing only when
    // the set-up stopped on a bad data file.
    TSpriteEngine& engine = Sprites->Engine();
    if (index < 0 || index >= engine.Count())
        return nullptr;
    return dynamic_cast<TPelmioSprite*>(engine.Items(index));
}

void TF_Main::LayOutCards(const std::array<qint32, CardCount>& values)
{
    const std::array<qint32, CardCount> copy = values;
    FCards->Clear();
    for (int n = 1; n <= CardCount; ++n) {
        auto card = std::make_unique<TPelmioTable>();
        card->FNumber = n;
        card->FValue = copy[size_t(n - 1)];
        card->FState = csFaceDown;
        FCards->AddObject(QString::number(n), std::move(card));
        if (TPelmioSprite* sprite = CardSprite(n - 1)) {
            sprite->SetImageIndex(0);
            sprite->Visible = true;
        }
    }
    // The frame sets each card sprite from its card: the next one must run.
    DXDraw->Changed();
}

void TF_Main::SetCardState(qint32 number, qint32 state)
{
    if (TPelmioTable* card = FindCard(number)) {
        card->FState = state;
        DXDraw->Changed();
    }
}

qint32 TF_Main::GetCardState(qint32 number) const
{
    const TPelmioTable* card = FindCard(number);
    return card ? card->FState : -1;
}

qint32 TF_Main::GetCardValue(qint32 number) const
{
    const TPelmioTable* card = FindCard(number);
    return card ? card->FValue : -1;
}

bool TF_Main::HasClosedCards() const
{
    for (int i = 0; i < FCards->Count(); ++i)
        if (FCards->Objects(i)->FState == csFaceDown)
            return true;
    return false;
}

#include "TWaveCollectionItem.h"

#include "TDXSound.h"
#include "TDXWaveList.h"

// The signal comes first and always, so the game's sound cues can be followed
// on machines without a sound device too.
void TWaveCollectionItem::Play(bool /*wait*/)
{
    if (!FOwner)
        return;
    emit FOwner->Played(Name);
    if (FOwner->DXSound)
        FOwner->DXSound->Play(*this);
}

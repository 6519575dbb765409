#pragma once

#include "TImageSprite.h"

class TDXImageList;

// The sprite of one board place: shows the card back, the card's face or,
// hidden, nothing. Drawn above the player labels.
class TPelmioSprite : public TImageSprite
{
public:
    explicit TPelmioSprite(TSprite* parent);

    // Shows picture k of FImageList. The index is stored before the picture
    // is fetched, so a bad index fails once rather than on every frame.
    void SetImageIndex(int k);

    int FImageIndex = -1;
    int FNumber = 0;
    TDXImageList* FImageList = nullptr;
};

/*
 * Keeps a sprite's picture and size in step with its index; FImageList must be set before the
 * index changes.
 */
#include "PelmioSprite.h"

#include "TDXImageList.h"

TPelmioSprite::TPelmioSprite(TSprite* parent) : TImageSprite(parent)
{
    SetZ(10);
}

void TPelmioSprite::SetImageIndex(int k)
{
    if (k == FImageIndex)
        return;
    FImageIndex = k;
    TPictureCollectionItem& picture = FImageList->Items(k);
    Image = &picture;
    Width = picture.Width();
    Height = picture.Height();
}

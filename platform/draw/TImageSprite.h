#pragma once

#include "TSprite.h"

class TPictureCollectionItem;

// A sprite that draws the first pattern of one picture at its top left corner.
class TImageSprite : public TSprite
{
public:
    explicit TImageSprite(TSprite* parent) : TSprite(parent) {}

    TSpriteProperty<TPictureCollectionItem*> Image{*this, nullptr}; // not owned

protected:
    void DoDraw(QPainter& painter) override;
};

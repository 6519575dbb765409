#pragma once

#include "TSprite.h"

#include <QImage>
#include <functional>

// The root sprite, at 0, 0. It draws the visible sprites that overlap its
// drawing rectangle and answers the hit test.
class TSpriteEngine : public TSprite
{
public:
    TSpriteEngine() : TSprite(nullptr) {}

    // Taken from the surface when the surface is first made; never changed
    // by later resizes of the surface.
    QRect SurfaceRect;

    void Draw(QImage& surface);

    // Called whenever a sprite is made, freed or changes what it shows.
    std::function<void()> OnChange;
    void Changed() override;

    // Edges included: x <= px <= x + width. Highest Z wins; among equal Z
    // the one made first. Invisible sprites do not count.
    TSprite* GetSpriteAt(int px, int py) const { return ChildAt(px, py); }
};

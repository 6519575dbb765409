#include "TSprite.h"

#include <algorithm>
#include <cmath>

void SpriteChanged(TSprite& sprite)
{
    sprite.Changed();
}

TSprite::TSprite(TSprite* parent) : FParent(parent)
{
    if (FParent) {
        FParent->FList.push_back(this);
        FParent->InsertIntoDrawList(this);
        FParent->Changed();
    }
}

TSprite::~TSprite()
{
    // Each child takes itself out of FList as it goes, so always free the
    // last one: that keeps the erase at the end of the vector.
    while (!FList.empty())
        delete FList.back();
    if (FParent) {
        auto& siblings = FParent->FList;
        siblings.erase(std::find(siblings.begin(), siblings.end(), this));
        FParent->RemoveFromDrawList(this);
        FParent->Changed();
    }
}

void TSprite::SetZ(int z)
{
    if (z == FZ)
        return;
    if (!FParent) {
        FZ = z;
        return;
    }
    FParent->RemoveFromDrawList(this);
    FZ = z;
    FParent->InsertIntoDrawList(this);
    FParent->Changed();
}

QRect TSprite::BoundsRect() const
{
    return QRect(int(std::trunc(X)), int(std::trunc(Y)), Width, Height);
}

void TSprite::Changed()
{
    if (FParent)
        FParent->Changed();
}

void TSprite::DoDraw(QPainter&) {}

void TSprite::DrawChildren(QPainter& painter, const QRect& drawRect)
{
    const int right = drawRect.x() + drawRect.width();
    const int bottom = drawRect.y() + drawRect.height();
    for (TSprite* child : FDrawList) {
        if (!child->Visible)
            continue;
        // Only the overlap test limits drawing; a sprite that passes is drawn
        // whole and the surface itself cuts off what lies beyond its edges.
        const QRect r = child->BoundsRect();
        if (r.x() < right && r.x() + r.width() > drawRect.x() && r.y() < bottom &&
            r.y() + r.height() > drawRect.y())
            child->DoDraw(painter);
        child->DrawChildren(painter, drawRect);
    }
}

TSprite* TSprite::ChildAt(int px, int py) const
{
    // Creation order with a strict comparison: among equal Z the sprite made
    // first is kept, which is also the one drawn last and so seen on top.
    TSprite* hit = nullptr;
    for (TSprite* child : FList) {
        if (!child->Visible)
            continue;
        const long x = std::lround(child->X);
        const long y = std::lround(child->Y);
        const bool inside = x <= px && px <= x + child->Width && y <= py && py <= y + child->Height;
        if (inside && (!hit || child->FZ > hit->FZ))
            hit = child;
    }
    return hit;
}

void TSprite::InsertIntoDrawList(TSprite* child)
{
    const auto place = std::find_if(FDrawList.begin(), FDrawList.end(),
                                    [z = child->FZ](const TSprite* s) { return s->FZ >= z; });
    FDrawList.insert(place, child);
}

void TSprite::RemoveFromDrawList(TSprite* child)
{
    FDrawList.erase(std::find(FDrawList.begin(), FDrawList.end(), child));
}

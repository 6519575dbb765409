#pragma once

#include "TSpriteProperty.h"

#include <QPainter>
#include <QRect>
#include <vector>

// A sprite of the sprite engine. A sprite made on a parent is appended to the
// parent's children (creation order, which also owns it) and inserted into
// the parent's drawing order: before the first sprite whose Z is equal or
// greater, so among equal Z the one made earlier lies on top.
class TSprite
{
public:
    explicit TSprite(TSprite* parent);
    virtual ~TSprite();
    TSprite(const TSprite&) = delete;
    TSprite& operator=(const TSprite&) = delete;

    TSprite* Parent() const { return FParent; }

    TSpriteProperty<double> X{*this, 0};
    TSpriteProperty<double> Y{*this, 0};
    TSpriteProperty<int> Width{*this, 0};
    TSpriteProperty<int> Height{*this, 0};
    TSpriteProperty<bool> Visible{*this, true};

    int Z() const { return FZ; }
    void SetZ(int z); // moves the sprite in its parent's drawing order

    // Children in creation order.
    int Count() const { return int(FList.size()); }
    TSprite* Items(int index) const { return FList.at(size_t(index)); }

    // Rectangle with x and y cut to whole pixels.
    QRect BoundsRect() const;

    // What this sprite or one below it draws may differ from the last frame;
    // passed up to the root. A sprite that draws by state of its own calls
    // it when that state changes.
    virtual void Changed();

protected:
    friend class TSpriteEngine;
    virtual void DoDraw(QPainter& painter);
    void DrawChildren(QPainter& painter, const QRect& drawRect);
    TSprite* ChildAt(int px, int py) const;

private:
    void InsertIntoDrawList(TSprite* child);
    void RemoveFromDrawList(TSprite* child);

    TSprite* FParent;
    int FZ = 0;
    std::vector<TSprite*> FList;     // owned, creation order
    std::vector<TSprite*> FDrawList; // ascending Z, drawing order
};

#pragma once

#include <type_traits>

class TSprite;

// Tells the sprite that its picture may differ (TSprite::Changed); declared
// here as this header comes before TSprite's definition.
void SpriteChanged(TSprite& sprite);

// A setting of a sprite that reads and assigns like a plain field but tells
// its sprite when it takes a new value, so that a frame timer waiting for
// changes wakes for it. Assigning the value it already has tells nothing.
template <typename T> class TSpriteProperty
{
public:
    TSpriteProperty(TSprite& owner, T value) : FOwner(owner), FValue(value) {}
    TSpriteProperty(const TSpriteProperty&) = delete;

    TSpriteProperty& operator=(T value)
    {
        if (value != FValue) {
            FValue = value;
            SpriteChanged(FOwner);
        }
        return *this;
    }
    // a->Width = b->Height = 10 assigns the value, not the owner.
    TSpriteProperty& operator=(const TSpriteProperty& other) { return *this = other.FValue; }

    operator T() const { return FValue; }
    T operator->() const requires std::is_pointer_v<T> { return FValue; }

private:
    TSprite& FOwner;
    T FValue;
};

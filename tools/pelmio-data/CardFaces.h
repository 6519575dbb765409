#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>

// Draws the default card pictures: the back and 18 faces, each face a shape
// of its own in a colour of its own, so no two are mistaken at a glance.
class CardFaces
{
public:
    static constexpr int Size = 84;
    static constexpr int FaceCount = 18;

    static QImage Back();
    // value 1..FaceCount
    static QImage Face(int value);

private:
    static QImage BlankCard(const QColor& fill, const QColor& border);
    static QPainterPath Shape(int value);
    static QColor Colour(int value);
};

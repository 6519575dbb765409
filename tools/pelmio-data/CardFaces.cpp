/*
 * Paints square card pictures in memory, the patterned back and the numbered faces. Back and Face
 * both start from BlankCard, which gives an opaque bordered card on the board's colour, and then
 * draw over it with a painter of their own. For a face, the value picks a fill from Colour and an
 * outline from Shape, which builds it from the small path helpers in pixel coordinates around the
 * card's centre. No state is kept between calls.
 */
#include "CardFaces.h"

#include <QPainter>
#include <QPolygonF>
#include <QTransform>
#include <array>
#include <cmath>
#include <numbers>

namespace {
constexpr double Centre = CardFaces::Size / 2.0;
// The board's own background, so the rounded corners blend into it.
const QColor Board(0, 0, 160);
const QColor CardFill(247, 243, 232);
const QColor CardBorder(70, 70, 80);

// Points on a circle, the first straight up; radii alternate for stars.
QPainterPath Polygon(int corners, double outer, double inner, double turnDegrees = 0)
{
    // A positive inner radius doubles the points and pulls each odd one inwards: 5 corners with
    // radii 31 and 13 give 10 points, 36 degrees apart. With inner at 0 it is a plain polygon.
    const int points = inner > 0 ? corners * 2 : corners;
    QPolygonF polygon;
    for (int i = 0; i < points; ++i) {
        const double radius = (inner > 0 && i % 2 == 1) ? inner : outer;
        const double angle = (turnDegrees - 90.0 + 360.0 * i / points) * std::numbers::pi / 180.0;
        polygon << QPointF(Centre + radius * std::cos(angle), Centre + radius * std::sin(angle));
    }
    QPainterPath path;
    path.addPolygon(polygon);
    // addPolygon leaves the outline open; closing it makes the pen draw the last edge and join it
    // to the first corner.
    path.closeSubpath();
    return path;
}

QPainterPath Circle(double x, double y, double radius)
{
    QPainterPath path;
    path.addEllipse(QPointF(x, y), radius, radius);
    return path;
}

QPainterPath Rect(double x, double y, double w, double h)
{
    QPainterPath path;
    path.addRect(x, y, w, h);
    return path;
}

QPainterPath Points(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

// Two curves mirrored about x = 42: up the left side from the tip to the notch at (42, 28), then
// down the right side back to the tip.
QPainterPath Heart()
{
    QPainterPath path(QPointF(42, 70));
    path.cubicTo(10, 48, 10, 18, 42, 28);
    path.cubicTo(74, 18, 74, 48, 42, 70);
    return path;
}

QPainterPath Drop()
{
    QPainterPath path(QPointF(42, 12));
    path.cubicTo(50, 30, 64, 40, 64, 52);
    path.cubicTo(64, 78, 20, 78, 20, 52);
    path.cubicTo(20, 40, 34, 30, 42, 12);
    return path;
}

QPainterPath Cross()
{
    // Uniting the bars gives one outline, so the pen draws no lines across the middle where they
    // overlap.
    return Rect(33, 14, 18, 56).united(Rect(14, 33, 56, 18));
}

QPainterPath Turned(const QPainterPath& path, double degrees)
{
    QTransform turn;
    // The calls take effect on a point in reverse order: the centre moves to the origin, the turn
    // is made, and the centre moves back. Without the two moves the shape would swing around the
    // picture's top-left corner.
    turn.translate(Centre, Centre).rotate(degrees).translate(-Centre, -Centre);
    return turn.map(path);
}
} // namespace

QImage CardFaces::BlankCard(const QColor& fill, const QColor& border)
{
    QImage card(Size, Size, QImage::Format_RGB32);
    // The format has no alpha, so the corners outside the rounded border must be painted in the
    // board's colour first.
    card.fill(Board);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 2));
    painter.setBrush(fill);
    // The pen is 2 wide and centred on the rectangle's edge, so an inset of 1 keeps the whole
    // border within the picture.
    painter.drawRoundedRect(QRectF(1, 1, Size - 2, Size - 2), 7, 7);
    return card;
}

QImage CardFaces::Back()
{
    QImage card = BlankCard(QColor(140, 28, 36), QColor(236, 220, 180));
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip keeps the lattice 7 pixels away from the card's edge, clear of the outer border.
    painter.setClipRect(7, 7, Size - 14, Size - 14);
    painter.setPen(QPen(QColor(214, 160, 90), 1.5));
    // A diamond lattice: the same from every side, so the back tells nothing.
    for (int d = -Size; d <= 2 * Size; d += 12) {
        painter.drawLine(QPointF(d, 0), QPointF(d + Size, Size));
        painter.drawLine(QPointF(d, Size), QPointF(d + Size, 0));
    }
    // The inner frame runs along the clip's edge, so with clipping still on, the outer half of its
    // line would be cut away.
    painter.setClipping(false);
    painter.setPen(QPen(QColor(236, 220, 180), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(7, 7, Size - 14, Size - 14), 4, 4);
    return card;
}

QImage CardFaces::Face(int value)
{
    QImage card = BlankCard(CardFill, CardBorder);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = Colour(value);
    painter.setPen(QPen(colour.darker(170), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(colour);
    painter.drawPath(Shape(value));
    return card;
}

// The value must be 1 to FaceCount, since the array index is not checked.
QColor CardFaces::Colour(int value)
{
    // Chosen far apart in perceived colour (CIELAB distance above 28).
    static constexpr std::array<QRgb, FaceCount> colours = {
        0xE02424, 0x1D4ED8, 0x15803D, 0xF97316, 0xEAB308, 0xEC4899, 0x7C3AED, 0x0F766E, 0x92400E,
        0x1E3A8A, 0x84CC16, 0x38BDF8, 0x111827, 0x881337, 0x6B7280, 0xC4B5FD, 0x2DD4BF, 0xFCA5A5};
    // fromRgb ignores the alpha byte, so the table can hold plain RGB values and still give opaque
    // colours.
    return QColor::fromRgb(colours[size_t(value - 1)]);
}

QPainterPath CardFaces::Shape(int value)
{
    switch (value) {
    case 1:
        return Circle(Centre, Centre, 27);
    case 2:
        return Rect(19, 19, 46, 46);
    case 3:
        // A triangle reaches 32 above the centre but only 16 below it; moving it down by 5 makes
        // it span rows 15 to 63, which looks more centred.
        return Polygon(3, 32, 0).translated(0, 5);
    case 4:
        return Points({{42, 11}, {66, 42}, {42, 73}, {18, 42}});
    case 5:
        return Polygon(5, 31, 13).translated(0, 2);
    case 6:
        return Heart();
    case 7:
        return Cross();
    case 8:
        return Polygon(6, 29, 0, 30);
    case 9: {
        QPainterPath ring = Circle(Centre, Centre, 27);
        return ring.subtracted(Circle(Centre, Centre, 14));
    }
    case 10:
        // The cutting circle lies about 14 from the centre, and 14 + 22 is more than 27, so it
        // breaks through the edge and leaves a crescent instead of a ring.
        return Circle(Centre, Centre, 27).subtracted(Circle(Centre + 13, Centre - 5, 22));
    case 11:
        return Points({{14, 34}, {44, 34}, {44, 20}, {70, 42}, {44, 64}, {44, 50}, {14, 50}});
    case 12:
        return Polygon(5, 29, 0).translated(0, 2);
    case 13:
        return Turned(Cross(), 45);
    case 14:
        return Polygon(6, 30, 17);
    case 15:
        return Polygon(8, 29, 0, 22.5);
    case 16:
        return Points({{54, 8}, {20, 48}, {38, 48}, {28, 76}, {66, 32}, {47, 32}});
    case 17:
        return Drop();
    case 18: {
        QPainterPath house =
            Points({{42, 13}, {70, 38}, {62, 38}, {62, 70}, {22, 70}, {22, 38}, {14, 38}});
        // The door ends at y = 70 like the walls, so it is a notch open at the bottom, through
        // which the card's fill shows.
        return house.subtracted(Rect(36, 50, 12, 20));
    }
    }
    return {};
}

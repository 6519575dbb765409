/*
 * Paints the window icon in code, once per pixel size, from a single drawing laid out on a 32-unit
 * square.
 */
#include "PelmioIcon.h"

#include <QPainter>
#include <QPixmap>

namespace {

void DrawIcon(QPainter& p, int side)
{
    // Side 48 gives 1.5, so the 17-unit card width becomes 25.5 pixels; pen widths scale too.
    const qreal unit = side / 32.0;
    p.scale(unit, unit);
    p.setRenderHint(QPainter::Antialiasing);
    // The card lying face down, behind.
    p.setPen(QPen(QColor(240, 200, 80), 1.2));
    p.setBrush(QColor(130, 20, 30));
    p.drawRoundedRect(QRectF(2, 3, 17, 23), 2.5, 2.5);
    p.drawLine(QPointF(5, 7), QPointF(16, 22));
    p.drawLine(QPointF(16, 7), QPointF(5, 22));
    // The card turned up, in front.
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(QColor(250, 246, 235));
    p.drawRoundedRect(QRectF(12, 7, 17, 23), 2.5, 2.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 40, 40));
    p.drawEllipse(QPointF(20.5, 18.5), 5, 5);
}

} // namespace

QIcon PelmioIcon()
{
    QIcon icon;
    for (int side : {16, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        // A new pixmap starts with undefined contents, which would show around the cards.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        DrawIcon(painter, side);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

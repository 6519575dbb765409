/*
 * Paints a check box with its caption left and its indicator right, and passes clicks on as
 * OnClick inside the application's exception guard.
 */
#include "TCheckBox.h"

#include "TApplication.h"

#include <QStyleOptionButton>
#include <QStylePainter>

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent)
{
    connect(this, &QCheckBox::clicked, this,
            [this] { Application()->RaiseSafely([this] { emit OnClick(this); }); });
}

void TCheckBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const int side = style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this);
    const int height = style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, this);
    // For a 100 x 21 widget and a 13 x 13 indicator, the box starts at x 87, y 4, and the caption
    // gets 85 pixels.
    const QRect box(width() - side, (this->height() - height) / 2, side, height);
    // The caption starts at the left edge, so captions of boxes above one
    // another stand in line whatever their length.
    const QRect caption(0, 0, box.left() - 2, this->height());
    painter.drawItemText(caption, Qt::AlignLeft | Qt::AlignVCenter, option.palette, isEnabled(),
                         text(), QPalette::WindowText);
    // The option still covers the whole widget; the indicator must be drawn in its own square.
    option.rect = box;
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, option);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = caption.isEmpty() ? box : caption;
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

bool TCheckBox::hitButton(const QPoint& pos) const
{
    // The whole widget takes the click, to match the mirrored layout painted above.
    return rect().contains(pos);
}

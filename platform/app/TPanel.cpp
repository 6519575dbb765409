#include "TPanel.h"

#include <QChildEvent>
#include <QLayout>
#include <QPainter>
#include <qdrawutil.h>

namespace {
// Set on a child once it has been moved into the client area, so that a
// second polish does not move it again.
constexpr char PlacedProperty[] = "_TPanel_placed";
} // namespace

TPanel::TPanel(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    UpdateMargins();
}

void TPanel::setBevelOuter(TPanelBevel bevel)
{
    FBevelOuter = bevel;
    UpdateMargins();
}

void TPanel::setBevelInner(TPanelBevel bevel)
{
    FBevelInner = bevel;
    UpdateMargins();
}

void TPanel::setBorderStyle(TBorderStyle style)
{
    FBorderStyle = style;
    UpdateMargins();
}

QPoint TPanel::ClientOrigin() const
{
    const int border = FBorderStyle == bsSingle ? BorderWidth : 0;
    return {border, border};
}

void TPanel::UpdateMargins()
{
    int margin = ClientOrigin().x();
    margin += FBevelOuter == bvNone ? 0 : BevelWidth;
    margin += FBevelInner == bvNone ? 0 : BevelWidth;
    setContentsMargins(margin, margin, margin, margin);
    update();
}

bool TPanel::event(QEvent* event)
{
    // Children are polished once, just before they are first shown, when
    // the form has given them their designed places.
    if (event->type() == QEvent::ChildPolished) {
        auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
        if (child && !child->isWindow())
            PlaceInClientArea(child);
    }
    return QWidget::event(event);
}

void TPanel::PlaceInClientArea(QWidget* child)
{
    if (child->property(PlacedProperty).toBool())
        return;
    child->setProperty(PlacedProperty, true);
    // A child that the panel's layout places is inside the margins already.
    if (layout() && layout()->indexOf(child) >= 0)
        return;
    child->move(child->pos() + ClientOrigin());
}

void TPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect rect = this->rect();
    if (FBorderStyle == bsSingle) {
        qDrawWinPanel(&painter, rect, palette(), true);
        rect.adjust(BorderWidth, BorderWidth, -BorderWidth, -BorderWidth);
    }
    for (TPanelBevel bevel : {FBevelOuter, FBevelInner}) {
        if (bevel == bvNone)
            continue;
        DrawBevel(painter, rect, bevel);
        rect.adjust(BevelWidth, BevelWidth, -BevelWidth, -BevelWidth);
    }
}

void TPanel::DrawBevel(QPainter& painter, const QRect& rect, TPanelBevel bevel) const
{
    // A space bevel keeps its pixel in the panel's own colour.
    if (bevel == bvSpace)
        return;
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const bool raised = bevel == bvRaised;
    painter.setPen(raised ? light : dark);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(raised ? dark : light);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

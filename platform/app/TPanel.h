#pragma once

#include <QWidget>

// A panel of the classic 3D look: an optional 2-pixel sunken border, then an
// outer and an inner 1-pixel bevel inside it. As with any bordered window,
// the positions of its children count from its client area, inside the
// border; the bevels only narrow what its layout hands out.
class TPanel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(TPanelBevel BevelOuter READ BevelOuter WRITE setBevelOuter)
    Q_PROPERTY(TPanelBevel BevelInner READ BevelInner WRITE setBevelInner)
    Q_PROPERTY(TBorderStyle BorderStyle READ BorderStyle WRITE setBorderStyle)
public:
    enum TPanelBevel
    {
        bvNone,
        bvLowered,
        bvRaised,
        bvSpace
    };
    Q_ENUM(TPanelBevel)
    enum TBorderStyle
    {
        bsNone,
        bsSingle
    };
    Q_ENUM(TBorderStyle)

    static constexpr int BorderWidth = 2;
    static constexpr int BevelWidth = 1;

    explicit TPanel(QWidget* parent = nullptr);

    TPanelBevel BevelOuter() const { return FBevelOuter; }
    TPanelBevel BevelInner() const { return FBevelInner; }
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void setBevelOuter(TPanelBevel bevel);
    void setBevelInner(TPanelBevel bevel);
    void setBorderStyle(TBorderStyle style);

    // Where the client area starts, in the panel's own coordinates.
    QPoint ClientOrigin() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdateMargins();
    void PlaceInClientArea(QWidget* child);
    void DrawBevel(class QPainter& painter, const QRect& rect, TPanelBevel bevel) const;

    TPanelBevel FBevelOuter = bvRaised;
    TPanelBevel FBevelInner = bvNone;
    TBorderStyle FBorderStyle = bsNone;
};

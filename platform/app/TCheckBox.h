#pragma once

#include <QCheckBox>

// A check box with its caption at the left edge and the box at the right
// edge, whose clicks reach the game through OnClick, guarded like TBitBtn.
// OnClick comes only when the user changes the box, never from code.
class TCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit TCheckBox(QWidget* parent = nullptr);

signals:
    void OnClick(QObject* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

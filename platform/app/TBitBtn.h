#pragma once

#include <QPushButton>

// A push button whose click reaches the game through OnClick, guarded so
// that an error in the handler is shown without crossing Qt's own code.
class TBitBtn : public QPushButton
{
    Q_OBJECT
public:
    explicit TBitBtn(QWidget* parent = nullptr);

signals:
    void OnClick(QObject* sender);
};

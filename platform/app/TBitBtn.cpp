/*
 * Forwards Qt's clicked signal as OnClick, inside the application's exception guard.
 */
#include "TBitBtn.h"

#include "TApplication.h"

TBitBtn::TBitBtn(QWidget* parent) : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this,
            [this] { Application()->RaiseSafely([this] { emit OnClick(this); }); });
}

#include "TForm.h"

#include <QEvent>

TForm::TForm(QWidget* parent) : QWidget(parent)
{
    // Caption bar with the system menu and the close box only: the size is
    // fixed, so there is nothing to minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
}

void TForm::SetAutoSizeChild(QWidget* child)
{
    if (FAutoSizeChild)
        FAutoSizeChild->removeEventFilter(this);
    FAutoSizeChild = child;
    if (child) {
        child->installEventFilter(this);
        FitToChild();
    }
}

bool TForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FAutoSizeChild &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        FitToChild();
    return QWidget::eventFilter(watched, event);
}

void TForm::FitToChild()
{
    const QRect extent = FAutoSizeChild->geometry();
    setFixedSize(extent.right() + 1, extent.bottom() + 1);
}

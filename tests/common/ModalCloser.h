#pragma once

#include "TApplication.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>

// Records every error box and message box the application shows and closes
// each one as soon as its modal loop runs, so that tests never block.
class ModalCloser
{
public:
    ModalCloser()
    {
        QObject::connect(Application(), &TApplication::ExceptionShown, &FContext,
                         [this](const QString& text) { Record(Errors, text); });
        QObject::connect(Application(), &TApplication::MessageShown, &FContext,
                         [this](const QString& text) { Record(Messages, text); });
    }

    QStringList Errors;
    QStringList Messages;

private:
    void Record(QStringList& list, const QString& text)
    {
        list << text;
        QTimer::singleShot(0, &FContext, [] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
    }

    QObject FContext;
};

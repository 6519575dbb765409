#pragma once

#include "TApplication.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>

// Records every error box and message box the application shows and closes
// each one as soon as its modal loop runs, so that tests never block; the
// title of each box it closes is kept too.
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
    QStringList Titles;

private:
    void Record(QStringList& list, const QString& text)
    {
        list << text;
        QTimer::singleShot(0, &FContext, [this] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                Titles << box->windowTitle();
                box->close();
            }
        });
    }

    QObject FContext;
};

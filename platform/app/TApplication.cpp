#include "TApplication.h"

#include "Exception.h"

#include <QEvent>
#include <QFileInfo>
#include <QFont>
#include <QMessageBox>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The window is designed for the fonts of a Windows desktop; Debian's
    // Liberation fonts are metric compatible with them.
    QFont::insertSubstitution(QStringLiteral("Times new roman"),
                              QStringLiteral("Liberation Serif"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"));
}

QString TApplication::ExeName() const
{
    return FExeName.isEmpty() ? applicationFilePath() : FExeName;
}

void TApplication::SetExeName(const QString& path)
{
    FExeName = path;
}

QString TApplication::Title() const
{
    const QString fileName = QFileInfo(ExeName()).fileName();
    const QString stem =
        fileName.left(fileName.indexOf(QLatin1Char('.')) < 0 ? fileName.size()
                                                             : fileName.indexOf(QLatin1Char('.')));
    if (stem.isEmpty())
        return stem;
    return stem.left(1) + stem.mid(1).toLower();
}

QString TApplication::ErrorText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void TApplication::HandleException(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const Exception*>(&e))
        ShowException(error->Message());
    else
        ShowException(QString::fromUtf8(e.what()));
}

void TApplication::ShowException(const QString& message)
{
    const QString text = ErrorText(message);
    emit ExceptionShown(text);
    QMessageBox box(QMessageBox::Critical, Title(), text, QMessageBox::Ok, activeWindow());
    box.exec();
}

void TApplication::MessageBox(const QString& text)
{
    emit MessageShown(text);
    QMessageBox box(QMessageBox::NoIcon, Title(), text, QMessageBox::Ok, activeWindow());
    box.exec();
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    // Qt carries no exception through its event loop: every error that a
    // handler lets escape stops here, is shown, and the loop goes on.
    try {
        const bool handled = QApplication::notify(receiver, event);
        if (event->type() == QEvent::Hide)
            LeaveHiddenFocus();
        return handled;
    } catch (const std::exception& e) {
        HandleException(e);
    }
    return true;
}

void TApplication::LeaveHiddenFocus()
{
    // A hidden control takes no keys. Qt would leave the focus on it when
    // no other control of the window can take it (every key would still
    // press a hidden button); here the focus leaves it for nowhere, and
    // keys go to the window, which ignores them.
    QWidget* focus = focusWidget();
    if (focus && !focus->isVisible())
        focus->clearFocus();
}

TApplication* Application()
{
    return static_cast<TApplication*>(QCoreApplication::instance());
}

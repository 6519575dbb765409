#pragma once

#include <QApplication>
#include <QString>

// Application object: runs the message loop and shows every error that an
// event handler lets escape in the error box, after which the loop goes on.
class TApplication : public QApplication
{
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    // Full path of the running executable. Tests may point it elsewhere to
    // run the game from another folder.
    QString ExeName() const;
    void SetExeName(const QString& path);

    // The executable's file name up to its first full stop, first character
    // unchanged and the rest in lower case: the caption of every box.
    QString Title() const;

    // Shows the error box for an error caught at an event boundary.
    void HandleException(const std::exception& e);

    // Runs a game handler where an event enters the game from Qt's own
    // code, which no exception may cross: what the handler lets escape is
    // shown in the error box and the event ends normally.
    template <typename Handler> void RaiseSafely(Handler&& handler)
    {
        try {
            handler();
        } catch (const std::exception& e) {
            HandleException(e);
        }
    }
    void ShowException(const QString& message);

    // The game's own modal message box (OK button, application title).
    void MessageBox(const QString& text);

    bool notify(QObject* receiver, QEvent* event) override;

    // The error box text: a full stop is added when the last character comes
    // after '.' in character-code order.
    static QString ErrorText(const QString& message);

signals:
    // Raised whenever an error box is about to be shown; tests listen here.
    void ExceptionShown(const QString& text);
    void MessageShown(const QString& text);

private:
    void LeaveHiddenFocus();

    QString FExeName;
};

// The running application, like the class library's global.
TApplication* Application();

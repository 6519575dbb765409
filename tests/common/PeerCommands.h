#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <utility>

// The helper program's side of a PeerProcess: the lines it prints for the
// test, and the commands the test writes to its standard input.

// Prints one line for the test at once.
inline void PrintLine(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Hands each whole line of standard input to obey, trimmed, as it comes;
// calls ended once the input ends (the test is gone) and reads no more.
class PeerCommands
{
public:
    PeerCommands(std::function<void(const QByteArray&)> obey, std::function<void()> ended)
        : FObey(std::move(obey)), FEnded(std::move(ended))
    {
        QObject::connect(&FReady, &QSocketNotifier::activated, [this] { Read(); });
    }

private:
    void Read()
    {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            FReady.setEnabled(false);
            FEnded();
            return;
        }
        FInput.append(buffer, qsizetype(got));
        for (qsizetype end; (end = FInput.indexOf('\n')) >= 0; FInput.remove(0, end + 1))
            FObey(FInput.left(end).trimmed());
    }

    std::function<void(const QByteArray&)> FObey;
    std::function<void()> FEnded;
    QByteArray FInput;
    QSocketNotifier FReady{STDIN_FILENO, QSocketNotifier::Read};
};

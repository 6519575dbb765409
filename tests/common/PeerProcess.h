#pragma once

#include "WaitFor.h"

#include <QProcess>
#include <QStringList>
#include <csignal>
#include <utility>

// A helper program of the tests in a process of its own, and the lines it
// has printed. Stopped or not, it is killed when the test ends, whatever
// happened. What it writes to its error output shows in the test's own,
// unless it is started to keep it (SeparateChannels) for ErrorLines().
class PeerProcess
{
public:
    PeerProcess(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                QProcess::ProcessChannelMode errors = QProcess::ForwardedErrorChannel)
    {
        QObject::connect(&FProcess, &QProcess::readyReadStandardOutput, [this] {
            while (FProcess.canReadLine())
                Lines << QString::fromUtf8(FProcess.readLine()).trimmed();
        });
        FProcess.setProcessEnvironment(environment);
        FProcess.setProcessChannelMode(errors);
        FProcess.start(program, arguments);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;
    ~PeerProcess()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        Signal(SIGCONT);
        Signal(SIGKILL);
        FProcess.waitForFinished(5000);
    }

    // The first line that starts with prefix, waiting for it a bounded time;
    // empty when none came before that time was up or the process ended.
    QString Line(const QString& prefix, int ms = 5000)
    {
        QString found;
        WaitFor(
            [&] {
                for (const QString& line : std::as_const(Lines))
                    if (line.startsWith(prefix)) {
                        found = line;
                        return true;
                    }
                return FProcess.state() == QProcess::NotRunning;
            },
            ms);
        return found;
    }
    // Every line so far that starts with prefix, without waiting.
    QStringList Starting(const QString& prefix) const
    {
        QStringList found;
        for (const QString& line : Lines)
            if (line.startsWith(prefix))
                found << line;
        return found;
    }
    void Command(const QByteArray& line) { FProcess.write(line + '\n'); }
    // Waits a bounded time for the process to end by itself.
    void WaitForEnd(int ms = 5000) { FProcess.waitForFinished(ms); }
    // The whole lines of its error output so far.
    QStringList ErrorLines()
    {
        FErrors += QString::fromUtf8(FProcess.readAllStandardError());
        return FErrors.left(FErrors.lastIndexOf('\n')).split('\n', Qt::SkipEmptyParts);
    }
    void Signal(int signal) const
    {
        if (FProcess.processId() > 0)
            ::kill(pid_t(FProcess.processId()), signal);
    }

    QStringList Lines;

private:
    QProcess FProcess;
    QString FErrors;
};

#pragma once

#include "WaitFor.h"

#include <QProcess>
#include <QStringList>
#include <csignal>
#include <utility>

// A helper program of the tests in a process of its own, and the lines it
// has printed. Stopped or not, it is killed when the test ends, whatever
// happened; what it writes to its error output shows in the test's own.
class PeerProcess
{
public:
    PeerProcess(const QString& program, const QStringList& arguments)
    {
        QObject::connect(&FProcess, &QProcess::readyReadStandardOutput, [this] {
            while (FProcess.canReadLine())
                Lines << QString::fromUtf8(FProcess.readLine()).trimmed();
        });
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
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
    void Command(const QByteArray& line) { FProcess.write(line + '\n'); }
    void Signal(int signal) const
    {
        if (FProcess.processId() > 0)
            ::kill(pid_t(FProcess.processId()), signal);
    }

    QStringList Lines;

private:
    QProcess FProcess;
};

#pragma once

// A session player in a process of its own (session_peer), for the tests
// that kill, stop or resume a player, and what they share.
#include "SessionFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <csignal>
#include <iostream>

// A session_peer process and the lines it printed.
class Peer
{
public:
    Peer(const char* role, quint16 port, const QString& name)
    {
        QObject::connect(&FProcess, &QProcess::readyReadStandardOutput, [this] {
            while (FProcess.canReadLine())
                Lines << QString::fromUtf8(FProcess.readLine()).trimmed();
        });
        FProcess.start(QStringLiteral(SESSION_PEER),
                       {QString::fromLatin1(role), QString::number(port), name});
    }
    ~Peer()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        Signal(SIGCONT);
        Signal(SIGKILL);
        FProcess.waitForFinished(5000);
    }

    // The first line that starts with prefix, waiting for it a bounded time.
    QString Line(const QString& prefix, int ms = 5000)
    {
        QString found;
        WaitFor(
            [&] {
                for (const QString& line : std::as_const(Lines))
                    if (line.startsWith(prefix))
                        return !(found = line).isEmpty();
                return false;
            },
            ms);
        return found;
    }
    quint32 Id() { return Line(QStringLiteral("OPEN ")).section(' ', 1, 1).toUInt(); }
    void Command(const QByteArray& line) { FProcess.write(line + '\n'); }
    void Signal(int signal) { ::kill(pid_t(FProcess.processId()), signal); }

    QStringList Lines;

private:
    QProcess FProcess;
};

// Time until a condition holds, or -1 when it did not within the bound.
inline qint64 TimeUntil(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    return WaitFor(condition, ms) ? timer.elapsed() : -1;
}

inline void Measured(const char* what, qint64 ms)
{
    std::cout << "[ measured ] " << what << ": " << ms << " ms" << std::endl;
    ::testing::Test::RecordProperty(what, int(ms));
}

inline bool Exchange(Player& a, Player& b)
{
    const QByteArray block = QByteArray::fromHex("0600000001000080");
    const int aHad = a.Received.size(), bHad = b.Received.size();
    a.Play.SendMessage(0, block);
    b.Play.SendMessage(0, block);
    return WaitFor(
               [&] { return a.Received.size() == aHad + 1 && b.Received.size() == bHad + 1; }) &&
           a.Received.last() == qMakePair(b.Id(), block) &&
           b.Received.last() == qMakePair(a.Id(), block);
}

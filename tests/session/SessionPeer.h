#pragma once

// A session player in a process of its own (session_peer), for the tests
// that kill, stop or resume a player, and what they share.
#include "PeerProcess.h"
#include "SessionFixture.h"

#include <QElapsedTimer>
#include <csignal>
#include <iostream>

// A session_peer process and the lines it printed.
class Peer : public PeerProcess
{
public:
    Peer(const char* role, quint16 port, const QString& name)
        : PeerProcess(QStringLiteral(SESSION_PEER),
                      {QString::fromLatin1(role), QString::number(port), name})
    {
    }

    quint32 Id() { return Line(QStringLiteral("OPEN ")).section(' ', 1, 1).toUInt(); }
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

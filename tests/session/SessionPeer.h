#pragma once

// A session player in a process of its own (session_peer), for the tests
// that kill, stop or resume a player, and what they share.
#include "PeerProcess.h"
#include "SessionFixture.h"

#include <QElapsedTimer>
#include <csignal>
#include <iostream>
#include <memory>

// A session_peer process and the lines it printed.
class Peer : public PeerProcess
{
public:
    // A host on a port the system picks; Port() tells which.
    static std::unique_ptr<Peer> Host(const QString& name)
    {
        return std::unique_ptr<Peer>(new Peer({QStringLiteral("host"), name}));
    }
    static std::unique_ptr<Peer> Join(quint16 port, const QString& name)
    {
        return std::unique_ptr<Peer>(
            new Peer({QStringLiteral("join"), QString::number(port), name}));
    }

    // 0 when it did not open.
    quint32 Id() { return Opened().section(' ', 1, 1).toUInt(); }
    quint16 Port() { return Opened().section(' ', 3, 3).toUShort(); }

protected:
    explicit Peer(const QStringList& arguments,
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                  QProcess::ProcessChannelMode errors = QProcess::ForwardedErrorChannel)
        : PeerProcess(QStringLiteral(SESSION_PEER), arguments, environment, errors)
    {
    }

private:
    QString Opened() { return Line(QStringLiteral("OPEN ")); }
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

#pragma once

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <functional>

// Runs the event loop until a condition holds, a bounded time; true when it
// holds.
inline bool WaitFor(const std::function<bool()>& condition, int ms = 5000)
{
    return QTest::qWaitFor(condition, ms);
}

// Runs the event loop for ms, whatever comes meanwhile.
inline void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

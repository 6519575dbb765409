#pragma once

#include <QTest>
#include <functional>

// Runs the event loop until a condition holds, a bounded time; true when it
// holds.
inline bool WaitFor(const std::function<bool()>& condition, int ms = 5000)
{
    return QTest::qWaitFor(condition, ms);
}

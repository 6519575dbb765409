#pragma once

#include <QMap>
#include <QProcess>
#include <QString>

// Helper processes (the daemon, the recorder) get SIGKILL when this test
// program dies, even by a crash, so no failure path leaves them behind.
void DieWithThisProcess(QProcess& process);

// Qt Multimedia binds to one sound server per process, so a test that needs
// a different server runs in a child copy of this program. In the child this
// returns true and the caller goes on with the test body; in the parent it
// runs the current test in the child with `env` added, reports the child's
// failures (or its hang) as this test's own, and returns false.
bool RunsInOwnProcess(const QMap<QString, QString>& env);

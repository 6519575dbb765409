/*
 * Repeats the current test in a child copy of this program and ties helper processes to the life
 * of this one. The parent sets a marker variable, starts its own executable with a filter for the
 * one test, waits and judges the exit and the output. The child makes the same call, finds the
 * marker and goes on into the test body.
 */
#include "ChildProcesses.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>

namespace {

constexpr const char* ChildMarker = "PELMIO_SOUND_TEST_CHILD";
// Far above what the child needs; reaching it means it hangs.
constexpr int ChildTimeoutMs = 90000;

// Works only while a test is running; outside one GoogleTest has no current test and info is null.
QString CurrentTestName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromLatin1(info->test_suite_name()) + QLatin1Char('.') +
           QString::fromLatin1(info->name());
}

} // namespace

void DieWithThisProcess(QProcess& process)
{
    // This runs in the child between fork and exec, so it must be set before start(). Linux sends
    // the signal when the thread that started the child ends, not only when the whole process
    // does.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

bool RunsInOwnProcess(const QMap<QString, QString>& env)
{
    if (qEnvironmentVariableIsSet(ChildMarker))
        return true;

    QProcessEnvironment childEnv = QProcessEnvironment::systemEnvironment();
    childEnv.insert(QLatin1String(ChildMarker), QStringLiteral("1"));
    // Added last, so the caller's values replace inherited ones of the same name.
    for (auto it = env.begin(); it != env.end(); ++it)
        childEnv.insert(it.key(), it.value());

    QProcess child;
    child.setProcessEnvironment(childEnv);
    child.setProcessChannelMode(QProcess::MergedChannels);
    DieWithThisProcess(child);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + CurrentTestName()});
    if (!child.waitForFinished(ChildTimeoutMs)) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << "the child process hung:\n" << child.readAll().toStdString();
        return false;
    }
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A child that skipped or ran nothing must not pass for one that passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    // False even when the child passed, so that the parent does not run the body as well.
    return false;
}

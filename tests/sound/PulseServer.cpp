#include "PulseServer.h"

#include "ChildProcesses.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace {

// Generous: a loaded CI machine may take a while to start the daemon.
constexpr int StartTimeoutMs = 20000;

void WriteClientConfig(const QString& path)
{
    // A client that cannot reach its server must not start one of its own.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("autospawn = no\n");
}

} // namespace

bool PulseServer::Installed()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty();
}

QString PulseServer::Address() const
{
    return QStringLiteral("unix:") + Path(QStringLiteral("native"));
}

QProcessEnvironment PulseServer::DaemonEnvironment() const
{
    // Everything the daemon would keep in the user's home or runtime folder
    // goes into the temporary folder instead.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.insert(QStringLiteral("HOME"), FDir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), Path(QStringLiteral("run/pulse")));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), Path(QStringLiteral("state")));
    return env;
}

bool PulseServer::Start()
{
    if (!FDir.isValid())
        return Fail(QStringLiteral("no temporary folder"));
    QDir(FDir.path()).mkpath(QStringLiteral("run/pulse"));
    WriteClientConfig(Path(QStringLiteral("client.conf")));

    // -n: no default script, so no real sound card and no D-Bus is looked
    // for. --system=false with the root warning is what lets root run it.
    const QStringList args = {
        QStringLiteral("-n"),
        QStringLiteral("--daemonize=no"),
        QStringLiteral("--system=false"),
        QStringLiteral("--use-pid-file=no"),
        QStringLiteral("--exit-idle-time=-1"),
        QStringLiteral("--disallow-exit"),
        QStringLiteral("--realtime=no"),
        QStringLiteral("--high-priority=no"),
        QStringLiteral("--log-target=stderr"),
        QStringLiteral("-L"),
        QStringLiteral("module-null-sink sink_name=%1").arg(QLatin1String(SinkName)),
        QStringLiteral("-L"),
        QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1")
            .arg(Path(QStringLiteral("native"))),
    };
    FDaemon.setProcessEnvironment(DaemonEnvironment());
    FDaemon.setProcessChannelMode(QProcess::MergedChannels);
    DieWithThisProcess(FDaemon);
    FDaemon.start(QStringLiteral("pulseaudio"), args);
    if (!FDaemon.waitForStarted())
        return Fail(QStringLiteral("pulseaudio did not start: ") + FDaemon.errorString());

    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!Answers()) {
        if (FDaemon.state() != QProcess::Running)
            return Fail(QStringLiteral("pulseaudio ended at start-up"));
        if (deadline.hasExpired())
            return Fail(QStringLiteral("pulseaudio does not answer"));
        QThread::msleep(50);
    }
    return true;
}

bool PulseServer::Answers() const
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("--server=") + Address(), QStringLiteral("info")});
    return pactl.waitForFinished(5000) && pactl.exitStatus() == QProcess::NormalExit &&
           pactl.exitCode() == 0;
}

bool PulseServer::Fail(const QString& why)
{
    Stop();
    FFailure = why + QStringLiteral("\n") + QString::fromLocal8Bit(FDaemon.readAll());
    return false;
}

void PulseServer::Stop()
{
    if (FDaemon.state() == QProcess::NotRunning)
        return;
    FDaemon.terminate();
    if (!FDaemon.waitForFinished(5000))
        Kill();
}

void PulseServer::Kill()
{
    if (FDaemon.state() == QProcess::NotRunning)
        return;
    FDaemon.kill();
    FDaemon.waitForFinished(5000);
}

void PulseServer::MakeDefaultForThisProcess() const
{
    qputenv("PULSE_SERVER", Address().toLocal8Bit());
    qputenv("PULSE_CLIENTCONFIG", Path(QStringLiteral("client.conf")).toLocal8Bit());
    // Keeps the client from creating a cookie in the real home folder; the
    // daemon accepts anonymous clients anyway.
    qputenv("PULSE_COOKIE", Path(QStringLiteral("cookie")).toLocal8Bit());
}

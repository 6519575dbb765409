#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A private PulseAudio daemon with one null sink, reachable only through a
// socket in its own temporary folder. It neither touches nor needs the
// desktop's sound server, and it works as root as well as for a normal user.
class PulseServer
{
public:
    static constexpr const char* SinkName = "pelmio_null";

    PulseServer() = default;
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;
    ~PulseServer() { Stop(); }

    static bool Installed();

    // Starts the daemon and waits until it answers. On failure the daemon is
    // gone again and Failure() says why.
    bool Start();
    // Ends the daemon politely; Kill is the server crashing under the game.
    void Stop();
    void Kill();

    QString Address() const;
    QString Failure() const { return FFailure; }

    // Points every PulseAudio client of this process at the daemon. Qt binds
    // to a server once per process, so this must come before any use of Qt
    // Multimedia.
    void MakeDefaultForThisProcess() const;

private:
    bool Answers() const;
    bool Fail(const QString& why);
    QProcessEnvironment DaemonEnvironment() const;
    QString Path(const QString& name) const { return FDir.filePath(name); }

    QTemporaryDir FDir;
    QProcess FDaemon;
    QString FFailure;
};

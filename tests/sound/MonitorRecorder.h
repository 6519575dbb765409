#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QVector>

// Records what reaches the null sink, through its monitor source, with the
// sound server's own recorder (parec): the proof does not lean on the Qt
// code under test.
class MonitorRecorder
{
public:
    static constexpr int Rate = 22050;

    explicit MonitorRecorder(const QString& serverAddress) : FServer(serverAddress) {}
    ~MonitorRecorder() { Stop(); }

    // True once the first samples have come in, so recording is under way.
    bool Start();
    void Stop();

    // Mono samples recorded so far; the event loop must run meanwhile.
    QVector<qint16> Samples();

private:
    QString FServer;
    QProcess FParec;
    QByteArray FRaw;
};

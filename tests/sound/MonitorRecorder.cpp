/*
 * Runs parec as a child process and gathers its raw output in one growing buffer. Start returns
 * once sound data flows, Samples moves new output into the buffer and converts all of it, and Stop
 * ends the process.
 */
#include "MonitorRecorder.h"

#include "ChildProcesses.h"
#include "PulseServer.h"
#include "SoundTestSupport.h"

#include <cstring>

bool MonitorRecorder::Start()
{
    const QStringList args = {
        QStringLiteral("--server=") + FServer,
        QStringLiteral("--device=%1.monitor").arg(QLatin1String(PulseServer::SinkName)),
        QStringLiteral("--raw"),
        QStringLiteral("--format=s16le"),
        QStringLiteral("--channels=1"),
        QStringLiteral("--rate=%1").arg(Rate),
        QStringLiteral("--latency-msec=20"),
    };
    // Takes effect only if set before the start.
    DieWithThisProcess(FParec);
    FParec.start(QStringLiteral("parec"), args);
    return FParec.waitForStarted() && WaitUntil([this] { return !Samples().isEmpty(); });
}

void MonitorRecorder::Stop()
{
    if (FParec.state() == QProcess::NotRunning)
        return;
    FParec.terminate();
    // Asks politely first, and kills a recorder that has not ended after five seconds.
    if (!FParec.waitForFinished(5000))
        FParec.kill();
    FParec.waitForFinished(5000);
}

QVector<qint16> MonitorRecorder::Samples()
{
    FRaw += FParec.readAllStandardOutput();
    // The division drops a half-received sample: five bytes give two samples, and the fifth byte
    // stays in FRaw until its other half arrives.
    QVector<qint16> samples(FRaw.size() / qsizetype(sizeof(qint16)));
    // An empty vector has no data pointer, and memcpy takes none.
    if (!samples.isEmpty())
        std::memcpy(samples.data(), FRaw.constData(), samples.size() * sizeof(qint16));
    return samples;
}

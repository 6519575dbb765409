#include "SoundTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtEndian>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

constexpr int ToneRate = 22050;
constexpr int LoudLevel = 1000;

void RunEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    // Objects deleted later from inside the nested loop go here, at the
    // outer level, as they would in the game's main loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TWaveCollectionItem Tone(int milliseconds, int amplitude, int hertz)
{
    TWaveCollectionItem wave(nullptr);
    wave.Name = QStringLiteral("tone");
    wave.SampleRate = ToneRate;
    wave.Channels = 1;
    const int count = ToneRate * milliseconds / 1000;
    wave.Pcm.resize(count * 2);
    for (int i = 0; i < count; ++i) {
        const double phase = 2 * std::numbers::pi * hertz * i / ToneRate;
        qToLittleEndian(qint16(amplitude * std::sin(phase)), wave.Pcm.data() + 2 * i);
    }
    return wave;
}

bool WaitUntil(const std::function<bool()>& done, int limitMs)
{
    const QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        RunEventLoop(10);
    }
    return true;
}

void Pump(int milliseconds)
{
    RunEventLoop(milliseconds);
}

int Peak(const QVector<qint16>& samples)
{
    int peak = 0;
    for (qint16 s : samples)
        peak = std::max(peak, std::abs(int(s)));
    return peak;
}

int LoudSamples(const QVector<qint16>& samples)
{
    return int(std::count_if(samples.begin(), samples.end(),
                             [](qint16 s) { return std::abs(int(s)) > LoudLevel; }));
}

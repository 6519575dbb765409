/*
 * Gives the sound tests their input, their waiting and their measures. Tone builds a wave to play,
 * WaitUntil and Pump keep Qt's events running while it plays, and Peak and LoudSamples judge what
 * was recorded.
 */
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

TWaveCollectionItem Tone(int milliseconds, int amplitude, int hertz, int rate, int channels)
{
    TWaveCollectionItem wave(nullptr);
    wave.Name = QStringLiteral("tone");
    wave.SampleRate = rate;
    wave.Channels = channels;
    // For 400 ms at 22050 Hz this is 8820 frames, or 17640 bytes in mono; a part of a frame is
    // rounded away.
    const int frames = rate * milliseconds / 1000;
    wave.Pcm.resize(qsizetype(frames) * channels * 2);
    char* out = wave.Pcm.data();
    for (int i = 0; i < frames; ++i) {
        const double phase = 2 * std::numbers::pi * hertz * i / rate;
        for (int c = 0; c < channels; ++c, out += 2)
            qToLittleEndian(qint16(amplitude * std::sin(phase)), out);
    }
    return wave;
}

bool WaitUntil(const std::function<bool()>& done, int limitMs)
{
    const QDeadlineTimer deadline(limitMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // limit of 0.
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
    // Widened to int first, because the magnitude of -32768 does not fit in a qint16.
    for (qint16 s : samples)
        peak = std::max(peak, std::abs(int(s)));
    return peak;
}

int LoudSamples(const QVector<qint16>& samples)
{
    return int(std::count_if(samples.begin(), samples.end(),
                             [](qint16 s) { return std::abs(int(s)) > LoudLevel; }));
}

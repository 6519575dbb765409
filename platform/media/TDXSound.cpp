#include "TDXSound.h"

#include "TWaveCollectionItem.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QTimer>

namespace {

constexpr int BytesPerSample = 2;
// Covers the server's own latency behind the stream's buffer.
constexpr int TailMarginMs = 100;

QAudioFormat FormatOf(const TWaveCollectionItem& wave)
{
    QAudioFormat format;
    format.setSampleRate(wave.SampleRate);
    format.setChannelCount(wave.Channels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// The whole frames of the wave. A torn last frame is no sound, and a sink
// need not take a write that ends inside a frame, so it is left out.
QByteArray FramesOf(const TWaveCollectionItem& wave)
{
    if (wave.SampleRate <= 0 || wave.Channels <= 0)
        return {};
    const qsizetype frameBytes = qsizetype(wave.Channels) * BytesPerSample;
    return wave.Pcm.first(wave.Pcm.size() / frameBytes * frameBytes);
}

} // namespace

// One sound on its way to the speakers: its own sink, reading from a buffer
// that holds its own samples, so the wave list may change meanwhile. Buffer
// and timer are children of the sink and go with it.
struct TDXSound::Voice
{
    Voice(QAudioSink* sink, const QByteArray& frames);
    ~Voice();
    void Silence();
    void FinishAfterTail();

    QAudioSink* Sink;
    QBuffer* Data;
    QTimer* Tail;
    QMetaObject::Connection Watch;
    QMetaObject::Connection TailWatch;
};

TDXSound::Voice::Voice(QAudioSink* sink, const QByteArray& frames)
    : Sink(sink), Data(new QBuffer(sink)), Tail(new QTimer(sink))
{
    Data->setData(frames);
    Data->open(QIODevice::ReadOnly);
    Tail->setSingleShot(true);
}

// A voice usually ends inside a signal of its sink or its timer, so the sink
// is deleted later, once that signal has returned to the event loop.
TDXSound::Voice::~Voice()
{
    QObject::disconnect(Watch);
    QObject::disconnect(TailWatch);
    Tail->stop();
    Sink->deleteLater();
}

// Cuts a voice off before it has played out. Unhooked first, so that the
// stop does not come back as a finished voice.
void TDXSound::Voice::Silence()
{
    QObject::disconnect(Watch);
    Sink->stop();
}

// The sink goes idle once it has handed the last samples to the server, which
// still holds up to a buffer's worth of them. Releasing the sink now would
// cut that tail off, so the voice lives on until it has been heard.
void TDXSound::Voice::FinishAfterTail()
{
    const qint64 tailUs = Sink->format().durationForBytes(int(Sink->bufferSize()));
    Tail->start(int(tailUs / 1000) + TailMarginMs);
}

TDXSound::TDXSound(QObject* owner) : QObject(owner) {}

// The sinks are children of the device and go with it; they are silenced
// first so that nothing plays on while the rest of the owner is torn down.
TDXSound::~TDXSound()
{
    for (const auto& voice : FVoices)
        voice->Silence();
    FVoices.clear();
}

// Without a sound server (or without any output on it) Qt offers no default
// output. The game then runs silent, without a word to the player.
void TDXSound::Initialize()
{
    FDevice = QMediaDevices::defaultAudioOutput();
    FInitialized = !FDevice.isNull();
}

void TDXSound::Play(const TWaveCollectionItem& wave)
{
    if (!FInitialized)
        return;
    const QByteArray frames = FramesOf(wave);
    if (frames.isEmpty())
        return;
    while (VoiceCount() >= MaxVoices) {
        FVoices.front()->Silence();
        FVoices.pop_front();
    }

    auto* sink = new QAudioSink(FDevice, FormatOf(wave), this);
    auto& voice = FVoices.emplace_back(std::make_unique<Voice>(sink, frames));
    Voice* raw = voice.get();
    // Idle with the buffer read to its end: all samples are with the server.
    // Idle before the end is only a stall, not the end of the sound.
    // Stopped: the server refused or lost the stream; the sound is gone.
    voice->Watch = connect(sink, &QAudioSink::stateChanged, this, [this, raw](QAudio::State s) {
        if (s == QAudio::StoppedState)
            Finished(raw);
        else if (s == QAudio::IdleState && raw->Data->atEnd())
            raw->FinishAfterTail();
    });
    voice->TailWatch = connect(raw->Tail, &QTimer::timeout, this, [this, raw] { Finished(raw); });
    // Pull mode: the sink feeds itself from the buffer on this thread's event
    // loop, so start returns at once. A failed start may release the voice
    // right here, which is why nothing touches it afterwards.
    sink->start(raw->Data);
}

void TDXSound::Finished(Voice* voice)
{
    FVoices.remove_if([voice](const auto& v) { return v.get() == voice; });
}

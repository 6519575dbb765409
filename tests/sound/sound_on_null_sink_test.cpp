// The sound device against a real PulseAudio server whose only output is a
// null sink; what reaches the sink is recorded from its monitor.
#include "MonitorRecorder.h"
#include "PulseServer.h"
#include "SharedNullSink.h"
#include "SoundTestSupport.h"
#include "TDXSound.h"

#include <QAudioSink>
#include <QPointer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Zeros on a null sink; anything above this would be a fault of the path.
constexpr int NoiseFloor = 300;
constexpr int ToneAmplitude = 16000;

// Gives each test a fresh TDXSound on the shared server. A skip or a failed ASSERT in SetUp keeps
// the test body from running, so the bodies may use Server and Sound unchecked.
class SoundOnNullSink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PulseServer::Installed())
            GTEST_SKIP() << "pulseaudio is not installed; the setup script installs it";
        Server = SharedNullSink();
        // This comes before any TDXSound is made, because the first call also points the process
        // at the private server.
        ASSERT_NE(Server, nullptr) << NullSinkFailure();
        Sound = std::make_unique<TDXSound>();
        Sound->Initialize();
        ASSERT_TRUE(Sound->Initialized());
    }

    QList<QAudioSink*> Sinks() const
    {
        // Counts the sinks still alive as direct children of the device, including any that wait
        // for deferred deletion.
        return Sound->findChildren<QAudioSink*>(Qt::FindDirectChildrenOnly);
    }
    // Children keep their order of creation: the last one is the latest Play.
    QPointer<QAudioSink> NewestSink() const
    {
        const auto sinks = Sinks();
        return sinks.isEmpty() ? nullptr : sinks.last();
    }
    bool PlayedOut() const { return Sound->VoiceCount() == 0; }

    PulseServer* Server = nullptr;
    std::unique_ptr<TDXSound> Sound;
};

// Play before Initialize must be ignored: no voice is counted and no sink is created.
TEST_F(SoundOnNullSink, StaysOffUntilInitialized)
{
    TDXSound fresh;
    EXPECT_FALSE(fresh.Initialized());
    fresh.Play(Tone(200));
    EXPECT_EQ(fresh.VoiceCount(), 0);
    EXPECT_TRUE(fresh.findChildren<QAudioSink*>().isEmpty());

    fresh.Initialize();
    EXPECT_TRUE(fresh.Initialized());
}

// Play must not depend on the caller's wave. The samples are zeroed, cleared and destroyed right
// after the call, so a voice still reading them would not be heard as the tone.
TEST_F(SoundOnNullSink, PlaysOnAfterTheWaveIsChangedAndGone)
{
    MonitorRecorder recorder(Server->Address());
    ASSERT_TRUE(recorder.Start());
    {
        TWaveCollectionItem tone = Tone(400, ToneAmplitude);
        Sound->Play(tone);
        tone.Pcm.fill('\0');
        tone.Pcm.clear();
    }
    ASSERT_TRUE(WaitUntil([&] { return PlayedOut(); }));
    // The device is done before the server is, so the last samples need a moment to reach the
    // recorder.
    Pump(300);
    EXPECT_GT(Peak(recorder.Samples()), ToneAmplitude / 2);
}

// The tone lasts two seconds and no event loop runs before the checks, so an active sink shows
// that Play did not wait for the end.
TEST_F(SoundOnNullSink, PlayReturnsWhileTheSoundStillPlays)
{
    Sound->Play(Tone(2000));

    ASSERT_EQ(Sound->VoiceCount(), 1);
    const QPointer<QAudioSink> sink = NewestSink();
    ASSERT_FALSE(sink.isNull());
    EXPECT_EQ(sink->state(), QAudio::ActiveState);

    ASSERT_TRUE(WaitUntil([&] { return PlayedOut(); }));
    // A finished sink may be waiting for deferred deletion. Pump(0) carries that out, and the
    // QPointer then turns null.
    Pump(0);
    EXPECT_TRUE(sink.isNull()) << "a played-out voice keeps its sink";
}

// Starts three voices more than the cap allows. The first three must go, the rest must play on,
// and the count may not pass the cap even for a moment between calls.
TEST_F(SoundOnNullSink, BeyondTheCapTheOldestVoicesGive)
{
    constexpr int extra = 3;
    QList<QPointer<QAudioSink>> sinks;
    for (int i = 0; i < TDXSound::MaxVoices + extra; ++i) {
        Sound->Play(Tone(1500));
        sinks.append(NewestSink());
        EXPECT_LE(Sound->VoiceCount(), TDXSound::MaxVoices);
    }
    EXPECT_EQ(Sound->VoiceCount(), TDXSound::MaxVoices);

    // Carries out deferred deletions, so that a dropped sink is really gone before its pointer is
    // checked.
    Pump(0);
    for (int i = 0; i < sinks.size(); ++i) {
        SCOPED_TRACE(i);
        if (i < extra) {
            EXPECT_TRUE(sinks[i].isNull()) << "an old voice was not dropped";
        } else {
            ASSERT_FALSE(sinks[i].isNull()) << "a new voice was dropped";
            EXPECT_EQ(sinks[i]->state(), QAudio::ActiveState);
        }
    }

    ASSERT_TRUE(WaitUntil([&] { return PlayedOut(); }));
    Pump(0);
    EXPECT_TRUE(Sinks().isEmpty());
}

// Waits until the tones are heard, destroys the device in mid-play, then checks both the sinks and
// the recording.
TEST_F(SoundOnNullSink, DestructionSilencesEveryVoice)
{
    MonitorRecorder recorder(Server->Address());
    ASSERT_TRUE(recorder.Start());
    QList<QPointer<QAudioSink>> sinks;
    for (int i = 0; i < 3; ++i) {
        Sound->Play(Tone(5000, ToneAmplitude, 440 * (i + 1)));
        sinks.append(NewestSink());
    }
    ASSERT_TRUE(WaitUntil([&] { return Peak(recorder.Samples()) > ToneAmplitude / 2; }));

    Sound.reset();
    // Checked without running the event loop, so the sinks must be gone when the destructor
    // returns, not at some later deletion.
    for (const auto& sink : sinks)
        EXPECT_TRUE(sink.isNull());

    Pump(300); // lets the server empty its buffers
    // Sound recorded up to here may still hold the tones; only samples after this count are
    // judged.
    const qsizetype stopped = recorder.Samples().size();
    Pump(500);
    EXPECT_LT(Peak(recorder.Samples().mid(stopped)), NoiseFloor);
}

struct FormatCase
{
    const char* What;
    int SampleRate;
    int Channels;
    // Adds one stray byte behind the last whole frame.
    bool TornLastFrame;
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.What;
}

class HeardWave : public SoundOnNullSink, public ::testing::WithParamInterface<FormatCase>
{
};

// Plays one tone in the given format and measures how much of it arrives. The recorder delivers
// mono at its own rate whatever the format played, so the same limits fit each row.
TEST_P(HeardWave, ReachesTheSinkOnceAndWhole)
{
    MonitorRecorder recorder(Server->Address());
    ASSERT_TRUE(recorder.Start());
    // A fifth of a second, 4410 samples, is recorded first to show that the sink is silent before
    // the tone.
    ASSERT_TRUE(WaitUntil([&] { return recorder.Samples().size() >= MonitorRecorder::Rate / 5; }));
    const qsizetype before = recorder.Samples().size();
    EXPECT_LT(Peak(recorder.Samples()), NoiseFloor) << "the null sink is not silent";

    constexpr int toneMs = 400;
    TWaveCollectionItem tone =
        Tone(toneMs, ToneAmplitude, 880, GetParam().SampleRate, GetParam().Channels);
    // In stereo at 22050 Hz, 400 ms fill 35280 bytes; one more begins a frame that has no end. The
    // tone must still be heard in full.
    if (GetParam().TornLastFrame)
        tone.Pcm.append('\x7f');
    Sound->Play(tone);
    ASSERT_TRUE(WaitUntil([&] { return PlayedOut(); }));
    Pump(300); // what the server still holds in its buffers
    const QVector<qint16> heard = recorder.Samples().mid(before);

    EXPECT_GT(Peak(heard), ToneAmplitude / 2);
    // Nine samples in ten of a sine lie above the loudness mark. A sound cut
    // short loses them; one played twice, or at the wrong rate or channel
    // count, lasts longer than the tone.
    const int toneSamples = MonitorRecorder::Rate * toneMs / 1000;
    // The tone is 8820 samples long, so the count must lie between 7056 and 10584. About 8470 are
    // expected. Played twice it would give some 16900, and 11025 Hz data played at 22050 Hz only
    // about 4200.
    EXPECT_GT(LoudSamples(heard), toneSamples * 8 / 10);
    EXPECT_LT(LoudSamples(heard), toneSamples * 12 / 10);
}

// The empty first argument leaves out the suite prefix, and the last one names each test after its
// What, which must therefore be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(, HeardWave,
                         ::testing::Values(FormatCase{"Mono22050", 22050, 1, false},
                                           FormatCase{"Mono11025", 11025, 1, false},
                                           FormatCase{"Stereo44100", 44100, 2, false},
                                           FormatCase{"StereoWithTornLastFrame", 22050, 2, true}),
                         [](const auto& info) { return std::string(info.param.What); });

struct UnplayableCase
{
    const char* What;
    int SampleRate;
    int Channels;
    // The size the samples are cut to, in bytes rather than frames.
    int Bytes;
};

void PrintTo(const UnplayableCase& c, std::ostream* os)
{
    *os << c.What;
}

class UnplayableWave : public SoundOnNullSink, public ::testing::WithParamInterface<UnplayableCase>
{
};

// Starts from a good tone and spoils its format or length. Such a wave must leave neither a
// counted voice nor a sink behind.
TEST_P(UnplayableWave, StartsNoVoice)
{
    TWaveCollectionItem wave = Tone(200);
    wave.SampleRate = GetParam().SampleRate;
    wave.Channels = GetParam().Channels;
    // The tone has 8820 bytes, so each size in the table is a real cut.
    wave.Pcm.truncate(GetParam().Bytes);

    Sound->Play(wave);
    EXPECT_EQ(Sound->VoiceCount(), 0);
    Pump(0);
    EXPECT_TRUE(Sinks().isEmpty());
}

// A mono frame takes two bytes and a stereo frame four, so one and three bytes fall just short.
// The rows with a bad rate or channel count keep 4000 bytes, so a lack of samples cannot be why
// they are refused.
INSTANTIATE_TEST_SUITE_P(, UnplayableWave,
                         ::testing::Values(UnplayableCase{"NoSamples", 22050, 1, 0},
                                           UnplayableCase{"HalfAMonoFrame", 22050, 1, 1},
                                           UnplayableCase{"LessThanAStereoFrame", 22050, 2, 3},
                                           UnplayableCase{"NoSampleRate", 0, 1, 4000},
                                           UnplayableCase{"NegativeSampleRate", -22050, 1, 4000},
                                           UnplayableCase{"NoChannels", 22050, 0, 4000}),
                         [](const auto& info) { return std::string(info.param.What); });

} // namespace

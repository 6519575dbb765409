/*
 * Computes short tones and returns them as little-endian 16-bit samples. Make looks up an effect's
 * notes, Render mixes them into one float buffer through AddNote, and ToPcm scales the mix and
 * converts it. Notes may overlap and their sum may exceed 1, because the level is set only at the
 * end, over the whole effect.
 */
#include "SoundEffects.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double Peak = 0.45;     // of full scale: loud enough, never harsh
constexpr double FadeIn = 0.004;  // s
constexpr double FadeOut = 0.012; // s
} // namespace

QStringList SoundEffects::Names()
{
    return {"conect", "open", "openOK", "openBAD", "selectOK", "selectBAD"};
}

QByteArray SoundEffects::Make(const QString& name)
{
    // Pitches: C5 523, E5 659, G5 784, C6 1047.
    if (name == "conect") // a player joined: rising two-note chime
        return ToPcm(Render({{0.0, 0.35, 523, 523, 9, 0.3}, {0.14, 0.21, 784, 784, 9, 0.3}}));
    if (name == "open") // a card turned: soft short blip
        return ToPcm(Render({{0.0, 0.08, 880, 660, 30, 0.1}}));
    if (name == "openOK") // a pair: bright rising arpeggio
        return ToPcm(Render({{0.0, 0.30, 523, 523, 12, 0.5},
                             {0.07, 0.23, 659, 659, 12, 0.5},
                             {0.14, 0.16, 784, 784, 12, 0.5},
                             {0.21, 0.09, 1047, 1047, 12, 0.5}}));
    if (name == "openBAD") // a miss: low descending tone
        return ToPcm(Render({{0.0, 0.35, 220, 147, 5, 0.4}}));
    if (name == "selectOK") // soft ping
        return ToPcm(Render({{0.0, 0.15, 1319, 1319, 22, 0.15}}));
    if (name == "selectBAD") // quick pop
        return ToPcm(Render({{0.0, 0.20, 300, 90, 18, 0.2}}));
    return {};
}

std::vector<float> SoundEffects::Render(const std::vector<Note>& notes)
{
    const auto first = [](const Note& note) {
        return size_t(std::lround(note.Start * SampleRate));
    };
    const auto count = [](const Note& note) {
        return size_t(std::lround(note.Length * SampleRate));
    };
    // The buffer must reach the latest end of all the notes, as AddNote writes without a bounds
    // check. A note at 0.14 s lasting 0.16 s starts at sample 3087, has 3528 samples and so needs
    // 6615.
    size_t total = 0;
    for (const Note& note : notes)
        total = std::max(total, first(note) + count(note));
    std::vector<float> samples(total, 0.0f);
    for (const Note& note : notes)
        AddNote(note, &samples[first(note)], count(note));
    return samples;
}

void SoundEffects::AddNote(const Note& note, float* out, size_t count)
{
    double phase = 0;
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / SampleRate;
        const double hz = note.FromHz + (note.ToHz - note.FromHz) * t / note.Length;
        // The phase is summed step by step because the pitch may glide. Taking the sine of the
        // current pitch times t would bend the glide: from 300 to 90 Hz it would sweep down
        // through 0 and end at 120.
        phase += 2 * std::numbers::pi * hz / SampleRate;
        const double attack = std::min(1.0, t / FadeIn);
        // Reaches 0 on the note's last sample, so the note ends without a click.
        const double release = std::min(1.0, double(count - 1 - i) / (FadeOut * SampleRate));
        const double envelope = attack * release * std::exp(-note.Decay * t);
        const double wave = std::sin(phase) + note.Overtone * std::sin(2 * phase);
        // Adds to what is there, so overlapping notes sound together.
        out[i] += float(envelope * wave);
    }
}

QByteArray SoundEffects::ToPcm(std::vector<float> samples)
{
    float loudest = 0;
    for (float s : samples)
        loudest = std::max(loudest, std::abs(s));
    // Each effect's loudest sample lands at 0.45 of full scale, about 14745, so the conversion to
    // 16 bits cannot overflow. A silent or empty buffer gets gain 0, which avoids a division by
    // zero.
    const double gain = loudest > 0 ? Peak / loudest : 0;
    QByteArray pcm(qsizetype(samples.size()) * 2, Qt::Uninitialized);
    for (size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian(qint16(std::lround(samples[i] * gain * 32767)), pcm.data() + 2 * i);
    return pcm;
}

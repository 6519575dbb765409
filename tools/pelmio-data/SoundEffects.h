#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// Synthesises the game's default sound effects: 22050 Hz mono 16-bit PCM,
// soft bell-like tones with short fades so nothing clicks.
class SoundEffects
{
public:
    static constexpr int SampleRate = 22050;

    // The names the game plays, in the order they are stored.
    static QStringList Names();
    // PCM of the named effect; empty for an unknown name.
    static QByteArray Make(const QString& name);

private:
    // One partial: a sine gliding from one pitch to another under a
    // fast attack and an exponential decay.
    struct Note
    {
        double Start;  // s
        double Length; // s
        double FromHz;
        double ToHz;
        double Decay;    // 1/s
        double Overtone; // level of the octave above, for brightness
    };
    static std::vector<float> Render(const std::vector<Note>& notes);
    static void AddNote(const Note& note, float* out, size_t count);
    static QByteArray ToPcm(std::vector<float> samples);
};

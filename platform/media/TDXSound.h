#pragma once

#include <QAudioDevice>
#include <QObject>
#include <list>
#include <memory>

class QAudioSink;
class QBuffer;
class TWaveCollectionItem;

// The sound device: plays PCM through Qt Multimedia to the desktop's sound
// server without waiting. When no output device exists, Initialize leaves it
// off and every Play is silent; nothing is reported.
class TDXSound : public QObject
{
    Q_OBJECT
public:
    // Voices that may sound at once; a further Play drops the oldest.
    static constexpr int MaxVoices = 8;

    explicit TDXSound(QObject* owner = nullptr);
    ~TDXSound() override;

    void Initialize();
    bool Initialized() const { return FInitialized; }
    void Play(const TWaveCollectionItem& wave);

    // Sounds started and not yet played out. Each has its own QAudioSink, a
    // child of this device until it is released.
    int VoiceCount() const { return int(FVoices.size()); }

private:
    struct Voice;
    void Finished(Voice* voice);

    bool FInitialized = false;
    QAudioDevice FDevice;
    std::list<std::unique_ptr<Voice>> FVoices;
};

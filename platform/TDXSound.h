#pragma once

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
    explicit TDXSound(QObject* owner = nullptr);
    ~TDXSound() override;

    void Initialize();
    bool Initialized() const { return FInitialized; }
    void Play(const TWaveCollectionItem& wave);

private:
    struct Voice;
    void Finished(Voice* voice);

    bool FInitialized = false;
    std::list<std::unique_ptr<Voice>> FVoices;
};

#pragma once

#include <QByteArray>
#include <QString>

class TDXWaveList;

// One named sound of a TDXWaveList: signed 16-bit little-endian PCM.
class TWaveCollectionItem
{
public:
    explicit TWaveCollectionItem(TDXWaveList* owner) : FOwner(owner) {}

    QString Name;
    int SampleRate = 22050;
    int Channels = 1;
    QByteArray Pcm;

    // Starts the sound on the list's sound device and returns at once;
    // silent when the device is off. Wait is accepted for the component's
    // signature; the game always passes false.
    void Play(bool wait);

private:
    TDXWaveList* FOwner;
};

#pragma once

#include <QByteArrayView>
#include <QString>

class TWaveCollectionItem;
class TDataFileReader;

// Reads a RIFF WAVE file of 16-bit PCM into a sound, for packing the user's
// own sounds into "sounds.dxw". Every chunk size is checked against the
// bytes present; other encodings are refused with a clear text.
class TDataFileWav
{
public:
    // Sets item's rate, channels and samples; the name is left alone.
    static void Decode(QByteArrayView data, const QString& fileName, TWaveCollectionItem& item);

private:
    struct Format
    {
        int Channels = 0;
        int SampleRate = 0;
    };
    static Format ReadFormat(TDataFileReader& chunk);
};

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class TDXWaveList;
class TWaveCollectionItem;
class TDataFileReader;
class TDataFileWriter;

// The sound list format of "sounds.dxw" (layout: docs/data-files.md).
class TDataFileWaves
{
public:
    static constexpr char Magic[] = "PELMDXW\x1a";
    static constexpr quint32 Version = 1;
    static constexpr int MaxCount = 1024;
    static constexpr int MaxNameBytes = 255;
    static constexpr int MinSampleRate = 8000;
    static constexpr int MaxSampleRate = 96000;
    static constexpr int MaxChannels = 2;
    // A minute of stereo at the highest rate; our effects last under a second.
    static constexpr int MaxPcmBytes = MaxSampleRate * MaxChannels * 2 * 60;

    // Appends the sounds of data to list; raises an Exception naming
    // fileName on any fault. The caller empties the list on failure.
    static void Decode(QByteArrayView data, const QString& fileName, TDXWaveList& list);
    static QByteArray Encode(const TDXWaveList& list);

private:
    static void ReadItem(TDataFileReader& in, TWaveCollectionItem& item);
    static void CheckStorable(const TWaveCollectionItem& item);
    static void WriteItem(TDataFileWriter& out, const TWaveCollectionItem& item);
};

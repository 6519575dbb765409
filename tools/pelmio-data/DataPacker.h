#pragma once

#include <QString>

class TDXImageList;
class TDXWaveList;

// Makes "Images.dxg" and "sounds.dxw", from code or from a folder of the
// user's own pictures and WAV files. Every fault raises an Exception whose
// text names the file concerned.
class DataPacker
{
public:
    static void MakeDefaults(const QString& outDir);
    static void PackImages(const QString& folder, const QString& outFile);
    static void PackSounds(const QString& folder, const QString& outFile);

    static constexpr int NameWidth = 140;
    // Tall enough for the descenders of the 16-point label text drawn 4
    // pixels down; rows lie 25 apart, and black lets the row below show.
    static constexpr int NameHeight = 30;

private:
    static void AddDefaultImages(TDXImageList& list);
    static void AddDefaultSounds(TDXWaveList& list);
    // The one file in folder named baseName with any extension.
    static QString FindFile(const QString& folder, const QString& baseName,
                            const QString& extensions);
    static void SaveImages(const TDXImageList& list, const QString& outFile);
    static void SaveSounds(const TDXWaveList& list, const QString& outFile);
};

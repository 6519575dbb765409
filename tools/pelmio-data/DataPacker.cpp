/*
 * Builds the game's picture and sound lists in memory and writes each to a data file, either from
 * the built-in drawings and tones or from a folder of files. Both routes add the same names in the
 * same order and end in SaveImages or SaveSounds, so the lists have one layout whatever their
 * source. For pictures the position counts: the back is item 0 and the face of value n is item n,
 * with the label background after them.
 */
#include "DataPacker.h"

#include "CardFaces.h"
#include "Exception.h"
#include "SoundEffects.h"
#include "TDXImageList.h"
#include "TDXWaveList.h"
#include "TDataFileImages.h"
#include "TDataFileReader.h"
#include "TDataFileWav.h"
#include "TDataFileWaves.h"
#include "TDataFileWriter.h"

#include <QDir>
#include <QImageReader>

void DataPacker::MakeDefaults(const QString& outDir)
{
    // mkpath also succeeds when the folder is already there, so the defaults can be made again in
    // the same place.
    if (!QDir().mkpath(outDir))
        throw Exception(QStringLiteral("Cannot create folder \"%1\"").arg(outDir));
    TDXImageList images;
    AddDefaultImages(images);
    SaveImages(images, QDir(outDir).filePath("Images.dxg"));
    TDXWaveList sounds;
    AddDefaultSounds(sounds);
    SaveSounds(sounds, QDir(outDir).filePath("sounds.dxw"));
}

// Keep this order in step with the names in PackImages: "0", then "1" to "18", then "Name". Each
// item is filled before the next Add, so no reference is used after the list has grown.
void DataPacker::AddDefaultImages(TDXImageList& list)
{
    TPictureCollectionItem& back = list.Add();
    back.Name = "0";
    back.Picture = CardFaces::Back();
    for (int value = 1; value <= CardFaces::FaceCount; ++value) {
        TPictureCollectionItem& face = list.Add();
        face.Name = QString::number(value);
        face.Picture = CardFaces::Face(value);
    }
    // Black is the labels' see-through colour, so an all-black background
    // lets the label text float on the board.
    TPictureCollectionItem& name = list.Add();
    name.Name = "Name";
    name.Picture = QImage(NameWidth, NameHeight, QImage::Format_RGB32);
    // A new QImage of a given size holds undefined pixels, so the fill is needed even for black.
    name.Picture.fill(Qt::black);
}

void DataPacker::AddDefaultSounds(TDXWaveList& list)
{
    for (const QString& name : SoundEffects::Names()) {
        TWaveCollectionItem& sound = list.Add();
        sound.Name = name;
        sound.SampleRate = SoundEffects::SampleRate;
        // Make returns mono samples at SoundEffects::SampleRate; these fields must agree with it
        // or the sound plays at the wrong speed.
        sound.Channels = 1;
        sound.Pcm = SoundEffects::Make(name);
    }
}

QString DataPacker::FindFile(const QString& folder, const QString& baseName,
                             const QString& extensions)
{
    const QDir dir(folder);
    if (!dir.exists())
        throw Exception(QStringLiteral("Folder \"%1\" does not exist").arg(dir.absolutePath()));
    // The dot in the pattern keeps "1" from matching "10.png". The extensions argument does not
    // filter; it only completes the message for a missing file.
    const QStringList found = dir.entryList({baseName + ".*"}, QDir::Files | QDir::Readable);
    if (found.isEmpty())
        throw Exception(QStringLiteral("Missing file \"%1.%2\" in folder \"%3\"")
                            .arg(baseName, extensions, dir.absolutePath()));
    // With both "3.png" and "3.bmp" present there is no rule for choosing, so the call stops and
    // lists them.
    if (found.size() > 1)
        throw Exception(QStringLiteral("More than one file for \"%1\" in folder \"%2\": %3")
                            .arg(baseName, dir.absolutePath(), found.join(", ")));
    return dir.absoluteFilePath(found.first());
}

void DataPacker::PackImages(const QString& folder, const QString& outFile)
{
    QStringList names;
    for (int index = 0; index <= CardFaces::FaceCount; ++index)
        names << QString::number(index);
    names << "Name";

    TDXImageList list;
    for (const QString& name : names) {
        const QString path = FindFile(folder, name, "png");
        QImageReader reader(path);
        QImage picture = reader.read();
        if (picture.isNull())
            throw Exception(
                QStringLiteral("Cannot read picture \"%1\": %2").arg(path, reader.errorString()));
        TPictureCollectionItem& item = list.Add();
        item.Name = name;
        // Brings pictures of whatever pixel format to the one the default pictures use.
        item.Picture = picture.convertToFormat(QImage::Format_RGB32);
    }
    // Reached only when all pictures have been read, so a missing or unreadable one raises its
    // exception before the output is written.
    SaveImages(list, outFile);
}

void DataPacker::PackSounds(const QString& folder, const QString& outFile)
{
    TDXWaveList list;
    for (const QString& name : SoundEffects::Names()) {
        const QString path = FindFile(folder, name, "wav");
        TWaveCollectionItem& sound = list.Add();
        sound.Name = name;
        // The path is passed along with the bytes. The content is decoded as WAV whatever
        // extension FindFile matched.
        TDataFileWav::Decode(TDataFileReader::ReadWholeFile(path), path, sound);
    }
    SaveSounds(list, outFile);
}

void DataPacker::SaveImages(const TDXImageList& list, const QString& outFile)
{
    TDataFileWriter::SaveToFile(outFile, TDataFileImages::Encode(list));
}

void DataPacker::SaveSounds(const TDXWaveList& list, const QString& outFile)
{
    TDataFileWriter::SaveToFile(outFile, TDataFileWaves::Encode(list));
}

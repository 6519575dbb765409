#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class TDXImageList;
class TPictureCollectionItem;
class TDataFileReader;
class TDataFileWriter;

// The picture list format of "Images.dxg" (layout: docs/data-files.md).
class TDataFileImages
{
public:
    static constexpr char Magic[] = "PELMDXG\x1a";
    static constexpr quint32 Version = 1;
    static constexpr int MaxCount = 4096;
    static constexpr int MaxSide = 4096;
    static constexpr int MaxNameBytes = 255;

    // Appends the pictures of data to list; raises an Exception naming
    // fileName on any fault. The caller empties the list on failure.
    static void Decode(QByteArrayView data, const QString& fileName, TDXImageList& list);
    static QByteArray Encode(const TDXImageList& list);

private:
    static void ReadItem(TDataFileReader& in, TPictureCollectionItem& item);
    static void CheckStorable(const TPictureCollectionItem& item);
    static void WriteItem(TDataFileWriter& out, const TPictureCollectionItem& item);
};

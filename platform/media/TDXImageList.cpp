/*
 * Keeps the picture list and announces changes to it. Loading empties the list, lets the decoder
 * append through Add and then restores each picture. Lookups raise an Exception instead of
 * returning null.
 */
#include "TDXImageList.h"

#include "Exception.h"
#include "TDataFileImages.h"
#include "TDataFileReader.h"

#include <QFileInfo>

TDXImageList::TDXImageList(QObject* owner) : QObject(owner) {}

TPictureCollectionItem& TDXImageList::Items(int index) const
{
    return FItems.Items(index);
}

TPictureCollectionItem& TDXImageList::Find(const QString& name) const
{
    if (TPictureCollectionItem* item = FItems.FindByName(name))
        return *item;
    throw Exception(QStringLiteral("Image '%1' not found").arg(name));
}

TPictureCollectionItem& TDXImageList::Add()
{
    TPictureCollectionItem& item = FItems.Add(std::make_unique<TPictureCollectionItem>(this));
    // Directly connected listeners run while the item is still empty; the caller fills it
    // afterwards.
    Changed();
    return item;
}

void TDXImageList::Clear()
{
    FItems.Clear();
    Changed();
}

void TDXImageList::Changed()
{
    emit OnChange(this);
}

void TDXImageList::LoadFromFile(const QString& fileName)
{
    Clear();
    const QString path = QFileInfo(fileName).absoluteFilePath();
    try {
        TDataFileImages::Decode(TDataFileReader::ReadWholeFile(path), path, *this);
    } catch (...) {
        // Decoding appends as it reads, so pictures read before the fault must go before the
        // exception travels on.
        Clear();
        throw;
    }
    // Ready to draw: sprites draw from the drawing copies, not the pictures.
    for (int i = 0; i < Count(); ++i)
        FItems.Items(i).Restore();
}

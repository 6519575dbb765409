/*
 * Owns an ordered list of pictures, filled one at a time through Add or all at once from a file.
 * Loading empties the list, lets the decoder fill it, then restores each item. Lookups throw when
 * nothing fits.
 */
#include "TDXImageList.h"

#include "Exception.h"
#include "TDataFileImages.h"
#include "TDataFileReader.h"

#include <QFileInfo>

TDXImageList::TDXImageList(QObject* owner) : QObject(owner) {}

TPictureCollectionItem& TDXImageList::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
    return *FItems[size_t(index)];
}

TPictureCollectionItem& TDXImageList::Find(const QString& name) const
{
    // The first match wins, so a later item whose name differs only in case is reached by index
    // alone.
    for (const auto& item : FItems)
        if (item->Name.compare(name, Qt::CaseInsensitive) == 0)
            return *item;
    throw Exception(QStringLiteral("Image '%1' not found").arg(name));
}

TPictureCollectionItem& TDXImageList::Add()
{
    FItems.push_back(std::make_unique<TPictureCollectionItem>());
    return *FItems.back();
}

void TDXImageList::Clear()
{
    FItems.clear();
}

void TDXImageList::LoadFromFile(const QString& fileName)
{
    Clear();
    const QString path = QFileInfo(fileName).absoluteFilePath();
    try {
        TDataFileImages::Decode(TDataFileReader::ReadWholeFile(path), path, *this);
    } catch (...) {
        // A decode that throws partway may have added items already; the list ends up empty, not
        // half filled.
        Clear();
        throw;
    }
    // Ready to draw: sprites draw from the drawing copies, not the pictures.
    for (const auto& item : FItems)
        item->Restore();
}

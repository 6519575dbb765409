/*
 * Owns an ordered list of sounds, filled through Add or by decoding a whole file into it. A load
 * replaces the former contents, and lookups by index or name throw when nothing fits.
 */
#include "TDXWaveList.h"

#include "Exception.h"
#include "TDataFileReader.h"
#include "TDataFileWaves.h"

#include <QFileInfo>

TDXWaveList::TDXWaveList(QObject* owner) : QObject(owner) {}

void TDXWaveList::LoadFromFile(const QString& fileName)
{
    Clear();
    const QString path = QFileInfo(fileName).absoluteFilePath();
    try {
        TDataFileWaves::Decode(TDataFileReader::ReadWholeFile(path), path, *this);
    } catch (...) {
        // Drops whatever was decoded before the failure, then passes the same exception on to the
        // caller.
        Clear();
        throw;
    }
}

TWaveCollectionItem& TDXWaveList::Items(int index) const
{
    // With 3 waves, indexes 0 to 2 are valid; -1 and 3 throw.
    if (index < 0 || index >= Count())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
    return *FItems[size_t(index)];
}

TWaveCollectionItem& TDXWaveList::Find(const QString& name) const
{
    for (const auto& item : FItems)
        if (item->Name.compare(name, Qt::CaseInsensitive) == 0)
            return *item;
    throw Exception(QStringLiteral("Wave '%1' not found").arg(name));
}

TWaveCollectionItem& TDXWaveList::Add()
{
    FItems.push_back(std::make_unique<TWaveCollectionItem>(this));
    return *FItems.back();
}

void TDXWaveList::Clear()
{
    FItems.clear();
}

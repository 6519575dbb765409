/*
 * Keeps the sound list: loading clears it, reads the whole file and lets the decoder append sounds
 * one by one through Add. Lookups raise an Exception rather than return null.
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
        // Drops the sounds decoded before the fault, so no half-read list stays behind.
        Clear();
        throw;
    }
}

TWaveCollectionItem& TDXWaveList::Items(int index) const
{
    return FItems.Items(index);
}

TWaveCollectionItem& TDXWaveList::Find(const QString& name) const
{
    if (TWaveCollectionItem* item = FItems.FindByName(name))
        return *item;
    throw Exception(QStringLiteral("Wave '%1' not found").arg(name));
}

TWaveCollectionItem& TDXWaveList::Add()
{
    return FItems.Add(std::make_unique<TWaveCollectionItem>(this));
}

void TDXWaveList::Clear()
{
    FItems.Clear();
}

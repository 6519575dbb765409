#pragma once

#include "TCollection.h"
#include "TWaveCollectionItem.h"

#include <QObject>
#include <QString>

class TDXSound;

// The sound list read from "sounds.dxw" (format: docs/data-files.md).
class TDXWaveList : public QObject
{
    Q_OBJECT
public:
    explicit TDXWaveList(QObject* owner = nullptr);

    TDXSound* DXSound = nullptr;

    // Replaces the whole list. A missing, truncated or malformed file raises
    // an Exception naming the file's full path; the list is then left empty.
    void LoadFromFile(const QString& fileName);

    int Count() const { return FItems.Count(); }
    TWaveCollectionItem& Items(int index) const;
    // Case-insensitive; raises "Wave '%s' not found".
    TWaveCollectionItem& Find(const QString& name) const;
    // Appends an empty sound and returns it; its index is Count() - 1.
    TWaveCollectionItem& Add();
    void Clear();

signals:
    // Every Play, audible or not, in the order they happen.
    void Played(const QString& name);

private:
    friend class TWaveCollectionItem;
    TCollection<TWaveCollectionItem> FItems;
};

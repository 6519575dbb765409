#pragma once

#include "TCollection.h"
#include "TPictureCollectionItem.h"

#include <QObject>
#include <QString>

// The picture list read from "Images.dxg" (format: docs/data-files.md), to
// which the game appends label pictures at run time.
class TDXImageList : public QObject
{
    Q_OBJECT
public:
    explicit TDXImageList(QObject* owner = nullptr);

    // Replaces the whole list; every picture is ready to draw afterwards.
    // A missing, truncated or malformed file raises an Exception naming the
    // file's full path; the list is then left empty.
    void LoadFromFile(const QString& fileName);

    int Count() const { return FItems.Count(); }
    // Raises "List index out of bounds (%d)" for a bad index.
    TPictureCollectionItem& Items(int index) const;
    // Case-insensitive; raises "Image '%s' not found".
    TPictureCollectionItem& Find(const QString& name) const;
    // Appends an empty item and returns it; its index is Count() - 1.
    TPictureCollectionItem& Add();
    void Clear();

    // A picture's drawing copy was made anew, or pictures came or went.
    void Changed();

signals:
    // Raised by Changed; the surfaces this list is attached to wake their
    // frame timers on it.
    void OnChange(QObject* sender);

private:
    TCollection<TPictureCollectionItem> FItems;
};

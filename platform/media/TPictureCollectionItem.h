#pragma once

#include <QImage>
#include <QRgb>
#include <QString>

class TDXImageList;

// One picture of a TDXImageList: the picture itself and the drawing copy that
// sprites draw from. Transparent pictures leave out the pixels of their key
// colour; Restore() rebuilds the drawing copy after Picture changed and tells
// the list, whose surfaces then show it.
class TPictureCollectionItem
{
public:
    explicit TPictureCollectionItem(TDXImageList* owner = nullptr) : FOwner(owner) {}
    TPictureCollectionItem(const TPictureCollectionItem&) = delete;
    TPictureCollectionItem& operator=(const TPictureCollectionItem&) = delete;

    QString Name;
    QImage Picture; // any format; converted when the drawing copy is made
    int PatternWidth = 0;
    int PatternHeight = 0;
    bool Transparent = false;
    QRgb TransparentColor = 0; // RGB, alpha ignored

    // Pattern size when set (> 0), else the picture's size.
    int Width() const;
    int Height() const;

    void Restore();
    // The first pattern. A transparent picture's is premultiplied ARGB with
    // the key-colour pixels fully clear; any other's is opaque RGB32, which
    // drawing copies instead of blending.
    const QImage& DrawingCopy() const { return FDrawingCopy; }

private:
    TDXImageList* FOwner;
    QImage FDrawingCopy;
};

#include "TPictureCollectionItem.h"

int TPictureCollectionItem::Width() const
{
    return PatternWidth > 0 ? PatternWidth : Picture.width();
}

int TPictureCollectionItem::Height() const
{
    return PatternHeight > 0 ? PatternHeight : Picture.height();
}

void TPictureCollectionItem::Restore()
{
    QImage copy = Picture.copy(0, 0, Width(), Height()).convertToFormat(QImage::Format_ARGB32);
    if (Transparent) {
        const QRgb key = TransparentColor & RGB_MASK;
        for (int y = 0; y < copy.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(copy.scanLine(y));
            for (int x = 0; x < copy.width(); ++x)
                line[x] = (line[x] & RGB_MASK) == key ? 0u : (line[x] | ~RGB_MASK);
        }
    } else {
        copy = copy.convertToFormat(QImage::Format_RGB32);
    }
    FDrawingCopy = copy.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

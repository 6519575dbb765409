#include "TPictureCollectionItem.h"

#include "TDXImageList.h"

namespace {

// Premultiplied ARGB, the key colour's pixels fully clear and every other
// pixel opaque.
QImage KeyedOut(const QImage& picture, QRgb keyColour)
{
    QImage copy = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = keyColour & RGB_MASK;
    for (int y = 0; y < copy.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(copy.scanLine(y));
        for (int x = 0; x < copy.width(); ++x)
            line[x] = (line[x] & RGB_MASK) == key ? 0u : (line[x] | ~RGB_MASK);
    }
    return copy.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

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
    const QImage pattern = Picture.copy(0, 0, Width(), Height());
    // Through ARGB32 either way, so that a picture with an alpha channel of
    // its own loses it the same way whether it is keyed or not.
    if (Transparent)
        FDrawingCopy = KeyedOut(pattern, TransparentColor);
    else
        FDrawingCopy =
            pattern.convertToFormat(QImage::Format_ARGB32).convertToFormat(QImage::Format_RGB32);
    if (FOwner)
        FOwner->Changed();
}

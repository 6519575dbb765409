#include "TImageSprite.h"

#include "TPictureCollectionItem.h"

void TImageSprite::DoDraw(QPainter& painter)
{
    if (!Image)
        return;
    // The drawing copy is premultiplied with key-colour pixels fully clear,
    // so plain source-over leaves them out.
    painter.drawImage(BoundsRect().topLeft(), Image->DrawingCopy());
}

/*
 * Paints the sprites over a surface's existing pixels and passes change notices on to OnChange.
 */
#include "TSpriteEngine.h"

void TSpriteEngine::Draw(QImage& surface)
{
    if (surface.isNull())
        return;
    QPainter painter(&surface);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    DrawChildren(painter, SurfaceRect);
}

void TSpriteEngine::Changed()
{
    if (OnChange)
        OnChange();
}

#include "TDXSpriteEngine.h"

#include "TDXDraw.h"

TDXSpriteEngine::TDXSpriteEngine(QObject* owner) : QObject(owner)
{
    FEngine.OnChange = [this] {
        if (FDXDraw)
            FDXDraw->Changed();
    };
}

void TDXSpriteEngine::SetDXDraw(TDXDraw* draw)
{
    if (draw == FDXDraw)
        return;
    FDXDraw = draw;
    if (!FDXDraw)
        return;
    FDXDraw->Attach(this);
    FDXDraw->Changed();
    // Owner order decides which of the two goes first; never draw onto a
    // surface that is gone.
    connect(FDXDraw, &QObject::destroyed, this, [this, draw] {
        if (FDXDraw == draw)
            FDXDraw = nullptr;
    });
}

void TDXSpriteEngine::Draw()
{
    if (!FDXDraw || FDXDraw->Surface().isNull())
        return;
    FEngine.Draw(FDXDraw->Surface());
}

void TDXSpriteEngine::SurfaceInitialized()
{
    if (FDXDraw)
        FEngine.SurfaceRect = FDXDraw->Surface().rect();
}

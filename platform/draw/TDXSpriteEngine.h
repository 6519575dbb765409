#pragma once

#include "TSpriteEngine.h"

#include <QObject>

class TDXDraw;

// The sprite engine component: owns the root sprite and every sprite on it,
// and draws them onto its drawing surface.
class TDXSpriteEngine : public QObject
{
    Q_OBJECT
public:
    explicit TDXSpriteEngine(QObject* owner = nullptr);

    TDXDraw* DXDraw() const { return FDXDraw; }
    void SetDXDraw(TDXDraw* draw); // registers with the surface

    TSpriteEngine& Engine() { return FEngine; }

    // Draws all sprites onto the surface's back buffer; nothing while the
    // surface does not exist.
    void Draw();

    // Called by the surface when it is first made.
    void SurfaceInitialized();

private:
    TDXDraw* FDXDraw = nullptr;
    TSpriteEngine FEngine;
};

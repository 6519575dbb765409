#pragma once

#include <QImage>
#include <QWidget>
#include <vector>

class TDXSpriteEngine;
class TDXImageList;
class TDXTimer;

// The drawing surface: a widget that owns a back buffer of its own size in
// the desktop's 32-bit format and presents it when the frame is flipped.
// It tells the frame timers attached to it when the next frame could differ
// from the last one shown, so that they tick only then.
class TDXDraw : public QWidget
{
    Q_OBJECT
public:
    explicit TDXDraw(QWidget* parent = nullptr);

    // Makes the surface itself the first time the widget is shown.
    bool AutoInitialize = true;

    // Makes the back buffer, hands its rectangle to the attached sprite
    // engines, rebuilds the attached image lists' drawing copies and raises
    // OnInitialize. Errors are shown and leave the surface unmade.
    void Initialize();
    bool Initialized() const { return FInitialized; }
    bool CanDraw() const;

    QImage& Surface() { return FSurface; }
    void Fill(quint32 rawPixel);
    // Presents the back buffer: it becomes the picture the widget paints,
    // and the buffer presented before becomes the back buffer, holding an
    // older frame; a frame fills the back buffer whole before it draws.
    void Flip();
    // The frame last presented (what the screen shows of the board).
    const QImage& Front() const { return FFront; }

    void Attach(TDXSpriteEngine* engine);
    // The list's changes wake the attached timers.
    void Attach(TDXImageList* images);
    // The timer ticks on demand from now on, woken by this surface.
    void Attach(TDXTimer* timer);

    // The next frame could differ from the last one shown: a sprite, a
    // picture, the surface or what the game draws from has changed.
    void Changed();

signals:
    void OnInitialize(QObject* sender);
    // A left-button click (press and release on the widget); no coordinates.
    void OnClick(QObject* sender);
    // Raised by Changed; the attached timers wake on it.
    void OnChange(QObject* sender);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void MakeSurface();

    bool FInitialized = false;
    bool FInitTried = false;
    bool FPressed = false;
    QImage FSurface;
    QImage FFront;
    std::vector<TDXSpriteEngine*> FEngines;
    std::vector<TDXImageList*> FImageLists;
};

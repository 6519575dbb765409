#include "TDXDraw.h"

#include "Exception.h"
#include "TApplication.h"
#include "TDXImageList.h"
#include "TDXSpriteEngine.h"
#include "TDXTimer.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace {

template <typename T> bool AddOnce(std::vector<T*>& list, T* item)
{
    if (!item || std::find(list.begin(), list.end(), item) != list.end())
        return false;
    list.push_back(item);
    return true;
}

template <typename T> void Remove(std::vector<T*>& list, QObject* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

} // namespace

TDXDraw::TDXDraw(QWidget* parent) : QWidget(parent)
{
    // Every pixel is painted by paintEvent, so Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TDXDraw::Initialize()
{
    // One try per run: a surface that failed once is not made again.
    if (FInitTried)
        return;
    FInitTried = true;
    try {
        MakeSurface();
    } catch (const std::exception& e) {
        FSurface = QImage();
        Application()->HandleException(e);
        return;
    }
    FInitialized = true;
    Changed();
    for (TDXSpriteEngine* engine : FEngines)
        if (engine->DXDraw() == this)
            engine->SurfaceInitialized();
    for (TDXImageList* images : FImageLists)
        for (int i = 0; i < images->Count(); ++i)
            images->Items(i).Restore();
    Application()->RaiseSafely([this] { emit OnInitialize(this); });
}

bool TDXDraw::CanDraw() const
{
    return FInitialized && !FSurface.isNull();
}

void TDXDraw::Fill(quint32 rawPixel)
{
    // Written as is into the 32-bit pixels; QImage keeps the unused top byte
    // of Format_RGB32 at 0xff, which is not part of the colour.
    FSurface.fill(rawPixel);
}

void TDXDraw::Flip()
{
    if (FSurface.isNull())
        return;
    // The two buffers trade places instead of copying the whole surface.
    // A second buffer of the surface's size is made once, after each
    // resize, as a copy so that no frame starts from unset memory.
    if (FFront.size() != FSurface.size() || FFront.format() != FSurface.format())
        FFront = FSurface.copy();
    FFront.swap(FSurface);
    update();
}

void TDXDraw::Attach(TDXSpriteEngine* engine)
{
    if (AddOnce(FEngines, engine))
        connect(engine, &QObject::destroyed, this,
                [this](QObject* gone) { Remove(FEngines, gone); });
}

void TDXDraw::Attach(TDXImageList* images)
{
    if (!AddOnce(FImageLists, images))
        return;
    connect(images, &QObject::destroyed, this,
            [this](QObject* gone) { Remove(FImageLists, gone); });
    connect(images, &TDXImageList::OnChange, this, &TDXDraw::Changed);
}

void TDXDraw::Attach(TDXTimer* timer)
{
    if (!timer)
        return;
    timer->SetOnDemand(true);
    connect(this, &TDXDraw::OnChange, timer, &TDXTimer::Wake, Qt::UniqueConnection);
}

void TDXDraw::Changed()
{
    emit OnChange(this);
}

void TDXDraw::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (AutoInitialize)
        Initialize();
    Changed();
}

void TDXDraw::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!FInitialized)
        return;
    // The back buffer follows the widget; an area that cannot hold a surface
    // (size 0) just leaves nothing to draw on until the next resize.
    try {
        MakeSurface();
    } catch (const std::exception&) {
        FSurface = QImage();
    }
    Changed();
}

void TDXDraw::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRegion area = event->region();
    if (!FFront.isNull())
        painter.drawImage(0, 0, FFront);
    // What no presented frame covers shows the widget's background.
    const QRegion uncovered = FFront.isNull() ? area : area.subtracted(QRegion(FFront.rect()));
    for (const QRect& r : uncovered)
        painter.fillRect(r, palette().window());
}

void TDXDraw::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        FPressed = true;
}

void TDXDraw::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = FPressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        FPressed = false;
    if (click)
        Application()->RaiseSafely([this] { emit OnClick(this); });
}

void TDXDraw::MakeSurface()
{
    if (width() <= 0 || height() <= 0)
        throw Exception(QStringLiteral("Cannot make a drawing surface of %1 x %2 pixels")
                            .arg(width())
                            .arg(height()));
    QImage surface(size(), QImage::Format_RGB32);
    if (surface.isNull())
        throw Exception(QStringLiteral("Out of memory for a drawing surface of %1 x %2 pixels")
                            .arg(width())
                            .arg(height()));
    FSurface = std::move(surface);
}

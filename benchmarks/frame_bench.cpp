// Frame cost and the load of the running frame timer, on the offscreen
// platform. The timer benchmark must stay far below one core: frames are
// paced by the display, not by a busy loop.
#include "TDXDraw.h"
#include "TDXSpriteEngine.h"
#include "TDXTimer.h"
#include "TImageSprite.h"
#include "TPictureCollectionItem.h"

#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

namespace {

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double WallSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::unique_ptr<TPictureCollectionItem> MakePicture(int w, int h, QRgb colour)
{
    auto item = std::make_unique<TPictureCollectionItem>();
    item->Picture = QImage(w, h, QImage::Format_RGB32);
    item->Picture.fill(colour);
    // A black frame: the key colour, so the transparent path is measured.
    for (int x = 0; x < w; ++x)
        item->Picture.setPixel(x, 0, 0xff000000);
    item->Transparent = true;
    item->Restore();
    return item;
}

// The game's board: 36 cards of 84 x 84 at Z 10 over 12 labels of 140 x 25
// at Z 1, on the 788 x 548 surface with the 798 x 531 engine rectangle.
class Board
{
public:
    Board()
    {
        FDraw.resize(798, 531);
        FEngine.SetDXDraw(&FDraw);
        FDraw.Initialize();
        FDraw.resize(788, 548);
        for (int i = 0; i < 36; ++i)
            AddSprite(*FCard, 220 + (i % 6) * 86, 10 + (i / 6) * 86, 10);
        for (int i = 0; i < 12; ++i)
            AddSprite(*FLabel, 10 + (i % 3) * 142, 10 + (i / 3) * 25, 1);
    }

    void Frame()
    {
        FDraw.Fill(160);
        FEngine.Draw();
        FDraw.Flip();
    }

    TDXDraw& Draw() { return FDraw; }

private:
    void AddSprite(TPictureCollectionItem& picture, int x, int y, int z)
    {
        auto* sprite = new TImageSprite(&FEngine.Engine());
        sprite->SetZ(z);
        sprite->Image = &picture;
        sprite->X = x;
        sprite->Y = y;
        sprite->Width = picture.Width();
        sprite->Height = picture.Height();
    }

    std::unique_ptr<TPictureCollectionItem> FCard = MakePicture(84, 84, 0xffc08040);
    std::unique_ptr<TPictureCollectionItem> FLabel = MakePicture(140, 25, 0xff4080c0);
    TDXDraw FDraw;
    TDXSpriteEngine FEngine;
};

void BM_OneFrame(benchmark::State& state)
{
    Board board;
    for (auto _ : state) {
        board.Frame();
        benchmark::DoNotOptimize(board.Draw().Front().constBits());
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OneFrame)->Unit(benchmark::kMicrosecond);

void BM_FrameTimerCpuLoad(benchmark::State& state)
{
    Board board;
    board.Draw().show();
    board.Draw().activateWindow();
    for (auto _ : state) {
        TDXTimer timer;
        // The window above makes the application active on the offscreen
        // platform; say so in case the window system reports it late.
        timer.SetApplicationState(Qt::ApplicationActive);
        long frames = 0;
        QObject::connect(&timer, &TDXTimer::OnTimer, [&] {
            board.Frame();
            ++frames;
        });
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        const double cpu0 = ProcessCpuSeconds();
        const double wall0 = WallSeconds();
        loop.exec();
        const double wall = WallSeconds() - wall0;
        const double cpu = ProcessCpuSeconds() - cpu0;
        state.counters["cpu_per_wall_s"] = cpu / wall;
        state.counters["frames_per_s"] = double(frames) / wall;
        state.counters["tick_ms"] = timer.TickInterval();
    }
}
BENCHMARK(BM_FrameTimerCpuLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

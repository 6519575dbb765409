// Frame cost and CPU load, on the offscreen platform unless QT_QPA_PLATFORM
// says otherwise (run it under xvfb-run with QT_QPA_PLATFORM=xcb to count the
// X traffic too).
//
// BM_FrameAgainstFloor: the game's own frame on a dealt board against a bare
// fill of the same surface and one copy of it, the least any frame of a
// whole-surface picture costs; both measured by turns in the same run.
// BM_GameCpu: the whole process's CPU per second with the game window active
// on an idle board, with a pause running, and inactive, and the frames it
// presented, counted per 10 s.
// BM_FrameTimerCpuLoad: a frame timer whose frames always change, which must
// stay paced by the display, far below one core.
#include "Machine.h"
#include "ModalCloser.h"
#include "TDXDraw.h"
#include "TDXSpriteEngine.h"
#include "TDXTimer.h"
#include "TImageSprite.h"
#include "TPictureCollectionItem.h"
#include "WaitFor.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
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

// The game window in single play on a dealt board, active, its first
// frames shown.
struct Game
{
    Game()
    {
        if (!machine.Show())
            qFatal("The game window was not shown");
        machine.form->activateWindow();
        // Not every platform reports the activation; the timer is told below.
        (void)QTest::qWaitForWindowActive(machine.form.get());
        machine.StartSinglePlay(QStringLiteral("Anna"));
        // The offscreen platform may report the activation late.
        machine->FrameTimer().SetApplicationState(Qt::ApplicationActive);
        RunFor(500);
    }

    ModalCloser boxes;
    Machine machine;
};

// Seconds per call of a batch of calls of step.
template <typename Step> double SecondsPerCall(Step step)
{
    constexpr int Calls = 100;
    const double start = WallSeconds();
    for (int i = 0; i < Calls; ++i)
        step();
    return (WallSeconds() - start) / Calls;
}

void BM_FrameAgainstFloor(benchmark::State& state)
{
    Game game;
    TDXDraw& draw = *game.machine->Draw();
    QImage copy(draw.Surface().size(), draw.Surface().format());
    double frame = 1e9;
    double floor = 1e9;
    for (auto _ : state) {
        // By turns, the fastest batch of each: what another process on the
        // machine takes away falls on both alike.
        for (int round = 0; round < 20; ++round) {
            frame = std::min(frame, SecondsPerCall([&] { game.machine->Frame(); }));
            floor = std::min(floor, SecondsPerCall([&] {
                                 draw.Fill(160);
                                 std::memcpy(copy.bits(), draw.Surface().constBits(),
                                             size_t(copy.sizeInBytes()));
                                 benchmark::DoNotOptimize(copy.constBits());
                             }));
        }
    }
    state.counters["frame_us"] = frame * 1e6;
    state.counters["floor_us"] = floor * 1e6;
    state.counters["frame_per_floor"] = frame / floor;
}
BENCHMARK(BM_FrameAgainstFloor)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

enum class Load
{
    ActiveIdle,
    PauseRunning,
    Inactive,
};

void BM_GameCpu(benchmark::State& state)
{
    Game game;
    TF_MainProbe& probe = *game.machine.probe;
    TDXTimer& timer = probe.FrameTimer();
    const auto load = Load(state.range(0));
    long presents = 0;
    long presented = 0;
    const auto counting = QObject::connect(&timer, &TDXTimer::OnTimer, [&] { ++presents; });
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        if (load == Load::PauseRunning) {
            const auto [a, b] = probe.TwoCards(false);
            probe.ClickCard(a);
            probe.ClickCard(b);
        }
        if (load == Load::Inactive)
            timer.SetApplicationState(Qt::ApplicationInactive);
        // The 5 s pause of two different cards outlasts the stretch measured.
        presents = 0;
        const double cpu0 = ProcessCpuSeconds();
        const double wall0 = WallSeconds();
        RunFor(3000);
        wall = WallSeconds() - wall0;
        cpu = ProcessCpuSeconds() - cpu0;
        presented = presents;
        timer.SetApplicationState(Qt::ApplicationActive);
        if (load == Load::PauseRunning)
            RunFor(2500); // let the pause end and the cards turn back
    }
    QObject::disconnect(counting);
    state.counters["cpu_s_per_s"] = cpu / wall;
    state.counters["presents_per_10s"] = double(presented) * 10.0 / wall;
}
BENCHMARK(BM_GameCpu)
    ->ArgName("active_idle_0_pause_1_inactive_2")
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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

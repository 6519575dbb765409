// What one flooding member costs the host: three players in this process
// (the host, two members) and a raw member on a thread of its own sending
// blocks as fast as TCP takes them, for five seconds. Reported: how much
// the process's resident memory grew at most, the longest gap between two
// frames of the event loop that runs every game handler (a 16 ms timer, as
// the frame timer would tick), and how many blocks were sent and reached
// the host's game.
#include "Flooder.h"
#include "SessionFixture.h"

#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

void BM_Flood(benchmark::State& state, const QByteArray& block)
{
    for (auto _ : state) {
        Player host, first, second;
        host.Host(QStringLiteral("Host"));
        const quint16 port = host.Port();
        first.Join(port, QStringLiteral("First"));
        second.Join(port, QStringLiteral("Second"));
        if (!MeshUp({&host, &first, &second}, 3)) {
            state.SkipWithError("the session did not come together");
            return;
        }
        const qint64 before = Resident();
        qint64 grown = 0;
        qint64 longestGap = 0;
        QElapsedTimer frame;
        frame.start();
        QTimer frames;
        QObject::connect(&frames, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, frame.restart());
            grown = std::max(grown, Resident() - before);
        });
        frames.start(16);
        qint64 sent = 0;
        {
            Flooder flooder(port, {first.Id(), second.Id()}, block);
            QTest::qWait(5000);
            sent = flooder.Sent();
        }
        frames.stop();
        state.counters["memory_MB"] = double(grown) / (1 << 20);
        state.counters["longest_frame_gap_ms"] = double(longestGap);
        state.counters["blocks_sent"] = double(sent);
        state.counters["blocks_to_game"] = double(host.Received.size());
    }
}

BENCHMARK_CAPTURE(BM_Flood, ShortBlocks, ShortBlock())
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Flood, Deals, DealBlock())->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

// How long one game message takes from its sender to every other player of
// a session on loopback, with 2, 8 and 16 players. The players live in this
// process, each with the session thread of its own that it would have on a
// machine of its own; the time runs from the send until the last receiver's
// game handler has the message.
#include "TDXPlay.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

// A turn message, as the game sends one after every pair of cards.
const QByteArray Block = QByteArray::fromHex("0200000001000000");

class Session
{
public:
    explicit Session(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto play = std::make_unique<TDXPlay>();
            QObject::connect(play.get(), &TDXPlay::OnMessage, [this] { ++Received; });
            FPlayers.push_back(std::move(play));
        }
    }

    // Hosts and joins everyone; true once every player lists everyone and
    // has its own link to each of them.
    bool Open()
    {
        quint16 port = 0;
        for (size_t i = 0; i < FPlayers.size(); ++i) {
            TDXPlay& play = *FPlayers[i];
            const bool host = i == 0;
            play.TCPIPSetting.Enabled = true;
            play.TCPIPSetting.HostName = QStringLiteral("127.0.0.1");
            play.TCPIPSetting.Port = port;
            play.TCPIPSetting.AnyFreePort = host;
            play.SetProviderName(play.Providers().front());
            play.Open2(host, QStringLiteral("pelmio"), QStringLiteral("P%1").arg(i));
            if (host)
                port = play.SessionPort();
        }
        return RunUntil([this] {
            for (const auto& play : FPlayers)
                if (play->PlayerCount() != int(FPlayers.size()) || !play->LinkedToAll())
                    return false;
            return true;
        });
    }

    // Runs the event loop until the condition holds; false after 10 s.
    template <typename Condition> static bool RunUntil(Condition condition)
    {
        const QDeadlineTimer deadline(10000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    TDXPlay& Sender() const { return *FPlayers.back(); }
    int Receivers() const { return int(FPlayers.size()) - 1; }

    int Received = 0;

private:
    std::vector<std::unique_ptr<TDXPlay>> FPlayers;
};

void BM_MessageToEveryone(benchmark::State& state)
{
    Session session(int(state.range(0)));
    try {
        if (!session.Open()) {
            state.SkipWithError("the session did not come together");
            return;
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    for (auto _ : state) {
        session.Received = 0;
        const auto start = std::chrono::steady_clock::now();
        session.Sender().SendMessage(0, Block);
        if (!Session::RunUntil([&] { return session.Received == session.Receivers(); })) {
            state.SkipWithError("a message did not reach everyone");
            return;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
    }
}
BENCHMARK(BM_MessageToEveryone)
    ->ArgName("players")
    ->Arg(2)
    ->Arg(8)
    ->Arg(16)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

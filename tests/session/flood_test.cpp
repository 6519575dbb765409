// A member that sends game blocks as fast as TCP takes them: it slows down
// only itself. The host stays in its session, its memory stays bounded, and
// the other players' blocks still come through at once.
#include "Flooder.h"
#include "Sanitized.h"
#include "SessionFixture.h"
#include "TDXPlayProtocol.h"

using namespace TDXPlayProtocol;

namespace {

// AddressSanitizer keeps freed memory in quarantine and adds its shadow, so
// resident memory says nothing of ours there; the plain build checks it.
constexpr bool MemoryTells = !AddressSanitized;

struct Flood
{
    const char* what;
    QByteArray block;
};

class AFloodingMember : public ThreePlayers, public ::testing::WithParamInterface<Flood>
{
};

} // namespace

TEST_P(AFloodingMember, SlowsDownOnlyItself)
{
    const qint64 before = Resident();

    Flooder flooder(port, {first.Id(), second.Id()}, GetParam().block);
    ASSERT_TRUE(WaitFor([&] { return flooder.Flooding() && host.Play.PlayerCount() == 4; }));
    // Long enough for a late session thread to take itself for a frozen one.
    for (int round = 0; round < 8; ++round) {
        EXPECT_TRUE(Exchange(first, second)) << round;
        EXPECT_TRUE(Exchange(host, first)) << round;
        QTest::qWait(SilenceMs / 4);
    }
    EXPECT_TRUE(host.Play.Opened());
    EXPECT_EQ(first.Play.PlayerCount(), host.Play.PlayerCount());
    if (MemoryTells) {
        EXPECT_LT(Resident() - before, 20 << 20) << flooder.Sent() << " blocks sent";
    }
    // What reached the game is what a game can take, not what was sent.
    EXPECT_LT(host.Received.size(), flooder.Sent() / 4);
}

INSTANTIATE_TEST_SUITE_P(Blocks, AFloodingMember,
                         ::testing::Values(Flood{"Short", ShortBlock()},
                                           Flood{"Deals", DealBlock()}),
                         [](const auto& info) { return std::string(info.param.what); });

// The mesh address the host hands out for a player: a player on the host's
// own machine that came in over loopback must still be reachable by a
// player on another machine.
#include "TDXPlayProtocol.h"

#include <gtest/gtest.h>

namespace {

struct Announce
{
    const char* known;    // the player's address as the host knows it
    const char* receiver; // the receiver's end of its link to the host
    const char* hostSide; // the host's end of that link
    const char* told;
};

class SessionAnnouncedAddress : public ::testing::TestWithParam<Announce>
{
};

} // namespace

TEST_P(SessionAnnouncedAddress, IsOneTheReceiverCanReach)
{
    const Announce& a = GetParam();
    EXPECT_EQ(TDXPlayProtocol::AnnouncedAddress(QString::fromLatin1(a.known),
                                                QHostAddress(QString::fromLatin1(a.receiver)),
                                                QHostAddress(QString::fromLatin1(a.hostSide))),
              QString::fromLatin1(a.told));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionAnnouncedAddress,
    ::testing::Values(
        // A player elsewhere is announced where the host sees it.
        Announce{"192.168.1.5", "192.168.1.7", "192.168.1.2", "192.168.1.5"},
        Announce{"192.168.1.5", "127.0.0.1", "127.0.0.1", "192.168.1.5"},
        // On the host's machine, to a receiver there too: loopback will do.
        Announce{"127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1"},
        Announce{"127.0.0.1", "::ffff:127.0.0.1", "::ffff:127.0.0.1", "127.0.0.1"},
        Announce{"::1", "::1", "::1", "::1"},
        // On the host's machine, to a receiver elsewhere: the host's own
        // address as that receiver reached it.
        Announce{"127.0.0.1", "192.168.1.7", "192.168.1.2", "192.168.1.2"},
        Announce{"::1", "10.0.0.9", "10.0.0.1", "10.0.0.1"},
        Announce{"127.0.0.1", "::ffff:192.168.1.7", "::ffff:192.168.1.2", "192.168.1.2"},
        Announce{"127.0.0.1", "2001:db8::7", "2001:db8::2", "2001:db8::2"}));

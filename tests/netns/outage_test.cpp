// Players cut off from the others without a word, as when a cable far away
// is pulled: shorter than the keep-alive time nobody may notice beyond a
// delay, longer and the session must part in one piece, with one host.
#include "NetnsSession.h"

using TDXPlayProtocol::SilenceMs;

class NetnsOutage : public NetnsSession
{
protected:
    // A player cut off for two seconds, then healed: nobody is dropped, and
    // the blocks sent during the cut and after it reach everyone once, in
    // order.
    void CutShort(int cut)
    {
        ASSERT_NO_FATAL_FAILURE(Gather(4));
        ASSERT_NO_FATAL_FAILURE(CutFor(cut, 2000));
        // As long as a link stuck through the cut would take to be found
        // dead, with blocks going all the time.
        Traffic(All(), SilenceMs + 1000);
        EXPECT_TRUE(Delivered(All()));
        ExpectAllTogether();
    }
};

TEST_F(NetnsOutage, APlayerCutOffForTwoSecondsIsKeptAndMissesNothing)
{
    CutShort(2);
}

TEST_F(NetnsOutage, TheHostCutOffForTwoSecondsIsKeptAndMissesNothing)
{
    CutShort(1);
}

// Cut off for five seconds, well past the keep-alive time: the player is
// dropped by each of the others once and told it lost the session; the
// others go on, and only their session answers a newcomer.
TEST_F(NetnsOutage, APlayerCutOffPastTheKeepAliveIsDroppedOnceAndTheOthersGoOn)
{
    CutPastKeepAlive(4, 2, 2, 1);
}

// The host cut off as long: the three others go on under the earliest
// joined of them, and the old host does not go on as a host of its own.
TEST_F(NetnsOutage, TheHostCutOffPastTheKeepAliveLosesTheSessionAndOneNewHostGoesOn)
{
    CutPastKeepAlive(4, 1, 1, 2);
}

// Two players parted: each side is exactly half, and the half with the
// earliest joined, the host, goes on.
TEST_F(NetnsOutage, AGameOfTwoPartedGoesOnWithTheHostOnly)
{
    CutPastKeepAlive(2, 1, 2, 1);
}

// A link that loses packets: TCP resends them, and the session must neither
// drop anyone nor lose or repeat a block.
#include "NetnsSession.h"

using NetnsLoss = NetnsSession;

// The host's link, which every block crosses, loses a fifth of its packets
// each way for half a minute, with blocks going all the time. TCP's backoff
// alone would leave a link quiet past the keep-alive time now and then; a
// link that stalls goes on over a fresh connection.
TEST_F(NetnsLoss, AHostLinkLosingAFifthOfItsPacketsDropsNobodyAndLosesNothing)
{
    ASSERT_NO_FATAL_FAILURE(Gather(4));
    ASSERT_TRUE(net.Lose(1, 20)) << net.Why().toStdString();
    Traffic(All(), 30000);
    ASSERT_TRUE(net.Heal(1)) << net.Why().toStdString();
    EXPECT_TRUE(Delivered(All()));
    ExpectAllTogether();
}

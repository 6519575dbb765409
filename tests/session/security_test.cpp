// The wire format's bounds, names from the network, and links that lie,
// babble or send too much.
#include "SessionFixture.h"
#include "TDXPlayFrameReader.h"
#include "TDXPlayWire.h"

using namespace TDXPlayProtocol;

namespace {

// The body of an encoded frame: without its length and type.
QByteArray BodyOf(const QByteArray& frame)
{
    return frame.mid(5);
}

TDXPlayWelcome SampleWelcome()
{
    TDXPlayWelcome w{0x9abcdef0u, 3, 0x80000001u, {}};
    w.Members.append({0x80000001u, 0, QStringLiteral("Host"), {}, 0, {}});
    w.Members.append({7, 1, QStringLiteral("Jānis"), QStringLiteral("127.0.0.1"), 40000,
                      QByteArray(TokenSize, 'k')});
    return w;
}

} // namespace

TEST(SessionWire, WelcomeReadsBackAsWritten)
{
    const auto read = TDXPlayWire::ReadWelcome(BodyOf(TDXPlayWire::Welcome(SampleWelcome())));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->YourId, 0x9abcdef0u);
    EXPECT_EQ(read->YourSeq, 3u);
    EXPECT_EQ(read->HostId, 0x80000001u);
    ASSERT_EQ(read->Members.size(), 2);
    EXPECT_EQ(read->Members[1].Name, QStringLiteral("Jānis"));
    EXPECT_EQ(read->Members[1].Address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(read->Members[1].Port, 40000);
    EXPECT_EQ(read->Members[1].Token, QByteArray(TokenSize, 'k'));
    EXPECT_TRUE(read->Members[0].Token.isEmpty());
}

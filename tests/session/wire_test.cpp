// The wire format read back: frame bodies as written, cut or with bytes to
// spare, ids that are no player, and names cut to their bound.
#include "TDXPlayProtocol.h"
#include "TDXPlayWire.h"

#include <gtest/gtest.h>

using namespace TDXPlayProtocol;

namespace {

// The body of an encoded frame: without its length and type.
QByteArray BodyOf(const QByteArray& frame)
{
    // A frame of five bytes or fewer gives an empty body here, not an error.
    return frame.mid(5);
}

// Builds one valid welcome with two unlike members. It returns a fresh copy, so a test can spoil a
// field without touching the others.
TDXPlayWelcome SampleWelcome()
{
    // The values are wide on purpose: 0x123456789a kept in 32 bits would come back as 0x3456789a,
    // and two of the ids have their top bit set.
    TDXPlayWelcome w{0x9abcdef0u, 3, 0x80000001u, 0x123456789aull, {}};
    // The host's entry has no address, port 0 and no token, so empty fields must survive the trip
    // too.
    w.Members.append({0x80000001u, 0, QStringLiteral("Host"), {}, 0, {}});
    // The name has five letters but six bytes in UTF-8, so a length counted in characters would
    // cut it short.
    w.Members.append({7, 1, QStringLiteral("Jānis"), QStringLiteral("127.0.0.1"), 40000,
                      QByteArray(TokenSize, 'k')});
    return w;
}

} // namespace

TEST(SessionWire, WelcomeReadsBackAsWritten)
{
    const auto read = TDXPlayWire::ReadWelcome(BodyOf(TDXPlayWire::Welcome(SampleWelcome())));
    // This must stop the test on failure, since the lines below read through the optional. The
    // size check further down does the same for the index.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->YourId, 0x9abcdef0u);
    EXPECT_EQ(read->YourSeq, 3u);
    EXPECT_EQ(read->HostId, 0x80000001u);
    EXPECT_EQ(read->Ordered, 0x123456789aull);
    ASSERT_EQ(read->Members.size(), 2);
    EXPECT_EQ(read->Members[1].Name, QStringLiteral("Jānis"));
    EXPECT_EQ(read->Members[1].Address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(read->Members[1].Port, 40000);
    EXPECT_EQ(read->Members[1].Token, QByteArray(TokenSize, 'k'));
    EXPECT_TRUE(read->Members[0].Token.isEmpty());
}

// Takes four kinds of body and tries every shorter length, from no bytes up to one byte short, so
// the cut falls inside each field and between fields. The count n is printed to show which cut was
// wrongly accepted.
TEST(SessionWire, CutBodiesAndBodiesWithTrailingBytesAreRefused)
{
    const QByteArray welcome = BodyOf(TDXPlayWire::Welcome(SampleWelcome()));
    const QByteArray hello = BodyOf(TDXPlayWire::Hello({Version, {}, "pelmio", "Anna", 4000}));
    const QByteArray joined = BodyOf(TDXPlayWire::Joined(SampleWelcome().Members[1]));
    const QByteArray peer = BodyOf(TDXPlayWire::PeerHello({5, 6, QByteArray(TokenSize, 't')}));
    for (int n = 0; n < welcome.size(); ++n)
        EXPECT_FALSE(TDXPlayWire::ReadWelcome(welcome.left(n))) << n;
    for (int n = 0; n < hello.size(); ++n)
        EXPECT_FALSE(TDXPlayWire::ReadHello(hello.left(n))) << n;
    for (int n = 0; n < joined.size(); ++n)
        EXPECT_FALSE(TDXPlayWire::ReadJoined(joined.left(n))) << n;
    for (int n = 0; n < peer.size(); ++n)
        EXPECT_FALSE(TDXPlayWire::ReadPeerHello(peer.left(n))) << n;
    // The body before the extra byte is complete, so a reader that stops once it has its fields
    // would accept this.
    EXPECT_FALSE(TDXPlayWire::ReadWelcome(welcome + 'x'));
    EXPECT_FALSE(TDXPlayWire::ReadHello(hello + 'x'));
    // The whole bodies must read, or the refusals above would prove nothing about the cuts.
    EXPECT_TRUE(TDXPlayWire::ReadHello(hello));
    EXPECT_TRUE(TDXPlayWire::ReadJoined(joined));
    EXPECT_TRUE(TDXPlayWire::ReadPeerHello(peer));
}

// The rule is checked in three places: an id on its own, a peer's greeting and a member inside a
// welcome.
TEST(SessionWire, IdZeroIsNeverAPlayer)
{
    EXPECT_FALSE(TDXPlayWire::ReadId(BodyOf(TDXPlayWire::IdFrame(Frame::Lost, 0))));
    EXPECT_FALSE(TDXPlayWire::ReadPeerHello(
        BodyOf(TDXPlayWire::PeerHello({0, 6, QByteArray(TokenSize, 't')}))));
    TDXPlayWelcome w = SampleWelcome();
    // The rest of this member stays valid, so only the id can be the reason for the refusal.
    w.Members[1].Id = 0;
    EXPECT_FALSE(TDXPlayWire::ReadWelcome(BodyOf(TDXPlayWire::Welcome(w))));
}

TEST(SessionWire, AnEntryOfTheOrderReadsBackAsWritten)
{
    // The number needs more than 32 bits, and the stable number 7 lies below it, as the reader
    // demands. The block holds zero bytes: treated as a C string it would shrink from eight bytes
    // to one.
    const TDXPlayOrdered entry{0x1122334455ull, 7,  TDXPlayOrdered::Kind::Message,
                               0x80000001u,     42, QByteArray::fromHex("0300000009000000")};
    const auto read = TDXPlayWire::ReadOrdered(BodyOf(TDXPlayWire::Ordered(entry)));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->Number, entry.Number);
    EXPECT_EQ(read->Stable, entry.Stable);
    EXPECT_EQ(read->What, entry.What);
    EXPECT_EQ(read->Sender, entry.Sender);
    EXPECT_EQ(read->Seq, entry.Seq);
    EXPECT_EQ(read->Data, entry.Data);
    // The same block must also pass on its own as a submit, which carries only a count and the
    // block.
    const auto submit = TDXPlayWire::ReadSubmit(BodyOf(TDXPlayWire::Submit({9, entry.Data})));
    ASSERT_TRUE(submit.has_value());
    EXPECT_EQ(submit->Seq, 9u);
    EXPECT_EQ(submit->Block, entry.Data);
}

// Entries that no host sends: a reader that took them would apply what
// cannot be applied, or wait for numbers that never come.
TEST(SessionWire, EntriesAndSubmitsThatCannotBeSoAreRefused)
{
    using K = TDXPlayOrdered::Kind;
    // Eight bytes make an acceptable block, as the test above shows, so the rows using it fail for
    // some other reason.
    const QByteArray block(8, 'b');
    struct Case
    {
        // Names the broken rule; it is printed if the reader accepts the entry.
        const char* what;
        TDXPlayOrdered entry;
    };
    // The message rows start from number 4, stable 1, sender 5, count 1 and the good block, then
    // spoil a part. The first row trips two rules, as stable 0 is not below number 0 either. A
    // leaving needs count 0 and no block, so its two rows spoil one of these each. The encoder
    // writes such entries without complaint; refusing them is the reader's work.
    for (const Case& c : {
             Case{"number 0", {0, 0, K::Message, 5, 1, block}},
             Case{"stable not below the number", {4, 4, K::Message, 5, 1, block}},
             Case{"sender 0", {4, 1, K::Message, 0, 1, block}},
             Case{"a block numbered 0", {4, 1, K::Message, 5, 0, block}},
             Case{"a block of three bytes", {4, 1, K::Message, 5, 1, QByteArray(3, 'b')}},
             Case{"a block over the bound",
                  {4, 1, K::Message, 5, 1, QByteArray(MaxBlock + 1, 'b')}},
             Case{"a leaving with a block", {4, 1, K::Left, 5, 0, block}},
             Case{"a leaving with a count", {4, 1, K::Left, 5, 3, {}}},
             Case{"an unknown kind", {4, 1, K(9), 5, 1, block}},
         })
        EXPECT_FALSE(TDXPlayWire::ReadOrdered(BodyOf(TDXPlayWire::Ordered(c.entry)))) << c.what;
    // A leaving with neither count nor block is accepted, so the two refused ones above failed for
    // what they carried.
    EXPECT_TRUE(TDXPlayWire::ReadOrdered(BodyOf(TDXPlayWire::Ordered({4, 1, K::Left, 5, 0, {}}))));
    // A submit follows the same rules as a message entry: no count of 0 and no block of three
    // bytes.
    EXPECT_FALSE(TDXPlayWire::ReadSubmit(BodyOf(TDXPlayWire::Submit({0, block}))));
    EXPECT_FALSE(TDXPlayWire::ReadSubmit(BodyOf(TDXPlayWire::Submit({1, QByteArray(3, 'b')}))));
    EXPECT_FALSE(TDXPlayWire::ReadNumber(BodyOf(TDXPlayWire::Number(Frame::Ack, 5)).left(7)));
}

// 64 bytes fit the bound, but as replacement characters they would not.
TEST(SessionWire, AnAddressThatIsNotUtf8IsRefused)
{
    TDXPlayWelcome w = SampleWelcome();
    const QByteArray good = BodyOf(TDXPlayWire::Welcome(w));
    QByteArray bad = good;
    const QByteArray address = w.Members[1].Address.toUtf8();
    // The address is looked up by its bytes in the encoded body and one byte is overwritten in
    // place. The body keeps its size, so the refusal cannot come from a wrong length.
    const qsizetype at = bad.indexOf(address);
    // A failed search gives -1, which must not be used as an index below.
    ASSERT_GT(at, 0);
    // The byte 0xff occurs nowhere in valid UTF-8.
    bad[at] = char(0xff);
    ASSERT_TRUE(TDXPlayWire::ReadWelcome(good));
    EXPECT_FALSE(TDXPlayWire::ReadWelcome(bad));

    QByteArray joined = BodyOf(TDXPlayWire::Joined(w.Members[1]));
    // 0xc3 calls for a continuation byte, but the "2" of "127" follows it.
    joined[joined.indexOf(address)] = char(0xc3); // the start of a character, cut
    EXPECT_FALSE(TDXPlayWire::ReadJoined(joined));
}

// One row of the name table; codePoints is the length expected after the cut, not that of the
// input.
struct NameCase
{
    QString in;
    int codePoints;
};

// GoogleTest finds this by its name and uses it to print the parameter, here just by its length.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.in.size() << " UTF-16 units";
}

class SessionNames : public ::testing::TestWithParam<NameCase>
{
};

// Checks that the result is a prefix of the input, has the expected number of characters and does
// not end inside a surrogate pair.
TEST_P(SessionNames, AreCutToFiftyCharactersNeverHalfOfOne)
{
    const QString cut = CutName(GetParam().in);
    // UCS-4 has one element per character, while size() on the QString would count a surrogate
    // pair as two.
    EXPECT_EQ(cut.toUcs4().size(), GetParam().codePoints);
    EXPECT_TRUE(GetParam().in.startsWith(cut));
    // back() may not be called on an empty string, hence the check before it.
    EXPECT_FALSE(!cut.isEmpty() && cut.back().isHighSurrogate());
}

// The fifth row has 31 characters of one unit, then 30 of two. A cut at 50 units would leave 19
// units for the pairs, nine and a half of them; the right cut keeps 19 whole pairs, 69 units in
// all. The last row shrinks from 120 units to 100.
INSTANTIATE_TEST_SUITE_P(
    Table, SessionNames,
    ::testing::Values(NameCase{QString(), 0}, NameCase{QStringLiteral("Anna"), 4},
                      NameCase{QString(50, 'a'), 50}, NameCase{QString(51, 'a'), 50},
                      // Characters outside the basic plane take two UTF-16 units.
                      NameCase{QString(QStringLiteral("a") + QString(30, 'b')) +
                                   QString::fromUtf8("\U0001F600").repeated(30),
                               50},
                      NameCase{QString::fromUtf8("\U0001F600").repeated(60), 50}));

// Covers the frames the link uses for itself: each is read back, then some are spoiled, and at the
// end their range of type numbers is checked.
TEST(SessionWire, TheLinksOwnFramesReadBackAsWrittenAndRefuseWhatCannotBe)
{
    const QByteArray key(TokenSize, 'k');
    // 1 << 40 does not fit in 32 bits, so a narrower field would return 0.
    const auto resume = TDXPlayWire::ReadResume(BodyOf(TDXPlayWire::Resume({key, 7, 1ull << 40})));
    ASSERT_TRUE(resume.has_value());
    EXPECT_EQ(resume->Key, key);
    EXPECT_EQ(resume->Try, 7u);
    EXPECT_EQ(resume->Taken, 1ull << 40);
    const auto ack = TDXPlayWire::ReadLinkAck(BodyOf(TDXPlayWire::LinkAck({12, true})));
    ASSERT_TRUE(ack.has_value());
    EXPECT_EQ(ack->Taken, 12u);
    EXPECT_TRUE(ack->Stalled);
    EXPECT_EQ(TDXPlayWire::ReadToken(BodyOf(TDXPlayWire::LinkOpen(key))), key);
    const auto resumed = TDXPlayWire::ReadResumed(BodyOf(TDXPlayWire::Resumed({9, 1ull << 33})));
    ASSERT_TRUE(resumed.has_value());
    EXPECT_EQ(resumed->Taken, 9u);
    EXPECT_EQ(resumed->From, 1ull << 33);

    // Try 0 is none: a fresh connection's try always rises past the last.
    EXPECT_FALSE(TDXPlayWire::ReadResume(BodyOf(TDXPlayWire::Resume({key, 0, 5}))));
    const QByteArray full = BodyOf(TDXPlayWire::Resume({key, 1, 5}));
    for (int n = 0; n < full.size(); ++n)
        EXPECT_FALSE(TDXPlayWire::ReadResume(full.left(n))) << n;
    EXPECT_FALSE(TDXPlayWire::ReadResume(full + 'x'));
    // The byte at index 8 is the stalled flag. The reader takes it only as 0 or 1, so a 2 is
    // refused rather than read as true.
    QByteArray flag = BodyOf(TDXPlayWire::LinkAck({12, false}));
    flag[8] = 2;
    EXPECT_FALSE(TDXPlayWire::ReadLinkAck(flag));
    // The link's own types form one unbroken run from LinkOpen to Resumed, both included. A type
    // moved into or out of that run changes what LinkOwn answers.
    for (quint8 type = 0; type < 32; ++type)
        EXPECT_EQ(LinkOwn(type), type >= quint8(Frame::LinkOpen) && type <= quint8(Frame::Resumed))
            << int(type);
}

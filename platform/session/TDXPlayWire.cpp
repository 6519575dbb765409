/*
 * Turns the session's structures into whole frames, and frame bodies back into structures. A frame
 * is a four-byte big-endian length, a type byte and a body. A receiver calls CutFrame on its
 * buffered bytes, picks the Read function that fits Type and hands it Body. Nothing in a body
 * names its fields, so a writer and its reader must keep the same order and widths. Fields read
 * from a body mean nothing until the reader's Ok() has passed.
 */
#include "TDXPlayWire.h"

#include "TDXPlayFrameReader.h"
#include "TDXPlayFrameWriter.h"

#include <QtEndian>

using namespace TDXPlayProtocol;

namespace {

constexpr int MaxAddress = 64;

void WriteEntry(TDXPlayFrameWriter& w, const TDXPlayEntry& e)
{
    w.U32(e.Id).U32(e.Seq).Text(e.Name).Text(e.Address).U16(e.Port);
    // The size byte goes first because the token may be absent; ReadEntry needs it to find where
    // the next entry of a welcome starts.
    w.U8(quint8(e.Token.size())).Raw(e.Token);
}

TDXPlayEntry ReadEntry(TDXPlayFrameReader& r)
{
    TDXPlayEntry e;
    e.Id = r.U32();
    e.Seq = r.U32();
    e.Name = CutName(r.Text(MaxWireText));
    // Passed on by a new host as it came: one that would not write back
    // within its bound would make the host's welcome one that joiners refuse.
    e.Address = r.StrictText(MaxAddress);
    e.Port = r.U16();
    // Any size but 0 and TokenSize becomes a request for -1 bytes, which no body can meet, so that
    // the caller's Ok() refuses the whole body.
    const int tokenSize = r.U8();
    // The host's own entry carries no token: its link is the join link.
    e.Token = tokenSize == 0 || tokenSize == TokenSize ? r.Raw(tokenSize) : r.Raw(-1);
    return e;
}

// Ids are never 0: 0 addresses everyone.
bool Valid(const TDXPlayEntry& e)
{
    return e.Id != 0;
}

} // namespace

// Looks at one frame and consumes nothing: after Whole the caller moves on by 4 + Length. A length
// of 5 means a type byte and 4 body bytes, so the next frame starts at at + 9.
TDXPlayFrameCut TDXPlayWire::CutFrame(const QByteArray& bytes, qsizetype at)
{
    TDXPlayFrameCut cut;
    if (bytes.size() - at < 4)
        return cut;
    cut.Length = qFromBigEndian<quint32>(bytes.constData() + at);
    // Tested before waiting for the body, so a bad length is reported at once and not after bytes
    // that may never come. It also keeps Length - 1 below from wrapping at 0.
    if (cut.Length == 0 || cut.Length > quint32(MaxFrame)) {
        cut.What = TDXPlayFrameCut::State::Bad;
        return cut;
    }
    if (bytes.size() - at < 4 + qsizetype(cut.Length))
        return cut;
    cut.What = TDXPlayFrameCut::State::Whole;
    cut.Type = quint8(bytes[at + 4]);
    // A copy, so Body stays valid when the caller drops the bytes from its buffer. A length of 1
    // gives an empty body.
    cut.Body = bytes.mid(at + 5, cut.Length - 1);
    return cut;
}

QByteArray TDXPlayWire::Hello(const TDXPlayHello& h)
{
    TDXPlayFrameWriter w(Frame::Hello);
    w.U32(Magic).U16(h.Version).Raw(h.Application.toRfc4122());
    return w.Text(h.Session).Text(h.Player).U16(h.MeshPort).Finish();
}

std::optional<TDXPlayHello> TDXPlayWire::ReadHello(const QByteArray& body)
{
    TDXPlayFrameReader r(body);
    const quint32 magic = r.U32();
    TDXPlayHello h;
    h.Version = r.U16();
    h.Application = QUuid::fromRfc4122(r.Raw(16));
    h.Session = r.Text(MaxWireText);
    h.Player = r.Text(MaxWireText);
    h.MeshPort = r.U16();
    // Another version still decodes and is left to the caller to judge through h.Version; only the
    // magic number is settled here.
    if (!r.Ok() || magic != Magic)
        return std::nullopt;
    return h;
}

QByteArray TDXPlayWire::Welcome(const TDXPlayWelcome& welcome)
{
    TDXPlayFrameWriter w(Frame::Welcome);
    w.U32(welcome.YourId).U32(welcome.YourSeq).U32(welcome.HostId).U64(welcome.Ordered);
    w.U16(quint16(welcome.Members.size()));
    for (const TDXPlayEntry& e : welcome.Members)
        WriteEntry(w, e);
    return w.Finish();
}

std::optional<TDXPlayWelcome> TDXPlayWire::ReadWelcome(const QByteArray& body)
{
    TDXPlayFrameReader r(body);
    TDXPlayWelcome welcome;
    welcome.YourId = r.U32();
    welcome.YourSeq = r.U32();
    welcome.HostId = r.U32();
    welcome.Ordered = r.U64();
    // Bounded before the loop, so a false count cannot make the list grow past MaxMembers.
    const int count = r.U16();
    if (count > MaxMembers)
        return std::nullopt;
    // Good() ends the loop at the first entry that fails to read. Ok() would not do here, as it
    // also wants the body used up, and between entries there are bytes left.
    for (int i = 0; i < count && r.Good(); ++i)
        welcome.Members.append(ReadEntry(r));
    if (!r.Ok() || welcome.YourId == 0 || welcome.HostId == 0)
        return std::nullopt;
    for (const TDXPlayEntry& e : welcome.Members)
        if (!Valid(e))
            return std::nullopt;
    return welcome;
}

QByteArray TDXPlayWire::Joined(const TDXPlayEntry& entry)
{
    TDXPlayFrameWriter w(Frame::Joined);
    WriteEntry(w, entry);
    return w.Finish();
}

std::optional<TDXPlayEntry> TDXPlayWire::ReadJoined(const QByteArray& body)
{
    TDXPlayFrameReader r(body);
    TDXPlayEntry e = ReadEntry(r);
    // Stricter than ReadWelcome, which lets an entry without a token through for the host's own: a
    // joined player's entry must carry one.
    if (!r.Ok() || !Valid(e) || e.Token.size() != TokenSize)
        return std::nullopt;
    return e;
}

QByteArray TDXPlayWire::PeerHello(const TDXPlayPeerHello& h)
{
    TDXPlayFrameWriter w(Frame::PeerHello);
    return w.U32(Magic).U16(Version).U32(h.FromId).U32(h.ToId).Raw(h.Token).Finish();
}

std::optional<TDXPlayPeerHello> TDXPlayWire::ReadPeerHello(const QByteArray& body)
{
    TDXPlayFrameReader r(body);
    const quint32 magic = r.U32();
    const quint16 version = r.U16();
    TDXPlayPeerHello h;
    h.FromId = r.U32();
    h.ToId = r.U32();
    h.Token = r.Raw(TokenSize);
    // Unlike ReadHello, a foreign version gives nothing, since the result has no field to report
    // it in.
    if (!r.Ok() || magic != Magic || version != Version || h.FromId == 0)
        return std::nullopt;
    return h;
}

QByteArray TDXPlayWire::PeerWelcome(const QByteArray& token)
{
    return TDXPlayFrameWriter(Frame::PeerWelcome).Raw(token).Finish();
}

// Fits a body that is one bare token and nothing else, as PeerWelcome writes it; a token of
// another size is refused.
std::optional<QByteArray> TDXPlayWire::ReadToken(const QByteArray& body)
{
    TDXPlayFrameReader r(body);
    QByteArray token = r.Raw(TokenSize);
    if (!r.Ok())
        return std::nullopt;
    return token;
}

QByteArray TDXPlayWire::IdFrame(Frame type, quint32 id)
{
    return TDXPlayFrameWriter(type).U32(id).Finish();
}

std::optional<quint32> TDXPlayWire::ReadId(const QByteArray& body)
{
    TDXPlayFrameReader r(body);
    const quint32 id = r.U32();
    if (!r.Ok() || id == 0)
        return std::nullopt;
    return id;
}

QByteArray TDXPlayWire::Refuse(Refusal reason)
{
    return TDXPlayFrameWriter(Frame::Refuse).U8(quint8(reason)).Finish();
}

std::optional<Refusal> TDXPlayWire::ReadRefusal(const QByteArray& body)
{
    TDXPlayFrameReader r(body);
    const quint8 reason = r.U8();
    // Checked before the cast, so callers only see named reasons. A new Refusal value must be
    // added here too, or its frames decode to nothing.
    if (!r.Ok() || (reason != quint8(Refusal::NotFound) && reason != quint8(Refusal::CannotOpen)))
        return std::nullopt;
    return Refusal(reason);
}

QByteArray TDXPlayWire::Bare(Frame type)
{
    return TDXPlayFrameWriter(type).Finish();
}

QByteArray TDXPlayWire::Submit(const TDXPlaySubmit& submit)
{
    return TDXPlayFrameWriter(Frame::Submit).U64(submit.Seq).Raw(submit.Block).Finish();
}

std::optional<TDXPlaySubmit> TDXPlayWire::ReadSubmit(const QByteArray& body)
{
    TDXPlayFrameReader r(body);
    TDXPlaySubmit submit;
    submit.Seq = r.U64();
    // The block has no size of its own and so must stay the last field: a 12-byte body is 8 bytes
    // of Seq and a block of 4, the smallest accepted.
    submit.Block = r.Rest();
    // The smallest block the component sends is one 32-bit word.
    if (!r.Ok() || submit.Seq == 0 || submit.Block.size() < 4 || submit.Block.size() > MaxBlock)
        return std::nullopt;
    return submit;
}

QByteArray TDXPlayWire::Ordered(const TDXPlayOrdered& e)
{
    TDXPlayFrameWriter w(Frame::Ordered);
    w.U64(e.Number).U64(e.Stable).U8(quint8(e.What)).U32(e.Sender).U64(e.Seq);
    return w.Raw(e.Data).Finish();
}

std::optional<TDXPlayOrdered> TDXPlayWire::ReadOrdered(const QByteArray& body)
{
    TDXPlayFrameReader r(body);
    TDXPlayOrdered e;
    e.Number = r.U64();
    e.Stable = r.U64();
    const quint8 kind = r.U8();
    e.Sender = r.U32();
    e.Seq = r.U64();
    e.Data = r.Rest();
    // Kind has a fixed underlying type, so casting any byte is defined; an unknown one, say 3,
    // matches neither form below and is refused.
    e.What = TDXPlayOrdered::Kind(kind);
    const bool message = e.What == TDXPlayOrdered::Kind::Message && e.Seq != 0 &&
                         e.Data.size() >= 4 && e.Data.size() <= MaxBlock;
    const bool left = e.What == TDXPlayOrdered::Kind::Left && e.Seq == 0 && e.Data.isEmpty();
    // Stable must lie below the entry's own number: entry 1 can only come with Stable 0.
    if (!r.Ok() || e.Number == 0 || e.Stable >= e.Number || e.Sender == 0 || !(message || left))
        return std::nullopt;
    return e;
}

QByteArray TDXPlayWire::Number(Frame type, quint64 number)
{
    return TDXPlayFrameWriter(type).U64(number).Finish();
}

// Lets 0 through, unlike ReadId: entries count from 1, so 0 can stand for none so far.
std::optional<quint64> TDXPlayWire::ReadNumber(const QByteArray& body)
{
    TDXPlayFrameReader r(body);
    const quint64 number = r.U64();
    if (!r.Ok())
        return std::nullopt;
    return number;
}

QByteArray TDXPlayWire::LinkOpen(const QByteArray& key)
{
    return TDXPlayFrameWriter(Frame::LinkOpen).Raw(key).Finish();
}

QByteArray TDXPlayWire::LinkAck(const TDXPlayLinkAck& ack)
{
    return TDXPlayFrameWriter(Frame::LinkAck).U64(ack.Taken).U8(ack.Stalled ? 1 : 0).Finish();
}

std::optional<TDXPlayLinkAck> TDXPlayWire::ReadLinkAck(const QByteArray& body)
{
    TDXPlayFrameReader r(body);
    TDXPlayLinkAck ack;
    ack.Taken = r.U64();
    const quint8 stalled = r.U8();
    if (!r.Ok() || stalled > 1)
        return std::nullopt;
    ack.Stalled = stalled == 1;
    return ack;
}

QByteArray TDXPlayWire::Resume(const TDXPlayResume& resume)
{
    return TDXPlayFrameWriter(Frame::Resume)
        .Raw(resume.Key)
        .U32(resume.Try)
        .U64(resume.Taken)
        .Finish();
}

std::optional<TDXPlayResume> TDXPlayWire::ReadResume(const QByteArray& body)
{
    TDXPlayFrameReader r(body);
    TDXPlayResume resume;
    resume.Key = r.Raw(TokenSize);
    resume.Try = r.U32();
    resume.Taken = r.U64();
    // Try counts from 1, while Taken may be 0 on a link that has taken no frame yet.
    if (!r.Ok() || resume.Try == 0)
        return std::nullopt;
    return resume;
}

QByteArray TDXPlayWire::Resumed(const TDXPlayResumed& resumed)
{
    return TDXPlayFrameWriter(Frame::Resumed).U64(resumed.Taken).U64(resumed.From).Finish();
}

std::optional<TDXPlayResumed> TDXPlayWire::ReadResumed(const QByteArray& body)
{
    TDXPlayFrameReader r(body);
    TDXPlayResumed resumed;
    resumed.Taken = r.U64();
    resumed.From = r.U64();
    // Taken and From count frames of opposite directions, so neither bounds the other and both may
    // be 0.
    if (!r.Ok())
        return std::nullopt;
    return resumed;
}

#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QtGlobal>

// Constants of the session protocol (docs/session-protocol.md), the one rule
// every name read from the network goes through, and the rules for the
// addresses players are told of each other.
namespace TDXPlayProtocol {

constexpr quint16 DefaultPort = 47624;
constexpr quint32 Magic = 0x504C4D4F; // "PLMO"
constexpr quint16 Version = 3;

// A frame is a 4-byte big-endian length, then that many bytes: a type byte
// and the body. Anything longer is a breach, so a peer cannot make us buffer
// without bound.
constexpr int MaxFrame = 65536;
// An Ordered frame's fields before the block: number, stable number, kind,
// sender and the sender's own count.
constexpr int OrderedHeader = 8 + 8 + 1 + 4 + 8;
constexpr int MaxBlock = MaxFrame - 1 - OrderedHeader;
// Bytes a link may hold unread while it waits to be let in.
constexpr int MaxHeldInput = 1 << 20;
// Links that have not said their first frame yet, and links with a first
// frame that wait for the host's word: beyond these, new ones are turned
// away, so that strangers cannot make us keep sockets and buffers without
// bound (at most MaxHeldLinks * MaxHeldInput bytes wait unread).
constexpr int MaxUnproven = 64;
// Of those, the ones from one address: so that no one machine, holding its
// slots or coming back to them, keeps every other one out.
constexpr int MaxUnprovenPerAddress = 8;
constexpr int MaxHeldLinks = 16;

// Bytes a link may have waiting to be sent: a peer that takes no more than
// this behind is not reading, and is cut off.
constexpr qint64 MaxUnsent = 8 << 20;
// Game blocks and their bytes one member may have the host order in one
// tick; beyond them its link is paused until the next tick.
constexpr int MaxBlocksPerTick = 250;
constexpr int MaxBlockBytesPerTick = 256 << 10;
// Bytes of game blocks the game may have waiting for it: beyond them the
// session reads from no link until it has caught up by half.
constexpr qint64 MaxQueuedForGame = 4 << 20;

constexpr int MaxWireText = 1024; // bytes of UTF-8 in one text field
constexpr int MaxName = 50;       // characters kept of a name from the network
constexpr int MaxMembers = 1000;
constexpr int TokenSize = 16;

// Keep-alive: every link says something at least every PingMs; one that
// stays silent for SilenceMs is dead.
constexpr int TickMs = 250;
constexpr int PingMs = 500;
constexpr int SilenceMs = 4000;
// A player whose thread stood still this long may have been dropped by the
// others already: its last frame can have left a ping interval and a tick
// before it stopped, and they count their silence from that frame.
constexpr int StoodStillMs = SilenceMs - PingMs - TickMs;
// A link that dialled and has heard nothing for this long, or is told so by
// the other end, tries a fresh connection that takes up where the old one
// stands (TCP backs off so far after a few losses that a link could fall
// silent for the keep-alive time on a network that works again); at most
// this many such tries are under way at a time.
constexpr int StallMs = 1000;
constexpr int MaxResumeTries = 3;
// A new connection must have sent its whole first frame this soon after it
// was taken, however it trickles its bytes.
constexpr int FirstFrameMs = 3000;
// A join gives up when no welcome came within this time.
constexpr int JoinWaitMs = 3000;
// A new player has this long to link up with every member.
constexpr int LinkWaitMs = 5000;
// The host trusts its own link to a reported player when it heard from it
// this recently.
constexpr int HeardRecentlyMs = 1000;
// A new host waits this long for every member to hand over what it holds
// of the session's order; a member that has not by then is dropped.
constexpr int RecoverWaitMs = SilenceMs;
// Entries of the order a member may hand a new host, and Submits a host
// queues while it recovers: beyond these a peer is breaking the protocol.
constexpr int MaxKept = 1 << 16;

enum class Frame : quint8
{
    Hello = 1,   // joiner -> host: asks to join
    Welcome,     // host -> joiner: id, host, members
    Refuse,      // host -> joiner: no entry
    PeerHello,   // new player -> member: opens a mesh link
    PeerWelcome, // member -> new player: link accepted
    Joined,      // host -> members: a new player
    Takeover,    // next host -> members: the host is gone, I take over
    Lost,        // member -> host: my link to this player died
    Dropped,     // host -> member: you are out
    Leave,       // anyone: I am leaving
    Ping,        // anyone: still here
    Submit,      // member -> host: a game block to put in order
    Ordered,     // host -> members: the next entry of the session's order;
                 // member -> new host: an entry it holds
    Recovered,   // member -> new host: all it held is sent; its last entry
    Ack,         // member -> host: the last entry it has
    // The link's own frames, not counted among its frames:
    LinkOpen, // dialling end, first: the key that resumes this link
    LinkAck,  // either end: frames taken so far; whether it hears nothing
    Resume,   // dialling end, first on a fresh connection: key, try, frames taken
    Resumed,  // answering end: frames taken; the fresh connection is the link now
};

// Whether a frame is the link's own, kept apart from the frames it carries.
constexpr bool LinkOwn(quint8 type)
{
    return type >= quint8(Frame::LinkOpen) && type <= quint8(Frame::Resumed);
}

enum class Refusal : quint8
{
    NotFound = 1,
    CannotOpen = 2,
};

// A dual-stack socket shows IPv4 ends as IPv4-mapped IPv6 addresses
// (::ffff:a.b.c.d); other players reach such an end at the IPv4 address
// itself. Any other address comes back as it is.
QHostAddress WithoutIpv4Mapping(const QHostAddress& address);

// The mesh address a receiver is told for a player the host knows at
// `known`. A player that reached the host over loopback is on the host's
// machine; a receiver elsewhere reaches it at the host's own address as seen
// on the receiver's link (`receiver` and `hostSide` are that link's two ends).
QString AnnouncedAddress(const QString& known, const QHostAddress& receiver,
                         const QHostAddress& hostSide);

// A fresh random token, from the system's source.
QByteArray NewToken();
// Whether two tokens (or link keys) are the same; every byte is compared,
// so the time taken tells nothing of either.
bool SameToken(const QByteArray& a, const QByteArray& b);

// A name from the network: its first MaxName characters, never half a
// character.
QString CutName(const QString& name);

} // namespace TDXPlayProtocol

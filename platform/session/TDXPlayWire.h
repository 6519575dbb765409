#pragma once

#include "TDXPlayProtocol.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// The bodies of the frames that carry more than a bare type.
struct TDXPlayHello
{
    quint16 Version = TDXPlayProtocol::Version;
    QUuid Application;
    QString Session;
    QString Player;
    quint16 MeshPort = 0; // where the joiner takes mesh links
};

// A player as the host describes it to another: where to reach it and the
// token that this pair of players shares.
struct TDXPlayEntry
{
    quint32 Id = 0;
    quint32 Seq = 0; // join order
    QString Name;
    QString Address;
    quint16 Port = 0;
    QByteArray Token;
};

struct TDXPlayWelcome
{
    quint32 YourId = 0;
    quint32 YourSeq = 0;
    quint32 HostId = 0;
    quint64 Ordered = 0;         // the number of the last entry of the order so far
    QList<TDXPlayEntry> Members; // join order, the host among them
};

struct TDXPlayPeerHello
{
    quint32 FromId = 0;
    quint32 ToId = 0;
    QByteArray Token;
};

// One entry of the session's order: a game block, or a player gone.
struct TDXPlayOrdered
{
    enum class Kind : quint8
    {
        Message = 1, // Sender's block number Seq
        Left = 2,    // Sender is gone
    };
    quint64 Number = 0;
    quint64 Stable = 0; // every member holds the entries up to this one
    Kind What = Kind::Message;
    quint32 Sender = 0;
    quint64 Seq = 0;
    QByteArray Data;
};

struct TDXPlaySubmit
{
    quint64 Seq = 0; // the sender's own count, from 1
    QByteArray Block;
};

// What the dialling end of a link says first on a fresh connection.
struct TDXPlayResume
{
    QByteArray Key;
    quint32 Try = 0;   // rises with every fresh connection of the link
    quint64 Taken = 0; // frames taken from the other end so far
};

// The answering end's answer: what it has taken, and the frame after which
// it sends again (what the Resume said, or more if the other end had
// confirmed more since).
struct TDXPlayResumed
{
    quint64 Taken = 0;
    quint64 From = 0;
};

struct TDXPlayLinkAck
{
    quint64 Taken = 0;
    bool Stalled = false; // heard nothing for a while: dial afresh
};

// The frame at some point of the bytes read from a stream.
struct TDXPlayFrameCut
{
    enum class State
    {
        Whole,
        Partial, // more bytes must come first
        Bad,     // a length outside 1..MaxFrame
    };
    State What = State::Partial;
    quint32 Length = 0; // of its type byte and body: the frame takes 4 more
    quint8 Type = 0;
    QByteArray Body;
};

// Encodes whole frames and decodes frame bodies (type byte removed). A
// decoder returns nothing for a body that is short, long or out of bounds.
class TDXPlayWire
{
public:
    static TDXPlayFrameCut CutFrame(const QByteArray& bytes, qsizetype at);

    static QByteArray Hello(const TDXPlayHello& hello);
    static std::optional<TDXPlayHello> ReadHello(const QByteArray& body);

    static QByteArray Welcome(const TDXPlayWelcome& welcome);
    static std::optional<TDXPlayWelcome> ReadWelcome(const QByteArray& body);

    static QByteArray Joined(const TDXPlayEntry& entry);
    static std::optional<TDXPlayEntry> ReadJoined(const QByteArray& body);

    static QByteArray PeerHello(const TDXPlayPeerHello& hello);
    static std::optional<TDXPlayPeerHello> ReadPeerHello(const QByteArray& body);

    static QByteArray PeerWelcome(const QByteArray& token);
    static std::optional<QByteArray> ReadToken(const QByteArray& body);

    // Left and Lost name one player.
    static QByteArray IdFrame(TDXPlayProtocol::Frame type, quint32 id);
    static std::optional<quint32> ReadId(const QByteArray& body);

    static QByteArray Refuse(TDXPlayProtocol::Refusal reason);
    static std::optional<TDXPlayProtocol::Refusal> ReadRefusal(const QByteArray& body);

    static QByteArray Bare(TDXPlayProtocol::Frame type);

    static QByteArray Submit(const TDXPlaySubmit& submit);
    static std::optional<TDXPlaySubmit> ReadSubmit(const QByteArray& body);

    static QByteArray Ordered(const TDXPlayOrdered& entry);
    static std::optional<TDXPlayOrdered> ReadOrdered(const QByteArray& body);

    static QByteArray LinkOpen(const QByteArray& key);
    static QByteArray LinkAck(const TDXPlayLinkAck& ack);
    static std::optional<TDXPlayLinkAck> ReadLinkAck(const QByteArray& body);
    static QByteArray Resume(const TDXPlayResume& resume);
    static std::optional<TDXPlayResume> ReadResume(const QByteArray& body);
    static QByteArray Resumed(const TDXPlayResumed& resumed);
    static std::optional<TDXPlayResumed> ReadResumed(const QByteArray& body);

    // Recovered and Ack carry one entry number.
    static QByteArray Number(TDXPlayProtocol::Frame type, quint64 number);
    static std::optional<quint64> ReadNumber(const QByteArray& body);
};

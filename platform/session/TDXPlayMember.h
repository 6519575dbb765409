#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

class TDXPlayLink;

// A player as the session's thread keeps it: the local one, or one reached
// over a mesh link (or, for the host, over the link it joined by).
struct TDXPlayMember
{
    quint32 Id = 0;
    quint32 Seq = 0; // join order, given by the host
    QString Name;
    QString Address; // where it takes mesh links
    quint16 Port = 0;
    QByteArray Token; // shared by this pair of players only
    bool Local = false;

    TDXPlayLink* Link = nullptr;
    bool Linked = false;      // the other end proved it holds the token
    bool Leaving = false;     // said goodbye before its link closed
    bool Lost = false;        // reported to the host as unreachable
    bool Gone = false;        // left: its link ended not by silence, or a host took over
    bool Unlinked = false;    // it let go of us on the host's word: no leaving
    QList<QByteArray> Outbox; // frames waiting for the link
    QElapsedTimer Since;      // known since
    int BlocksThisTick = 0;   // game blocks it had the host order
    int BytesThisTick = 0;
};

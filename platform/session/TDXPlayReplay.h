#pragma once

#include <QByteArray>
#include <deque>

// The frames a link has sent and the other end has not confirmed yet, by
// their numbers on the link (from 1), so that a fresh connection can send
// again whatever the old one may have lost.
class TDXPlayReplay
{
public:
    void Add(const QByteArray& frame);
    // The other end has taken the first `taken` frames; false when that is
    // fewer than it confirmed before or more than were ever sent.
    bool Confirm(quint64 taken);
    // The frames after the first `taken`, once those are confirmed; false
    // as Confirm.
    bool After(quint64 taken, QByteArray& frames);

    quint64 Sent() const { return FConfirmed + FFrames.size(); }
    quint64 Confirmed() const { return FConfirmed; }
    qint64 Bytes() const { return FBytes; }

private:
    std::deque<QByteArray> FFrames;
    quint64 FConfirmed = 0;
    qint64 FBytes = 0;
};

/*
 * A queue whose front is frame FConfirmed + 1, so confirming pops from the front.
 */
#include "TDXPlayReplay.h"

void TDXPlayReplay::Add(const QByteArray& frame)
{
    FFrames.push_back(frame);
    FBytes += frame.size();
}

bool TDXPlayReplay::Confirm(quint64 taken)
{
    if (taken < FConfirmed || taken > Sent())
        return false;
    // With 3 confirmed and 5 sent, a `taken` of 4 drops one frame; 3 drops none and still
    // succeeds.
    for (; FConfirmed < taken; ++FConfirmed) {
        FBytes -= FFrames.front().size();
        FFrames.pop_front();
    }
    return true;
}

bool TDXPlayReplay::After(quint64 taken, QByteArray& frames)
{
    if (!Confirm(taken))
        return false;
    frames.clear();
    frames.reserve(FBytes);
    for (const QByteArray& frame : FFrames)
        frames.append(frame);
    return true;
}

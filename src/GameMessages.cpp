/*
 * Lays game messages out as 32-bit little-endian words, the type in word 0 and the content after
 * it, the same on any machine.
 */
#include "GameMessages.h"

#include <QtEndian>

namespace {

void PutWord(QByteArray& data, int wordIndex, qint32 value)
{
    qToLittleEndian<qint32>(value, data.data() + 4 * wordIndex);
}

} // namespace

QByteArray TGameMessage::ToBytes() const
{
    QByteArray data(Size, '\0');
    PutWord(data, 0, MsgType);
    PutWord(data, 1, MsgValue);
    return data;
}

QByteArray TDealMessage::ToBytes() const
{
    QByteArray data(Size, '\0');
    PutWord(data, 0, MsgType);
    for (int k = 0; k < CardCount; ++k)
        PutWord(data, k + 1, CardValues[size_t(k)]);
    return data;
}

// The length is not checked here: data must hold 4 * wordIndex + 4 bytes, so word 1 needs 8.
qint32 MessageWord(const QByteArray& data, int wordIndex)
{
    return qFromLittleEndian<qint32>(data.constData() + 4 * wordIndex);
}

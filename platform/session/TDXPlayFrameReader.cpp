/*
 * Walks a cursor, FAt, over one frame body. The reads go through Take, which checks the bounds and
 * moves the cursor; once FOk is false it refuses, so later reads fail too.
 */
#include "TDXPlayFrameReader.h"

#include <QStringDecoder>
#include <QtEndian>

TDXPlayFrameReader::TDXPlayFrameReader(const QByteArray& body) : FBody(body) {}

bool TDXPlayFrameReader::Take(int size)
{
    if (!FOk || size < 0 || FBody.size() - FAt < size) {
        FOk = false;
        return false;
    }
    FAt += size;
    return true;
}

quint8 TDXPlayFrameReader::U8()
{
    // Take has already moved the cursor past the field, hence the step back by its size.
    return Take(1) ? quint8(FBody[FAt - 1]) : 0;
}

quint16 TDXPlayFrameReader::U16()
{
    return Take(2) ? qFromBigEndian<quint16>(FBody.constData() + FAt - 2) : 0;
}

quint32 TDXPlayFrameReader::U32()
{
    return Take(4) ? qFromBigEndian<quint32>(FBody.constData() + FAt - 4) : 0;
}

quint64 TDXPlayFrameReader::U64()
{
    return Take(8) ? qFromBigEndian<quint64>(FBody.constData() + FAt - 8) : 0;
}

QByteArray TDXPlayFrameReader::Raw(int size)
{
    return Take(size) ? FBody.mid(FAt - size, size) : QByteArray();
}

QByteArray TDXPlayFrameReader::TextBytes(int maxBytes)
{
    const int size = U16();
    // Clearing FOk first makes Raw return empty, so an overlong field is not copied.
    if (size > maxBytes)
        FOk = false;
    return Raw(size);
}

QString TDXPlayFrameReader::Text(int maxBytes)
{
    return QString::fromUtf8(TextBytes(maxBytes));
}

QString TDXPlayFrameReader::StrictText(int maxBytes)
{
    // Stateless also makes a sequence cut off at the end an error.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(TextBytes(maxBytes));
    if (utf8.hasError())
        FOk = false;
    return text;
}

/*
 * Collects a frame body behind its type byte. The field methods return the writer, so calls chain
 * in the order the fields go out. Finish works on a copy and leaves the body as it was.
 */
#include "TDXPlayFrameWriter.h"

#include <QtEndian>

TDXPlayFrameWriter::TDXPlayFrameWriter(TDXPlayProtocol::Frame type)
{
    FBody.append(char(type));
}

TDXPlayFrameWriter& TDXPlayFrameWriter::U8(quint8 value)
{
    FBody.append(char(value));
    return *this;
}

TDXPlayFrameWriter& TDXPlayFrameWriter::U16(quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    FBody.append(bytes, 2);
    return *this;
}

TDXPlayFrameWriter& TDXPlayFrameWriter::U32(quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    FBody.append(bytes, 4);
    return *this;
}

TDXPlayFrameWriter& TDXPlayFrameWriter::U64(quint64 value)
{
    char bytes[8];
    qToBigEndian(value, bytes);
    FBody.append(bytes, 8);
    return *this;
}

TDXPlayFrameWriter& TDXPlayFrameWriter::Raw(const QByteArray& bytes)
{
    FBody.append(bytes);
    return *this;
}

TDXPlayFrameWriter& TDXPlayFrameWriter::Text(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    // Shortening the text and encoding it again avoids chopping a multi-byte character in half.
    if (utf8.size() > TDXPlayProtocol::MaxWireText)
        utf8 = TDXPlayProtocol::CutName(text).toUtf8(); // 50 characters fit well
    U16(quint16(utf8.size()));
    return Raw(utf8);
}

QByteArray TDXPlayFrameWriter::Finish() const
{
    char length[4];
    // The length leaves out its own four bytes: a type byte and one U16 give 3, and 7 bytes in
    // all.
    qToBigEndian(quint32(FBody.size()), length);
    return QByteArray(length, 4) + FBody;
}

#pragma once

#include "TDXPlayProtocol.h"

#include <QByteArray>
#include <QString>

// Builds one frame: type byte, big-endian fields, and finally the length
// prefix.
class TDXPlayFrameWriter
{
public:
    explicit TDXPlayFrameWriter(TDXPlayProtocol::Frame type);

    TDXPlayFrameWriter& U8(quint8 value);
    TDXPlayFrameWriter& U16(quint16 value);
    TDXPlayFrameWriter& U32(quint32 value);
    TDXPlayFrameWriter& U64(quint64 value);
    TDXPlayFrameWriter& Raw(const QByteArray& bytes);
    // 16-bit byte count, then UTF-8, cut to the protocol's bound.
    TDXPlayFrameWriter& Text(const QString& text);

    QByteArray Finish() const;

private:
    QByteArray FBody;
};

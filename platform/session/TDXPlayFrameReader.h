#pragma once

#include <QByteArray>
#include <QString>

// Reads the fields of one frame body. A read past the end or over a bound
// yields zero or empty and marks the frame bad, so a parser reads every
// field and asks Ok() once at the end.
class TDXPlayFrameReader
{
public:
    explicit TDXPlayFrameReader(const QByteArray& body);

    quint8 U8();
    quint16 U16();
    quint32 U32();
    quint64 U64();
    QByteArray Raw(int size);
    // Whatever is left of the body.
    QByteArray Rest() { return Raw(int(FBody.size()) - FAt); }
    QString Text(int maxBytes);
    // A text field that must be valid UTF-8, so that it reads back to the
    // same bytes when written again.
    QString StrictText(int maxBytes);

    // No read has failed so far.
    bool Good() const { return FOk; }
    // Every field was there and nothing is left over.
    bool Ok() const { return FOk && FAt == FBody.size(); }

private:
    bool Take(int size);
    // A text field's bytes: a 16-bit count, then the bytes.
    QByteArray TextBytes(int maxBytes);

    QByteArray FBody;
    int FAt = 0;
    bool FOk = true;
};

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// Bounds-checked little-endian reader over the bytes of one data file. Every
// read checks what is left first, so a damaged file raises an Exception
// naming the file and the fault instead of reading past its end.
class TDataFileReader
{
public:
    TDataFileReader(QByteArrayView data, const QString& fileName);

    // The whole file; "Cannot open file" with the OS's reason when it cannot
    // be opened, and a refusal for files far larger than any list we make.
    static QByteArray ReadWholeFile(const QString& fileName);
    static constexpr qint64 MaxFileSize = qint64(256) * 1024 * 1024;

    void ExpectMagic(QByteArrayView magic);
    // The header every list file starts with: signature, version and an item
    // count that must fit the limit and the bytes left (each item takes at
    // least minItemBytes). Returns the count; items names them ("picture").
    quint32 ListHeader(QByteArrayView magic, quint32 version, quint32 maxCount,
                       qsizetype minItemBytes, const QString& item);
    quint8 U8();
    quint16 U16();
    quint32 U32();
    // A u32 that must lie in [min, max]; what names it in the error text.
    quint32 U32In(quint32 min, quint32 max, const QString& what);
    // UTF-8 text behind a u16 byte count of at most maxBytes.
    QString Name(int maxBytes);
    QByteArrayView Bytes(qsizetype count);
    void ExpectEnd() const;

    qsizetype Remaining() const { return FData.size() - FPos; }
    qsizetype Position() const { return FPos; }

    [[noreturn]] void Fail(const QString& fault) const;

private:
    QByteArrayView FData;
    QString FFileName;
    qsizetype FPos = 0;
};

/*
 * Moves a cursor, FPos, over bytes it views but does not own, so those bytes must outlive the
 * reader and the views it hands out. Integers and names go through Bytes, which checks the length
 * and then advances; ExpectMagic makes its own check. Faults end in Fail, which throws, so code
 * after a check can rely on it. ReadWholeFile stands apart and loads the bytes a reader is later
 * given.
 */
#include "TDataFileReader.h"

#include "Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>

TDataFileReader::TDataFileReader(QByteArrayView data, const QString& fileName)
    : FData(data), FFileName(fileName)
{
}

QByteArray TDataFileReader::ReadWholeFile(const QString& fileName)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    // Read in pieces rather than trusting size(): a device such as /dev/zero
    // reports 0 and never ends.
    QByteArray data;
    char piece[64 * 1024];
    qint64 got;
    while ((got = file.read(piece, sizeof piece)) > 0) {
        // Tested before appending, so the data stays within MaxFileSize even when the source has
        // no end.
        if (data.size() + got > MaxFileSize)
            throw Exception(
                QStringLiteral("Cannot read file \"%1\": the file is larger than %2 bytes")
                    .arg(path)
                    .arg(MaxFileSize));
        data.append(piece, got);
    }
    // read returns 0 at the end and -1 on an error, so a failure midway is not taken for a short
    // file.
    if (got < 0)
        throw Exception(
            QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    return data;
}

void TDataFileReader::Fail(const QString& fault) const
{
    throw Exception(QStringLiteral("Cannot read file \"%1\": %2").arg(FFileName, fault));
}

QByteArrayView TDataFileReader::Bytes(qsizetype count)
{
    // Compares with what is left instead of adding to FPos, a sum that a huge count could
    // overflow. With 10 bytes and FPos at 8, a count of 2 passes and 3 fails.
    if (count < 0 || count > Remaining())
        Fail(QStringLiteral("the data ends early: %1 bytes needed at byte %2, %3 left")
                 .arg(count)
                 .arg(FPos)
                 .arg(Remaining()));
    const QByteArrayView bytes = FData.sliced(FPos, count);
    FPos += count;
    return bytes;
}

void TDataFileReader::ExpectMagic(QByteArrayView magic)
{
    // The size test must come first, as sliced needs its range to lie within the data.
    if (Remaining() < magic.size() || FData.sliced(FPos, magic.size()) != magic)
        Fail(QStringLiteral("not a file of this kind (wrong signature)"));
    FPos += magic.size();
}

quint8 TDataFileReader::U8()
{
    return quint8(Bytes(1)[0]);
}

quint16 TDataFileReader::U16()
{
    return qFromLittleEndian<quint16>(Bytes(2).data());
}

quint32 TDataFileReader::U32()
{
    return qFromLittleEndian<quint32>(Bytes(4).data());
}

quint32 TDataFileReader::ListHeader(QByteArrayView magic, quint32 version, quint32 maxCount,
                                    qsizetype minItemBytes, const QString& item)
{
    ExpectMagic(magic);
    // Equal bounds accept this one version alone.
    U32In(version, version, QStringLiteral("the format version"));
    const quint32 count = U32In(0, maxCount, QStringLiteral("the %1 count").arg(item));
    // Stops a false count before any item is made: 1000 items of at least 23 bytes need 23000
    // bytes.
    if (qsizetype(count) * minItemBytes > Remaining())
        Fail(QStringLiteral("%1 %2s declared, far more than the data holds").arg(count).arg(item));
    return count;
}

quint32 TDataFileReader::U32In(quint32 min, quint32 max, const QString& what)
{
    const quint32 value = U32();
    if (value < min || value > max)
        Fail(QStringLiteral("%1 is %2, allowed %3 to %4").arg(what).arg(value).arg(min).arg(max));
    return value;
}

QString TDataFileReader::Name(int maxBytes)
{
    const quint16 length = U16();
    if (length > maxBytes)
        Fail(QStringLiteral("a name of %1 bytes, at most %2 allowed").arg(length).arg(maxBytes));
    const QByteArrayView bytes = Bytes(length);
    // Stateless makes a character cut off at the end an error instead of holding it for more
    // input. The conversion runs when the QString is made, so hasError is asked after it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = utf8(bytes);
    if (utf8.hasError())
        Fail(QStringLiteral("a name that is not valid UTF-8"));
    return name;
}

void TDataFileReader::ExpectEnd() const
{
    if (Remaining() > 0)
        Fail(QStringLiteral("%1 unexpected bytes after the last item").arg(Remaining()));
}

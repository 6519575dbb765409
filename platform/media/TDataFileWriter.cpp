/*
 * Gathers fields in one growing buffer, FData, which callers fetch with Data() once all is
 * written. SaveToFile is static and works only on the bytes handed to it.
 */
#include "TDataFileWriter.h"

#include "Exception.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

void TDataFileWriter::U8(quint8 value)
{
    FData.append(char(value));
}

void TDataFileWriter::U16(quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    FData.append(bytes, 2);
}

void TDataFileWriter::U32(quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    FData.append(bytes, 4);
}

void TDataFileWriter::Name(const QString& name, int maxBytes)
{
    const QByteArray utf8 = name.toUtf8();
    if (utf8.size() > maxBytes)
        throw Exception(
            QStringLiteral("The name \"%1\" is longer than %2 bytes").arg(name).arg(maxBytes));
    // The count is in bytes, not characters: "é" writes 2, then two bytes. The cast keeps it whole
    // only while maxBytes is at most 65535.
    U16(quint16(utf8.size()));
    Raw(utf8);
}

void TDataFileWriter::SaveToFile(const QString& fileName, const QByteArray& data)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    QSaveFile file(path);
    // Until commit() succeeds, an existing file keeps its old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw Exception(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
}

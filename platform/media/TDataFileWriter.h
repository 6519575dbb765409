#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// Little-endian writer, the mirror of TDataFileReader.
class TDataFileWriter
{
public:
    void Raw(QByteArrayView bytes) { FData.append(bytes); }
    void U8(quint8 value);
    void U16(quint16 value);
    void U32(quint32 value);
    // UTF-8 behind a u16 byte count; refuses what the reader would refuse.
    void Name(const QString& name, int maxBytes);

    const QByteArray& Data() const { return FData; }

    // Replaces the file in one step, so a build that stops halfway never
    // leaves a cut file behind for the game to read.
    static void SaveToFile(const QString& fileName, const QByteArray& data);

private:
    QByteArray FData;
};

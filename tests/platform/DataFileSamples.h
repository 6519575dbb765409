#pragma once

// What the tests of the picture and sound files make their data from: bytes
// patched in place, pictures with a pattern, WAV files chunk by chunk, and a
// temporary folder with a picture list and a sound list to load into.
#include "TDXImageList.h"
#include "TDXWaveList.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

// The data with `bytes` bytes at offset replaced by value, little-endian.
inline QByteArray Patched(QByteArray data, qsizetype offset, quint32 value, int bytes)
{
    char le[4];
    qToLittleEndian(value, le);
    data.replace(offset, bytes, QByteArray(le, bytes));
    return data;
}

// A w x h picture of busy colours; another seed gives other colours.
inline QImage Pixels(int w, int h, quint32 seed)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                           0xFF000000u | ((seed + quint32(x * 37 + y * 101)) * 2654435761u >> 8));
    return image;
}

// A RIFF chunk: its id, its size and its body, padded to an even size.
inline QByteArray Chunk(const char* id, const QByteArray& body)
{
    QByteArray out(id, 4);
    out += Patched(QByteArray(4, '\0'), 0, quint32(body.size()), 4) + body;
    if (body.size() % 2)
        out += '\0';
    return out;
}

// The body of a "fmt " chunk for this encoding and layout.
inline QByteArray FmtBody(quint16 tag, quint16 channels, quint32 rate, quint16 bits)
{
    QByteArray body(16, '\0');
    body = Patched(body, 0, tag, 2);
    body = Patched(body, 2, channels, 2);
    body = Patched(body, 4, rate, 4);
    body = Patched(body, 8, rate * channels * bits / 8, 4);
    body = Patched(body, 12, channels * bits / 8, 2);
    return Patched(body, 14, bits, 2);
}

// A WAVE file made of these chunks.
inline QByteArray Riff(const QByteArray& chunks)
{
    return "RIFF" + Patched(QByteArray(4, '\0'), 0, quint32(chunks.size() + 4), 4) + "WAVE" +
           chunks;
}

// Four 16-bit samples.
inline const QByteArray SomePcm("\x00\x00\x10\x00\xf0\xff\x00\x40", 8);

// A plain mono WAV file of SomePcm at 22050 Hz.
inline QByteArray MonoWav()
{
    return Riff(Chunk("fmt ", FmtBody(1, 1, 22050, 16)) + Chunk("data", SomePcm));
}

// A folder of the test's own to write files into, and a picture list and a
// sound list to load them into.
class DataFileTest : public ::testing::Test
{
protected:
    QString Write(const QString& name, const QByteArray& data)
    {
        const QString path = FDir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
        return path;
    }
    // A list that already holds something, to show a failed load empties it.
    void Stale()
    {
        FImages.Add().Name = "stale";
        FWaves.Add().Name = "stale";
    }

    QTemporaryDir FDir;
    TDXImageList FImages;
    TDXWaveList FWaves;
};

/*
 * Takes one sound out of a RIFF WAVE file by walking its chunks. ReadFormat parses the format
 * chunk, then the first data chunk is checked against it and copied into the item, which ends the
 * walk. Other chunks are skipped. The item is written only after these checks, so a refused file
 * leaves it as it was.
 */
#include "TDataFileWav.h"

#include "TDataFileReader.h"
#include "TDataFileWaves.h"
#include "TWaveCollectionItem.h"

namespace {
constexpr quint16 FormatPcm = 1;
constexpr quint16 FormatExtensible = 0xFFFE;
} // namespace

void TDataFileWav::Decode(QByteArrayView data, const QString& fileName, TWaveCollectionItem& item)
{
    TDataFileReader in(data, fileName);
    if (in.Bytes(4) != QByteArrayView("RIFF"))
        in.Fail(QStringLiteral("not a RIFF file"));
    in.U32(); // The RIFF size is often wrong in the wild; the chunks are checked instead.
    if (in.Bytes(4) != QByteArrayView("WAVE"))
        in.Fail(QStringLiteral("not a WAVE file"));

    // Zero channels stand for no format read yet, as ReadFormat refuses anything below 1.
    Format format;
    while (in.Remaining() > 0) {
        const QByteArrayView id = in.Bytes(4);
        const QByteArrayView body = in.Bytes(in.U32());
        if (id == QByteArrayView("fmt ")) {
            // A reader of its own keeps ReadFormat inside this chunk, and bytes it leaves unread
            // do not shift the outer walk.
            TDataFileReader chunk(body, fileName);
            format = ReadFormat(chunk);
        } else if (id == QByteArrayView("data")) {
            if (format.Channels == 0)
                in.Fail(QStringLiteral("the sample data comes before the format"));
            // A frame holds one 16-bit sample per channel, 4 bytes in stereo, so 10 sample bytes
            // are refused there.
            if (body.size() % (2 * format.Channels) != 0 ||
                body.size() > TDataFileWaves::MaxPcmBytes)
                in.Fail(QStringLiteral("%1 sample bytes do not fit the format").arg(body.size()));
            item.SampleRate = format.SampleRate;
            item.Channels = format.Channels;
            item.Pcm = body.toByteArray();
            return;
        }
        // The chunk size leaves out the padding byte: a 5-byte body takes up 6. The last chunk may
        // lack it.
        if (body.size() % 2 == 1 && in.Remaining() > 0)
            in.Bytes(1); // chunks are padded to an even length
    }
    in.Fail(QStringLiteral("no sample data"));
}

TDataFileWav::Format TDataFileWav::ReadFormat(TDataFileReader& chunk)
{
    const quint16 tag = chunk.U16();
    const quint16 channels = chunk.U16();
    const quint32 rate = chunk.U32();
    chunk.U32(); // bytes per second, derived
    chunk.U16(); // block align, derived
    const quint16 bits = chunk.U16();
    quint16 encoding = tag;
    // The extensible form names its real encoding further on, 8 bytes past the bit count.
    if (tag == FormatExtensible) {
        chunk.U16();            // extension size
        chunk.U16();            // valid bits
        chunk.U32();            // speaker mask
        encoding = chunk.U16(); // the sub-format GUID starts with the format tag
    }
    if (encoding != FormatPcm || bits != 16)
        chunk.Fail(QStringLiteral("only 16-bit PCM is supported (format %1, %2 bits)")
                       .arg(encoding)
                       .arg(bits));
    if (channels < 1 || channels > TDataFileWaves::MaxChannels)
        chunk.Fail(QStringLiteral("%1 channels, only mono and stereo are supported").arg(channels));
    if (rate < quint32(TDataFileWaves::MinSampleRate) ||
        rate > quint32(TDataFileWaves::MaxSampleRate))
        chunk.Fail(QStringLiteral("a sample rate of %1 Hz is not supported").arg(rate));
    return {int(channels), int(rate)};
}

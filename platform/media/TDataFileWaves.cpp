/*
 * Packs a sound list into bytes and unpacks it again: signature, version and count, then for each
 * sound its name, sample rate, channel count, byte length and 16-bit PCM. Decode adds a sound to
 * the list before reading its fields, so a fault leaves a partly filled one for the caller to
 * clear. ReadItem and WriteItem must keep the same field order and widths.
 */
#include "TDataFileWaves.h"

#include "Exception.h"
#include "TDXWaveList.h"
#include "TDataFileReader.h"
#include "TDataFileWriter.h"

namespace {
// Name length, rate, channels and PCM length: what even a silent sound
// takes, so a declared count can be checked against the bytes present.
constexpr qsizetype MinItemBytes = 2 + 4 + 2 + 4;
// Leaves out the zero byte that closes the literal.
const QByteArrayView MagicBytes(TDataFileWaves::Magic, sizeof(TDataFileWaves::Magic) - 1);
} // namespace

void TDataFileWaves::Decode(QByteArrayView data, const QString& fileName, TDXWaveList& list)
{
    TDataFileReader in(data, fileName);
    const quint32 count =
        in.ListHeader(MagicBytes, Version, MaxCount, MinItemBytes, QStringLiteral("sound"));
    for (quint32 i = 0; i < count; ++i)
        ReadItem(in, list.Add());
    // Bytes left over mean that the count and the items disagree, so the data is refused.
    in.ExpectEnd();
}

void TDataFileWaves::ReadItem(TDataFileReader& in, TWaveCollectionItem& item)
{
    item.Name = in.Name(MaxNameBytes);
    const QString what = QStringLiteral("sound \"%1\": ").arg(item.Name);
    item.SampleRate =
        int(in.U32In(MinSampleRate, MaxSampleRate, what + QStringLiteral("the sample rate")));
    const quint16 channels = in.U16();
    if (channels < 1 || channels > MaxChannels)
        in.Fail(what + QStringLiteral("%1 channels").arg(channels));
    item.Channels = channels;
    const quint32 length = in.U32In(0, MaxPcmBytes, what + QStringLiteral("the sample byte count"));
    // The channel count is at least 1 here, so the divisor is never zero. A stereo frame takes 4
    // bytes: 4410 bytes fail, 4412 pass.
    if (length % (2 * channels) != 0)
        in.Fail(what + QStringLiteral("%1 sample bytes do not make whole frames").arg(length));
    // Copied, as the view is good only while the file's bytes exist.
    item.Pcm = in.Bytes(length).toByteArray();
}

QByteArray TDataFileWaves::Encode(const TDXWaveList& list)
{
    TDataFileWriter out;
    out.Raw(MagicBytes);
    out.U32(Version);
    out.U32(quint32(list.Count()));
    for (int i = 0; i < list.Count(); ++i)
        WriteItem(out, list.Items(i));
    return out.Data();
}

// The writer refuses what the reader would refuse, so a file we made always
// loads.
void TDataFileWaves::CheckStorable(const TWaveCollectionItem& item)
{
    // Zero channels make this 0, but the channel test below comes before the division and ends the
    // condition there.
    const int frame = 2 * item.Channels;
    if (item.SampleRate < MinSampleRate || item.SampleRate > MaxSampleRate || item.Channels < 1 ||
        item.Channels > MaxChannels || item.Pcm.size() > MaxPcmBytes ||
        item.Pcm.size() % frame != 0)
        throw Exception(
            QStringLiteral("Sound \"%1\" cannot be stored: %2 Hz, %3 channels, %4 sample bytes")
                .arg(item.Name)
                .arg(item.SampleRate)
                .arg(item.Channels)
                .arg(item.Pcm.size()));
}

void TDataFileWaves::WriteItem(TDataFileWriter& out, const TWaveCollectionItem& item)
{
    // Must run before the first byte is written; the range checks also let the casts below keep
    // their values.
    CheckStorable(item);
    out.Name(item.Name, MaxNameBytes);
    out.U32(quint32(item.SampleRate));
    out.U16(quint16(item.Channels));
    out.U32(quint32(item.Pcm.size()));
    out.Raw(item.Pcm);
}

// WAV files, as the data tool reads the user's own sounds: the layouts of
// 16-bit PCM it takes, and everything else it refuses with the reason.
#include "DataFileSamples.h"
#include "ErrorOf.h"
#include "TDXWaveList.h"
#include "TDataFileWav.h"

#include <gtest/gtest.h>

namespace {

TEST(WavDecode, ReadsPcmFilesOfEveryUsualLayout)
{
    // The extensible body is the 16 usual bytes plus 24 more. cbSize opens the added part, and the
    // sub-format begins at byte 24 of the whole: 16, then 2 for cbSize, 2 for the valid bits and 4
    // for the channel mask.
    QByteArray extensible = FmtBody(0xFFFE, 2, 44100, 16);
    extensible += Patched(QByteArray(24, '\0'), 0, 22, 2); // cbSize 22
    extensible = Patched(extensible, 24, 1, 2);            // sub-format PCM
    // The LIST chunk holds three bytes. RIFF pads odd chunks to an even length, so the format
    // chunk after it is found only if the padding is stepped over.
    const struct
    {
        const char* What;
        QByteArray File;
        int Rate;
        int Channels;
    } cases[] = {
        {"mono", MonoWav(), 22050, 1},
        {"stereo", Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16)) + Chunk("data", SomePcm)), 44100,
         2},
        {"odd extra chunk first",
         Riff(Chunk("LIST", "abc") + Chunk("fmt ", FmtBody(1, 1, 8000, 16)) +
              Chunk("data", SomePcm)),
         8000, 1},
        {"extensible", Riff(Chunk("fmt ", extensible) + Chunk("data", SomePcm)), 44100, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TDXWaveList list;
        TWaveCollectionItem& item = list.Add();
        TDataFileWav::Decode(c.File, "x.wav", item);
        EXPECT_EQ(item.SampleRate, c.Rate);
        EXPECT_EQ(item.Channels, c.Channels);
        // The samples must be the data chunk's bytes, with no header or padding among them.
        EXPECT_EQ(item.Pcm, SomePcm);
    }
}

TEST(WavDecode, RefusesOtherEncodingsAndDamage)
{
    const QByteArray data = Chunk("data", SomePcm);
    // Half a frame: 16-bit stereo takes 4 bytes a frame, so 6 bytes are one and a half. The
    // oversized chunk has its length at byte 40 set to the largest 32-bit value, which an
    // unchecked addition to the position could overflow.
    const struct
    {
        const char* What;
        QByteArray File;
        // Part of the message, not the whole; the prefix with the file name is checked separately
        // below.
        const char* Fault;
    } cases[] = {
        {"8-bit", Riff(Chunk("fmt ", FmtBody(1, 1, 22050, 8)) + data), "only 16-bit PCM"},
        {"float", Riff(Chunk("fmt ", FmtBody(3, 1, 22050, 32)) + data), "only 16-bit PCM"},
        {"ADPCM", Riff(Chunk("fmt ", FmtBody(2, 1, 22050, 4)) + data), "only 16-bit PCM"},
        {"three channels", Riff(Chunk("fmt ", FmtBody(1, 3, 22050, 16)) + data), "3 channels"},
        {"low rate", Riff(Chunk("fmt ", FmtBody(1, 1, 1000, 16)) + data), "1000 Hz"},
        {"no data", Riff(Chunk("fmt ", FmtBody(1, 1, 22050, 16))), "no sample data"},
        {"data first", Riff(data + Chunk("fmt ", FmtBody(1, 1, 22050, 16))), "before the format"},
        {"not RIFF", "RIFX" + MonoWav().mid(4), "not a RIFF file"},
        {"not WAVE", MonoWav().replace(8, 4, "AVI "), "not a WAVE file"},
        {"half a frame",
         Riff(Chunk("fmt ", FmtBody(1, 2, 22050, 16)) + Chunk("data", SomePcm.left(6))),
         "do not fit the format"},
        {"chunk larger than file", Patched(MonoWav(), 40, 0xFFFFFFFF, 4), "the data ends early"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TDXWaveList list;
        const QString error =
            ErrorOf([&] { TDataFileWav::Decode(c.File, "/my/sound.wav", list.Add()); });
        EXPECT_TRUE(error.startsWith("Cannot read file \"/my/sound.wav\": ")) << qPrintable(error);
        EXPECT_TRUE(error.contains(c.Fault)) << qPrintable(error);
    }
}

// Cuts run from the empty file to one byte short, so they fall inside headers and samples alike.
// The full file is left out because it decodes, as the mono case shows. The length is printed on
// failure to tell which cut was accepted.
TEST(WavDecode, EveryTruncationIsRejected)
{
    const QByteArray file = MonoWav();
    for (qsizetype length = 0; length < file.size(); ++length) {
        TDXWaveList list;
        EXPECT_FALSE(
            ErrorOf([&] { TDataFileWav::Decode(file.left(length), "x", list.Add()); }).isEmpty())
            << length;
    }
}

} // namespace

// The picture and sound lists and their data files: what a file holds
// reads back as written, look-ups by name and index, damaged files are
// refused whole, and the writer refuses what the reader would.
#include "DataFileSamples.h"
#include "ErrorOf.h"
#include "Exception.h"
#include "TDXImageList.h"
#include "TDXSound.h"
#include "TDXWaveList.h"
#include "TDataFileImages.h"
#include "TDataFileWaves.h"

#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Two pictures: a plain 3x2 one named "A" first, whose fields the corruption
// cases patch at fixed offsets, and a transparent one with a pattern.
QByteArray SmallImageData()
{
    TDXImageList list;
    TPictureCollectionItem& a = list.Add();
    // The name must stay one byte long: the fields after it have no fixed place of their own, and
    // the offsets below count on width following at 18 + 1 = 19.
    a.Name = "A";
    a.Picture = Pixels(3, 2, 1);
    TPictureCollectionItem& b = list.Add();
    b.Name = "Būve";
    b.Picture = Pixels(4, 3, 2);
    // Opaque black, the same as the key colour set below, so that one pixel is known to turn clear
    // in the drawing copy.
    b.Picture.setPixel(0, 0, 0xFF000000u);
    // Two patterns of 2x3 fit side by side in the 4x3 picture, so a drawing copy of one pattern
    // differs in size from the whole picture.
    b.PatternWidth = 2;
    b.PatternHeight = 3;
    b.Transparent = true;
    b.TransparentColor = qRgb(0, 0, 0);
    return TDataFileImages::Encode(list);
}

// Offsets of the first picture's fields in SmallImageData().
enum ImageOffset
{
    // Each offset is the one before plus that field's size: the signature takes bytes 0 to 7,
    // version and count four each, the name length two, the name "A" one. A change of format or of
    // the first picture's name moves them.
    ImgVersion = 8,
    ImgCount = 12,
    ImgNameLength = 16,
    ImgName = 18,
    ImgWidth = 19,
    ImgHeight = 23,
    ImgPatternWidth = 27,
    ImgPatternHeight = 31,
    ImgTransparent = 35,
    // Follows the one-byte transparent flag at 35 and takes four bytes.
    ImgKeyColour = 36,
};

QByteArray SmallWaveData()
{
    TDXWaveList list;
    TWaveCollectionItem& a = list.Add();
    a.Name = "A";
    a.SampleRate = 22050;
    a.Channels = 1;
    // Three 16-bit little-endian samples: 1, 32767 and -32768, the last two being the ends of the
    // range. The length is given because a zero byte would otherwise end the string early.
    a.Pcm = QByteArray("\x01\x00\xff\x7f\x00\x80", 6);
    TWaveCollectionItem& b = list.Add();
    b.Name = "openOK";
    b.SampleRate = 44100;
    b.Channels = 2;
    // Four bytes make just one stereo frame: two channels of two bytes.
    b.Pcm = QByteArray("\x10\x20\x30\x40", 4);
    return TDataFileWaves::Encode(list);
}

// Offsets of the first sound's fields in SmallWaveData().
enum WaveOffset
{
    WavVersion = 8,
    WavCount = 12,
    WavNameLength = 16,
    // The one-byte name "A" stands at 18, between its length and the rate, so this too holds only
    // while that name is one byte long.
    WavRate = 19,
    WavChannels = 23,
    WavLength = 25,
};

TEST_F(DataFileTest, PicturesSurviveRoundTripAndAreReadyToDraw)
{
    // With an item already in the list, a count of two below shows that loading replaces the
    // contents; appending would give three.
    Stale();
    FImages.LoadFromFile(Write("Images.dxg", SmallImageData()));

    ASSERT_EQ(FImages.Count(), 2);
    const TPictureCollectionItem& a = FImages.Items(0);
    EXPECT_EQ(a.Name, "A");
    // Converted to the format Pixels makes, so that the comparison is about the pixels and not
    // about the format the list keeps them in.
    EXPECT_EQ(a.Picture.convertToFormat(QImage::Format_ARGB32), Pixels(3, 2, 1));
    EXPECT_FALSE(a.Transparent);
    // No pattern size was set for this picture, so its drawing copy is the whole of it.
    EXPECT_EQ(a.DrawingCopy().size(), QSize(3, 2));

    const TPictureCollectionItem& b = FImages.Items(1);
    EXPECT_EQ(b.Name, QString::fromUtf8("Būve"));
    EXPECT_EQ(b.Picture.size(), QSize(4, 3));
    EXPECT_EQ(b.PatternWidth, 2);
    EXPECT_EQ(b.PatternHeight, 3);
    EXPECT_TRUE(b.Transparent);
    // Only the colour bits are compared. qRgb sets alpha to 255, while a key colour with alpha
    // bits is refused on reading, so alpha is not part of what survives.
    EXPECT_EQ(b.TransparentColor & RGB_MASK, 0u);
    // The drawing copy is the first pattern with the key colour cleared.
    ASSERT_EQ(b.DrawingCopy().size(), QSize(2, 3));
    EXPECT_EQ(qAlpha(b.DrawingCopy().pixel(0, 0)), 0);
    // The neighbour was left as Pixels made it: (2 + 37) * 2654435761, cut to 32 bits and shifted
    // right by 8, gives the colour 0x1A7389. That is not the key colour, so it must stay opaque.
    EXPECT_EQ(qAlpha(b.DrawingCopy().pixel(1, 0)), 255);
}

TEST_F(DataFileTest, SoundsSurviveRoundTrip)
{
    Stale();
    FWaves.LoadFromFile(Write("sounds.dxw", SmallWaveData()));

    ASSERT_EQ(FWaves.Count(), 2);
    EXPECT_EQ(FWaves.Items(0).Name, "A");
    EXPECT_EQ(FWaves.Items(0).SampleRate, 22050);
    EXPECT_EQ(FWaves.Items(0).Channels, 1);
    EXPECT_EQ(FWaves.Items(0).Pcm, QByteArray("\x01\x00\xff\x7f\x00\x80", 6));
    EXPECT_EQ(FWaves.Items(1).Name, "openOK");
    EXPECT_EQ(FWaves.Items(1).SampleRate, 44100);
    EXPECT_EQ(FWaves.Items(1).Channels, 2);
}

TEST_F(DataFileTest, EmptyListsRoundTrip)
{
    TDXImageList noImages;
    TDXWaveList noWaves;
    // Without an item in each list first, a load that did nothing at all would pass the checks for
    // zero.
    Stale();
    FImages.LoadFromFile(Write("e.dxg", TDataFileImages::Encode(noImages)));
    FWaves.LoadFromFile(Write("e.dxw", TDataFileWaves::Encode(noWaves)));
    EXPECT_EQ(FImages.Count(), 0);
    EXPECT_EQ(FWaves.Count(), 0);
}

TEST_F(DataFileTest, FindIgnoresCaseAndNamesWhatIsMissing)
{
    FImages.LoadFromFile(Write("Images.dxg", SmallImageData()));
    FWaves.LoadFromFile(Write("sounds.dxw", SmallWaveData()));

    // The long u lies outside ASCII, so folding only A to Z would miss the second spelling.
    // Comparing addresses shows that Find gives the list's own item, not a copy.
    for (const char* name : {"būve", "BŪVE", "Būve"})
        EXPECT_EQ(&FImages.Find(QString::fromUtf8(name)), &FImages.Items(1)) << name;
    for (const char* name : {"openok", "OPENOK", "OpenOk"})
        EXPECT_EQ(&FWaves.Find(name), &FWaves.Items(1)) << name;

    EXPECT_EQ(ErrorOf([&] { FImages.Find("Name"); }), "Image 'Name' not found");
    // "open" is the beginning of "openOK", so this also shows that a name must match as a whole.
    EXPECT_EQ(ErrorOf([&] { FWaves.Find("open"); }), "Wave 'open' not found");
    EXPECT_EQ(ErrorOf([&] { FImages.Find(""); }), "Image '' not found");
}

TEST_F(DataFileTest, BadIndexesRaiseTheListError)
{
    FImages.LoadFromFile(Write("Images.dxg", SmallImageData()));
    FWaves.LoadFromFile(Write("sounds.dxw", SmallWaveData()));
    // Both lists hold two items, so 2 is the first index past the end; -1 is the nearest one below
    // the start.
    for (int index : {-1, 2, 1000}) {
        const QString expected = QString("List index out of bounds (%1)").arg(index);
        EXPECT_EQ(ErrorOf([&] { FImages.Items(index); }), expected);
        EXPECT_EQ(ErrorOf([&] { FWaves.Items(index); }), expected);
    }
}

TEST_F(DataFileTest, AddAppendsAnEmptyItem)
{
    FImages.LoadFromFile(Write("Images.dxg", SmallImageData()));
    TPictureCollectionItem& added = FImages.Add();
    EXPECT_EQ(FImages.Count(), 3);
    // The same address means that the reference Add returned is the item in the list, so filling
    // it in changes the list.
    EXPECT_EQ(&FImages.Items(2), &added);
    EXPECT_TRUE(added.Name.isEmpty());
    EXPECT_TRUE(added.Picture.isNull());
    EXPECT_FALSE(added.Transparent);
}

TEST_F(DataFileTest, UnopenableFileNamesFullPathAndReason)
{
    Stale();
    // Nothing was written under this name in the test's own folder, so opening it must fail.
    const QString missing = FDir.filePath("Images.dxg");
    EXPECT_EQ(ErrorOf([&] { FImages.LoadFromFile(missing); }),
              QString("Cannot open file \"%1\". No such file or directory").arg(missing));
    // The stale item must be gone even though the file was never opened, let alone read.
    EXPECT_EQ(FImages.Count(), 0);

    // A relative path shows that the message gives the absolute one, whatever folder the tests run
    // in.
    const QString relative = "no-such-folder/sounds.dxw";
    EXPECT_EQ(ErrorOf([&] { FWaves.LoadFromFile(relative); }),
              QString("Cannot open file \"%1\". No such file or directory")
                  .arg(QFileInfo(relative).absoluteFilePath()));
    EXPECT_EQ(FWaves.Count(), 0);

    // A folder exists but cannot be read as a file. Only the start of the message is checked, and
    // the reason after it is left open.
    const QString folder = FDir.path();
    EXPECT_TRUE(ErrorOf([&] {
                    FImages.LoadFromFile(folder);
                }).startsWith(QString("Cannot open file \"%1\". ").arg(folder)));
}

// Picks the sample data, the file name and the list to load, so that one helper can serve both
// formats.
enum class Kind
{
    Images,
    Waves
};

class DataFileDamageTest : public DataFileTest
{
protected:
    static QByteArray Valid(Kind kind)
    {
        return kind == Kind::Images ? SmallImageData() : SmallWaveData();
    }
    static const char* FileName(Kind kind)
    {
        return kind == Kind::Images ? "Images.dxg" : "sounds.dxw";
    }
    // Loads damaged data into a list that held something: the load must
    // fail with the file and fault named, and leave that list empty.
    void ExpectRejected(Kind kind, const QByteArray& data, const QString& fault)
    {
        // A test calls this many times. The list of the other kind is not loaded here and keeps
        // its stale item, so without clearing both they would pile up from call to call.
        FImages.Clear();
        FWaves.Clear();
        Stale();
        const QString path = Write(FileName(kind), data);
        const QString error = ErrorOf([&] {
            if (kind == Kind::Images)
                FImages.LoadFromFile(path);
            else
                FWaves.LoadFromFile(path);
        });
        // The path must come first and the fault may stand anywhere after it, so the cases need to
        // give only the telling part of the message.
        EXPECT_TRUE(error.startsWith(QString("Cannot read file \"%1\": ").arg(path)))
            << qPrintable(error);
        EXPECT_TRUE(error.contains(fault)) << qPrintable(error) << " lacks " << qPrintable(fault);
        EXPECT_EQ(kind == Kind::Images ? FImages.Count() : FWaves.Count(), 0)
            << "the list was not emptied";
    }
};

TEST_F(DataFileDamageTest, EveryTruncationIsRejectedAndEmptiesTheList)
{
    for (Kind kind : {Kind::Images, Kind::Waves}) {
        const QByteArray data = Valid(kind);
        // Stops one byte short of the full size, as the whole data is valid and would load.
        for (qsizetype length = 0; length < data.size(); ++length) {
            SCOPED_TRACE(testing::Message() << FileName(kind) << " cut to " << length << " bytes");
            ExpectRejected(kind, data.left(length), "");
        }
    }
}

TEST_F(DataFileDamageTest, TrailingBytesAreRejected)
{
    // The data before the extra bytes is valid and complete, so only the check for leftovers can
    // refuse it; the message must count them.
    ExpectRejected(Kind::Images, SmallImageData() + "x", "1 unexpected bytes after the last item");
    ExpectRejected(Kind::Waves, SmallWaveData() + "xyz", "3 unexpected bytes after the last item");
}

// One patch to valid data. The lowest Bytes bytes of Value go in at Offset, little-endian: 256 in
// two bytes is written as 00 01.
struct Corruption
{
    const char* What;
    qsizetype Offset;
    quint32 Value;
    // At most 4, since Patched prepares just four bytes to copy from.
    int Bytes;
    const char* Fault;
};

TEST_F(DataFileDamageTest, CorruptPictureFieldsAreRejected)
{
    // Most values sit just past a limit or just inside it, so that each reaches the check it is
    // meant for: a count of 4097 is over the limit, 4096 passes it and fails against the data
    // size, and 3 fails only when the third picture is read. 0x80000000 must be reported as
    // 2147483648, which shows that sizes are read as unsigned.
    const Corruption cases[] = {
        {"magic", 0, 'X', 1, "wrong signature"},
        {"magic of the sound list", 6, 'W', 1, "wrong signature"},
        {"version", ImgVersion, 2, 4, "the format version is 2"},
        {"huge count", ImgCount, 0xFFFFFFFF, 4, "the picture count is 4294967295"},
        {"count above the limit", ImgCount, 4097, 4, "the picture count is 4097"},
        // Accepted by the limit but far more than the bytes present: rejected
        // before any item is made.
        {"count beyond the data", ImgCount, 4096, 4, "4096 pictures declared"},
        {"count of one too many", ImgCount, 3, 4, "the data ends early"},
        {"name too long", ImgNameLength, 256, 2, "a name of 256 bytes"},
        {"name not UTF-8", ImgName, 0xFF, 1, "not valid UTF-8"},
        {"width above the limit", ImgWidth, 4097, 4, "the width is 4097"},
        {"huge height", ImgHeight, 0x80000000, 4, "the height is 2147483648"},
        {"zero height", ImgHeight, 0, 4, "3x0 pixels"},
        // Largest allowed size, far more pixels than present: the byte
        // count is checked before the image is made.
        {"pixels beyond the data", ImgWidth, 4096, 4, "the data ends early"},
        {"pattern wider than picture", ImgPatternWidth, 4, 4, "the pattern width is 4"},
        {"pattern higher than picture", ImgPatternHeight, 3, 4, "the pattern height is 3"},
        {"transparent flag", ImgTransparent, 2, 1, "transparent flag 2"},
        {"key colour with alpha", ImgKeyColour, 0xFF000000, 4, "the key colour is 4278190080"},
    };
    for (const Corruption& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case starts from fresh valid data, so faults do not add up and the one named is the
        // one patched in.
        QByteArray data = Patched(SmallImageData(), c.Offset, c.Value, c.Bytes);
        if (c.Offset == ImgWidth && c.Value == 4096) // keep the height sane too
            data = Patched(data, ImgHeight, 4096, 4);
        ExpectRejected(Kind::Images, data, c.Fault);
    }
}

TEST_F(DataFileDamageTest, CorruptSoundFieldsAreRejected)
{
    // The first sound is mono with 6 sample bytes, three frames of 2. A length of 5 splits a
    // frame, while 1000000 and 0xFFFFFFF0 are even and pass that test, so the first must fail
    // against the data present and the second by its size alone.
    const Corruption cases[] = {
        {"magic", 0, 'X', 1, "wrong signature"},
        {"magic of the picture list", 6, 'G', 1, "wrong signature"},
        {"version", WavVersion, 0, 4, "the format version is 0"},
        {"huge count", WavCount, 0xFFFFFFFF, 4, "the sound count is 4294967295"},
        {"count beyond the data", WavCount, 1024, 4, "1024 sounds declared"},
        {"name too long", WavNameLength, 0xFFFF, 2, "a name of 65535 bytes"},
        {"sample rate zero", WavRate, 0, 4, "the sample rate is 0"},
        {"sample rate huge", WavRate, 1000000, 4, "the sample rate is 1000000"},
        {"no channels", WavChannels, 0, 2, "0 channels"},
        {"three channels", WavChannels, 3, 2, "3 channels"},
        {"half a sample", WavLength, 5, 4, "5 sample bytes do not make whole frames"},
        {"huge sample count", WavLength, 0xFFFFFFF0, 4, "the sample byte count is 4294967280"},
        {"samples beyond the data", WavLength, 1000000, 4, "the data ends early"},
    };
    for (const Corruption& c : cases) {
        SCOPED_TRACE(c.What);
        ExpectRejected(Kind::Waves, Patched(SmallWaveData(), c.Offset, c.Value, c.Bytes), c.Fault);
    }
}

// Every single damaged byte either still reads or raises the one error
// type; nothing else escapes and nothing reads outside the data.
TEST(DataFileDecode, AnyDamagedByteEndsInDataOrException)
{
    // Decode is called on the bytes directly, without a file, and each call gets a new list, so no
    // run depends on the one before.
    const struct
    {
        QByteArray Data;
        std::function<void(const QByteArray&)> Decode;
    } kinds[] = {
        {SmallImageData(),
         [](const QByteArray& d) {
             TDXImageList list;
             TDataFileImages::Decode(d, "x", list);
         }},
        {SmallWaveData(),
         [](const QByteArray& d) {
             TDXWaveList list;
             TDataFileWaves::Decode(d, "x", list);
         }},
    };
    for (const auto& kind : kinds) {
        // Counted for each kind apart, so that one format's rejections cannot make up for the
        // other's.
        int rejected = 0;
        for (qsizetype at = 0; at < kind.Data.size(); ++at)
            for (char flip : {'\x01', '\x80', '\xff'}) {
                // Flips the lowest bit, the highest bit and all eight. The name byte 'A', 0x41,
                // becomes 0x40, 0xC1 and 0xBE: the first is still a good name, the others are not
                // valid UTF-8 there.
                QByteArray damaged = kind.Data;
                damaged[at] = char(damaged[at] ^ flip);
                // Only Exception is caught. Anything else thrown leaves the loop and fails the
                // test.
                try {
                    kind.Decode(damaged);
                } catch (const Exception&) {
                    ++rejected;
                }
            }
        // Pixel and sample bytes may change freely; every header byte may not.
        EXPECT_GT(rejected, 30);
    }
}

TEST(DataFileWriter, RefusesWhatTheReaderWouldRefuse)
{
    TDXImageList images;
    // One pixel wider than the 4096 the reader accepts; the height is fine, so the width alone is
    // at fault.
    images.Add().Picture = QImage(4097, 1, QImage::Format_RGB32);
    EXPECT_TRUE(ErrorOf([&] { TDataFileImages::Encode(images); }).contains("cannot be stored"));

    TDXImageList pattern;
    TPictureCollectionItem& item = pattern.Add();
    item.Picture = QImage(4, 4, QImage::Format_RGB32);
    // One more than the width of 4, as the reader refuses a pattern wider than its picture.
    item.PatternWidth = 5;
    EXPECT_TRUE(ErrorOf([&] { TDataFileImages::Encode(pattern); }).contains("cannot be stored"));

    TDXImageList longName;
    // Plain letters take one byte each in UTF-8, so this is 256 bytes, one over the limit. The
    // item has no picture either, yet the message must be about the name.
    longName.Add().Name = QString(256, 'n');
    EXPECT_TRUE(ErrorOf([&] { TDataFileImages::Encode(longName); }).contains("longer than 255"));

    // The nearest values on either side of the allowed 1 and 2.
    for (int channels : {0, 3}) {
        TDXWaveList waves;
        waves.Add().Channels = channels;
        EXPECT_TRUE(ErrorOf([&] { TDataFileWaves::Encode(waves); }).contains("cannot be stored"));
    }
    TDXWaveList odd;
    // Three bytes are one and a half 16-bit samples, which make no whole frame with any number of
    // channels.
    odd.Add().Pcm = QByteArray(3, '\0');
    EXPECT_TRUE(ErrorOf([&] { TDataFileWaves::Encode(odd); }).contains("cannot be stored"));
}

TEST(WaveItemPlay, SignalsTheNameThenPlaysOnTheDevice)
{
    TDXWaveList list;
    TWaveCollectionItem& sound = list.Add();
    sound.Name = "openOK";
    QStringList played;
    // The lambda runs inside Play itself, so the names are there as soon as it returns and no
    // event loop is needed.
    QObject::connect(&list, &TDXWaveList::Played, [&](const QString& name) { played << name; });

    sound.Play(false); // no device: still signalled
    TDXSound device;   // never initialised: off, so silent
    list.DXSound = &device;
    sound.Play(false);
    // One entry for each Play: the signal comes whether or not the list has a device.
    EXPECT_EQ(played, QStringList({"openOK", "openOK"}));
}

} // namespace

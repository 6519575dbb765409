// The picture and sound lists: their file format, readers and the files the
// build makes, plus the pelmio-data tool that packs a user's own folder.
#include "ErrorOf.h"
#include "Exception.h"
#include "TDXImageList.h"
#include "TDXSound.h"
#include "TDXWaveList.h"
#include "TDataFileImages.h"
#include "TDataFileWav.h"
#include "TDataFileWaves.h"
#include "TDataFileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace {

QByteArray Patched(QByteArray data, qsizetype offset, quint32 value, int bytes)
{
    char le[4];
    qToLittleEndian(value, le);
    data.replace(offset, bytes, QByteArray(le, bytes));
    return data;
}

QImage Pixels(int w, int h, quint32 seed)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                           0xFF000000u | ((seed + quint32(x * 37 + y * 101)) * 2654435761u >> 8));
    return image;
}

// Two pictures: a plain 3x2 one named "A" first, whose fields the corruption
// cases patch at fixed offsets, and a transparent one with a pattern.
QByteArray SmallImageData()
{
    TDXImageList list;
    TPictureCollectionItem& a = list.Add();
    a.Name = "A";
    a.Picture = Pixels(3, 2, 1);
    TPictureCollectionItem& b = list.Add();
    b.Name = "Būve";
    b.Picture = Pixels(4, 3, 2);
    b.Picture.setPixel(0, 0, 0xFF000000u);
    b.PatternWidth = 2;
    b.PatternHeight = 3;
    b.Transparent = true;
    b.TransparentColor = qRgb(0, 0, 0);
    return TDataFileImages::Encode(list);
}

// Offsets of the first picture's fields in SmallImageData().
enum ImageOffset
{
    ImgVersion = 8,
    ImgCount = 12,
    ImgNameLength = 16,
    ImgName = 18,
    ImgWidth = 19,
    ImgHeight = 23,
    ImgPatternWidth = 27,
    ImgPatternHeight = 31,
    ImgTransparent = 35,
    ImgKeyColour = 36,
};

QByteArray SmallWaveData()
{
    TDXWaveList list;
    TWaveCollectionItem& a = list.Add();
    a.Name = "A";
    a.SampleRate = 22050;
    a.Channels = 1;
    a.Pcm = QByteArray("\x01\x00\xff\x7f\x00\x80", 6);
    TWaveCollectionItem& b = list.Add();
    b.Name = "openOK";
    b.SampleRate = 44100;
    b.Channels = 2;
    b.Pcm = QByteArray("\x10\x20\x30\x40", 4);
    return TDataFileWaves::Encode(list);
}

// Offsets of the first sound's fields in SmallWaveData().
enum WaveOffset
{
    WavVersion = 8,
    WavCount = 12,
    WavNameLength = 16,
    WavRate = 19,
    WavChannels = 23,
    WavLength = 25,
};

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

TEST_F(DataFileTest, PicturesSurviveRoundTripAndAreReadyToDraw)
{
    Stale();
    FImages.LoadFromFile(Write("Images.dxg", SmallImageData()));

    ASSERT_EQ(FImages.Count(), 2);
    const TPictureCollectionItem& a = FImages.Items(0);
    EXPECT_EQ(a.Name, "A");
    EXPECT_EQ(a.Picture.convertToFormat(QImage::Format_ARGB32), Pixels(3, 2, 1));
    EXPECT_FALSE(a.Transparent);
    EXPECT_EQ(a.DrawingCopy().size(), QSize(3, 2));

    const TPictureCollectionItem& b = FImages.Items(1);
    EXPECT_EQ(b.Name, QString::fromUtf8("Būve"));
    EXPECT_EQ(b.Picture.size(), QSize(4, 3));
    EXPECT_EQ(b.PatternWidth, 2);
    EXPECT_EQ(b.PatternHeight, 3);
    EXPECT_TRUE(b.Transparent);
    EXPECT_EQ(b.TransparentColor & RGB_MASK, 0u);
    // The drawing copy is the first pattern with the key colour cleared.
    ASSERT_EQ(b.DrawingCopy().size(), QSize(2, 3));
    EXPECT_EQ(qAlpha(b.DrawingCopy().pixel(0, 0)), 0);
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

    for (const char* name : {"būve", "BŪVE", "Būve"})
        EXPECT_EQ(&FImages.Find(QString::fromUtf8(name)), &FImages.Items(1)) << name;
    for (const char* name : {"openok", "OPENOK", "OpenOk"})
        EXPECT_EQ(&FWaves.Find(name), &FWaves.Items(1)) << name;

    EXPECT_EQ(ErrorOf([&] { FImages.Find("Name"); }), "Image 'Name' not found");
    EXPECT_EQ(ErrorOf([&] { FWaves.Find("open"); }), "Wave 'open' not found");
    EXPECT_EQ(ErrorOf([&] { FImages.Find(""); }), "Image '' not found");
}

TEST_F(DataFileTest, BadIndexesRaiseTheListError)
{
    FImages.LoadFromFile(Write("Images.dxg", SmallImageData()));
    FWaves.LoadFromFile(Write("sounds.dxw", SmallWaveData()));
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
    EXPECT_EQ(&FImages.Items(2), &added);
    EXPECT_TRUE(added.Name.isEmpty());
    EXPECT_TRUE(added.Picture.isNull());
    EXPECT_FALSE(added.Transparent);
}

TEST_F(DataFileTest, UnopenableFileNamesFullPathAndReason)
{
    Stale();
    const QString missing = FDir.filePath("Images.dxg");
    EXPECT_EQ(ErrorOf([&] { FImages.LoadFromFile(missing); }),
              QString("Cannot open file \"%1\". No such file or directory").arg(missing));
    EXPECT_EQ(FImages.Count(), 0);

    const QString relative = "no-such-folder/sounds.dxw";
    EXPECT_EQ(ErrorOf([&] { FWaves.LoadFromFile(relative); }),
              QString("Cannot open file \"%1\". No such file or directory")
                  .arg(QFileInfo(relative).absoluteFilePath()));
    EXPECT_EQ(FWaves.Count(), 0);

    const QString folder = FDir.path();
    EXPECT_TRUE(ErrorOf([&] {
                    FImages.LoadFromFile(folder);
                }).startsWith(QString("Cannot open file \"%1\". ").arg(folder)));
}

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
        for (qsizetype length = 0; length < data.size(); ++length) {
            SCOPED_TRACE(testing::Message() << FileName(kind) << " cut to " << length << " bytes");
            ExpectRejected(kind, data.left(length), "");
        }
    }
}

TEST_F(DataFileDamageTest, TrailingBytesAreRejected)
{
    ExpectRejected(Kind::Images, SmallImageData() + "x", "1 unexpected bytes after the last item");
    ExpectRejected(Kind::Waves, SmallWaveData() + "xyz", "3 unexpected bytes after the last item");
}

struct Corruption
{
    const char* What;
    qsizetype Offset;
    quint32 Value;
    int Bytes;
    const char* Fault;
};

TEST_F(DataFileDamageTest, CorruptPictureFieldsAreRejected)
{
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
        QByteArray data = Patched(SmallImageData(), c.Offset, c.Value, c.Bytes);
        if (c.Offset == ImgWidth && c.Value == 4096) // keep the height sane too
            data = Patched(data, ImgHeight, 4096, 4);
        ExpectRejected(Kind::Images, data, c.Fault);
    }
}

TEST_F(DataFileDamageTest, CorruptSoundFieldsAreRejected)
{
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
        int rejected = 0;
        for (qsizetype at = 0; at < kind.Data.size(); ++at)
            for (char flip : {'\x01', '\x80', '\xff'}) {
                QByteArray damaged = kind.Data;
                damaged[at] = char(damaged[at] ^ flip);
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
    images.Add().Picture = QImage(4097, 1, QImage::Format_RGB32);
    EXPECT_TRUE(ErrorOf([&] { TDataFileImages::Encode(images); }).contains("cannot be stored"));

    TDXImageList pattern;
    TPictureCollectionItem& item = pattern.Add();
    item.Picture = QImage(4, 4, QImage::Format_RGB32);
    item.PatternWidth = 5;
    EXPECT_TRUE(ErrorOf([&] { TDataFileImages::Encode(pattern); }).contains("cannot be stored"));

    TDXImageList longName;
    longName.Add().Name = QString(256, 'n');
    EXPECT_TRUE(ErrorOf([&] { TDataFileImages::Encode(longName); }).contains("longer than 255"));

    for (int channels : {0, 3}) {
        TDXWaveList waves;
        waves.Add().Channels = channels;
        EXPECT_TRUE(ErrorOf([&] { TDataFileWaves::Encode(waves); }).contains("cannot be stored"));
    }
    TDXWaveList odd;
    odd.Add().Pcm = QByteArray(3, '\0');
    EXPECT_TRUE(ErrorOf([&] { TDataFileWaves::Encode(odd); }).contains("cannot be stored"));
}

TEST(WaveItemPlay, SignalsTheNameThenPlaysOnTheDevice)
{
    TDXWaveList list;
    TWaveCollectionItem& sound = list.Add();
    sound.Name = "openOK";
    QStringList played;
    QObject::connect(&list, &TDXWaveList::Played, [&](const QString& name) { played << name; });

    sound.Play(false); // no device: still signalled
    TDXSound device;   // never initialised: off, so silent
    list.DXSound = &device;
    sound.Play(false);
    EXPECT_EQ(played, QStringList({"openOK", "openOK"}));
}

// ---- WAV files for packing the user's own sounds

QByteArray Chunk(const char* id, const QByteArray& body)
{
    QByteArray out(id, 4);
    out += Patched(QByteArray(4, '\0'), 0, quint32(body.size()), 4) + body;
    if (body.size() % 2)
        out += '\0';
    return out;
}

QByteArray FmtBody(quint16 tag, quint16 channels, quint32 rate, quint16 bits)
{
    QByteArray body(16, '\0');
    body = Patched(body, 0, tag, 2);
    body = Patched(body, 2, channels, 2);
    body = Patched(body, 4, rate, 4);
    body = Patched(body, 8, rate * channels * bits / 8, 4);
    body = Patched(body, 12, channels * bits / 8, 2);
    return Patched(body, 14, bits, 2);
}

QByteArray Riff(const QByteArray& chunks)
{
    return "RIFF" + Patched(QByteArray(4, '\0'), 0, quint32(chunks.size() + 4), 4) + "WAVE" +
           chunks;
}

const QByteArray SomePcm("\x00\x00\x10\x00\xf0\xff\x00\x40", 8);

QByteArray MonoWav()
{
    return Riff(Chunk("fmt ", FmtBody(1, 1, 22050, 16)) + Chunk("data", SomePcm));
}

TEST(WavDecode, ReadsPcmFilesOfEveryUsualLayout)
{
    QByteArray extensible = FmtBody(0xFFFE, 2, 44100, 16);
    extensible += Patched(QByteArray(24, '\0'), 0, 22, 2); // cbSize 22
    extensible = Patched(extensible, 24, 1, 2);            // sub-format PCM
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
        EXPECT_EQ(item.Pcm, SomePcm);
    }
}

TEST(WavDecode, RefusesOtherEncodingsAndDamage)
{
    const QByteArray data = Chunk("data", SomePcm);
    const struct
    {
        const char* What;
        QByteArray File;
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

// ---- The files the build makes next to the game

class DefaultDataFiles : public ::testing::Test
{
protected:
    static QString BinFile(const QString& name)
    {
        return QDir(QCoreApplication::applicationDirPath()).filePath(name);
    }
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(BinFile("Images.dxg")))
            << "build the pelmio_data_files target first";
        FImages.LoadFromFile(BinFile("Images.dxg"));
        FWaves.LoadFromFile(BinFile("sounds.dxw"));
    }
    TDXImageList FImages;
    TDXWaveList FWaves;
};

TEST_F(DefaultDataFiles, HoldBackFacesAndLabelBackground)
{
    ASSERT_EQ(FImages.Count(), 20);
    for (int i = 0; i <= 18; ++i) {
        EXPECT_EQ(FImages.Items(i).Width(), 84) << i;
        EXPECT_EQ(FImages.Items(i).Height(), 84) << i;
        EXPECT_FALSE(FImages.Items(i).Transparent) << i;
        EXPECT_FALSE(FImages.Items(i).DrawingCopy().isNull()) << i;
    }
    // Six cards and five gaps from (220, 10) must fit the 788x531 drawing area.
    const int w = FImages.Items(0).Width(), h = FImages.Items(0).Height();
    EXPECT_LE(220 + 6 * w + 5 * 2, 788);
    EXPECT_LE(10 + 6 * h + 5 * 2, 531);

    const TPictureCollectionItem& name = FImages.Find("name");
    EXPECT_EQ(name.Width(), 140);
    EXPECT_EQ(name.Height(), 25);
    EXPECT_FALSE(name.Transparent);
    const QImage black = name.Picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < black.height(); ++y)
        for (int x = 0; x < black.width(); ++x)
            ASSERT_EQ(black.pixel(x, y) & RGB_MASK, 0u) << x << "," << y;
}

// The colour a face is painted in: its most frequent pixel that is not the
// card, its border or the board behind the corners.
QRgb MainColour(const QImage& face)
{
    const QImage image = face.convertToFormat(QImage::Format_RGB32);
    const QRgb card = image.pixel(10, 10), board = image.pixel(0, 0), border = image.pixel(1, 42);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) & RGB_MASK];
    counts.remove(card & RGB_MASK);
    counts.remove(board & RGB_MASK);
    counts.remove(border & RGB_MASK);
    QRgb best = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(best))
            best = it.key();
    return best;
}

TEST_F(DefaultDataFiles, FacesDifferInShapeAndColour)
{
    ASSERT_GE(FImages.Count(), 19);
    for (int a = 0; a <= 18; ++a)
        for (int b = a + 1; b <= 18; ++b) {
            const QImage& ia = FImages.Items(a).Picture;
            const QImage& ib = FImages.Items(b).Picture;
            EXPECT_NE(ia, ib) << a << " and " << b << " look the same";
            if (a == 0)
                continue; // the back has no shape colour
            const QColor ca = QColor::fromRgb(MainColour(ia)), cb = QColor::fromRgb(MainColour(ib));
            const int distance = std::abs(ca.red() - cb.red()) + std::abs(ca.green() - cb.green()) +
                                 std::abs(ca.blue() - cb.blue());
            EXPECT_GT(distance, 60) << "faces " << a << " and " << b << " share a colour";
        }
}

TEST_F(DefaultDataFiles, HoldTheSixSoundsAudibleAndUnclipped)
{
    EXPECT_EQ(FWaves.Count(), 6);
    for (const char* name : {"conect", "open", "openOK", "openBAD", "selectOK", "selectBAD"}) {
        SCOPED_TRACE(name);
        const TWaveCollectionItem& sound = FWaves.Find(QString(name).toUpper());
        EXPECT_EQ(sound.Name, name);
        EXPECT_EQ(sound.SampleRate, 22050);
        EXPECT_EQ(sound.Channels, 1);
        const auto* samples = reinterpret_cast<const qint16*>(sound.Pcm.constData());
        const qsizetype count = sound.Pcm.size() / 2;
        EXPECT_GT(count, 22050 / 20); // at least 50 ms
        EXPECT_LT(count, 22050 / 2);  // at most half a second
        int peak = 0;
        for (qsizetype i = 0; i < count; ++i)
            peak = std::max(peak, std::abs(int(qFromLittleEndian(samples[i]))));
        EXPECT_GT(peak, 32767 / 10);
        EXPECT_LT(peak, 32767 * 3 / 4);
        // Faded in and out: no click at either end.
        ASSERT_GT(count, 0);
        EXPECT_LT(std::abs(int(qFromLittleEndian(samples[0]))), 200);
        EXPECT_LT(std::abs(int(qFromLittleEndian(samples[count - 1]))), 200);
    }
}

// ---- pelmio-data packing a folder of the user's own files

class PelmioDataTool : public DataFileTest
{
protected:
    // Runs the tool; returns its exit code and keeps what it wrote to stderr.
    int Run(const QStringList& args)
    {
        QProcess tool;
        tool.start(QDir(QCoreApplication::applicationDirPath()).filePath("pelmio-data"), args);
        EXPECT_TRUE(tool.waitForFinished(30000)) << "pelmio-data did not run";
        FErrors = QString::fromUtf8(tool.readAllStandardError());
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }
    QString Folder(const QString& name)
    {
        QDir(FDir.path()).mkpath(name);
        return FDir.filePath(name);
    }
    void WritePictures(const QString& folder)
    {
        for (int i = 0; i <= 18; ++i)
            Pixels(10 + i, 7, quint32(i)).save(QDir(folder).filePath(QString("%1.png").arg(i)));
        Pixels(140, 25, 99).save(QDir(folder).filePath("Name.bmp"));
    }
    // Into the subfolder "sounds" of the test's folder.
    void WriteSounds()
    {
        for (const char* name : {"conect", "open", "openOK", "openBAD", "selectOK", "selectBAD"})
            Write(QString("sounds/%1.wav").arg(name), MonoWav());
    }
    QString FErrors;
};

TEST_F(PelmioDataTool, PacksAFolderOfPicturesInIndexOrder)
{
    const QString folder = Folder("pictures");
    WritePictures(folder);
    const QString out = FDir.filePath("Mine.dxg");
    ASSERT_EQ(Run({"pack-images", folder, out}), 0) << qPrintable(FErrors);

    FImages.LoadFromFile(out);
    ASSERT_EQ(FImages.Count(), 20);
    for (int i = 0; i <= 18; ++i)
        EXPECT_EQ(FImages.Items(i).Picture.convertToFormat(QImage::Format_ARGB32),
                  Pixels(10 + i, 7, quint32(i)))
            << i;
    EXPECT_EQ(FImages.Find("Name").Picture.size(), QSize(140, 25));
}

TEST_F(PelmioDataTool, NamesTheMissingOrUnreadablePicture)
{
    const QString folder = Folder("pictures");
    WritePictures(folder);
    QFile::remove(QDir(folder).filePath("7.png"));
    EXPECT_EQ(Run({"pack-images", folder, FDir.filePath("x.dxg")}), 1);
    EXPECT_TRUE(FErrors.contains("Missing file \"7.png\"")) << qPrintable(FErrors);

    Pixels(3, 3, 7).save(QDir(folder).filePath("7.png"));
    Write("pictures/12.png", "not a picture at all");
    EXPECT_EQ(Run({"pack-images", folder, FDir.filePath("x.dxg")}), 1);
    EXPECT_TRUE(FErrors.contains("Cannot read picture")) << qPrintable(FErrors);
    EXPECT_TRUE(FErrors.contains("12.png")) << qPrintable(FErrors);
    EXPECT_FALSE(QFileInfo::exists(FDir.filePath("x.dxg")));
}

TEST_F(PelmioDataTool, PacksAFolderOfWavFiles)
{
    const QString folder = Folder("sounds");
    WriteSounds();
    const QString out = FDir.filePath("mine.dxw");
    ASSERT_EQ(Run({"pack-sounds", folder, out}), 0) << qPrintable(FErrors);
    FWaves.LoadFromFile(out);
    ASSERT_EQ(FWaves.Count(), 6);
    EXPECT_EQ(FWaves.Find("selectBAD").Pcm, SomePcm);
}

TEST_F(PelmioDataTool, RefusesOtherEncodingsAndBadArguments)
{
    const QString folder = Folder("sounds");
    WriteSounds();
    Write("sounds/openBAD.wav",
          Riff(Chunk("fmt ", FmtBody(1, 1, 22050, 8)) + Chunk("data", SomePcm)));
    EXPECT_EQ(Run({"pack-sounds", folder, FDir.filePath("x.dxw")}), 1);
    EXPECT_TRUE(FErrors.contains("openBAD.wav")) << qPrintable(FErrors);
    EXPECT_TRUE(FErrors.contains("only 16-bit PCM")) << qPrintable(FErrors);

    EXPECT_EQ(Run({"pack-sounds", folder}), 2);
    EXPECT_TRUE(FErrors.contains("usage:")) << qPrintable(FErrors);
}

} // namespace

// The picture and sound lists the build makes next to the game: the card
// faces, the label background and the six sounds.
#include "TDXImageList.h"
#include "TDXWaveList.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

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
    // The 16-point label text, drawn up to 4 pixels down, needs 29 rows
    // with its descenders.
    EXPECT_GE(name.Height(), 29);
    EXPECT_LE(name.Height(), 2 * 25) << "a label reaches at most into the next row";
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

} // namespace

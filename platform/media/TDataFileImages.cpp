/*
 * Turns a picture list into bytes and back. Both directions handle signature, version and count
 * first, then item by item the name, picture size, pattern size, transparency flag, key colour and
 * 32-bit pixels, row after row without padding. Reading stops with an Exception at the first
 * fault, while writing checks each picture before its bytes go out. ReadItem and WriteItem must
 * keep the same field order and widths.
 */
#include "TDataFileImages.h"

#include "Exception.h"
#include "TDXImageList.h"
#include "TDataFileReader.h"
#include "TDataFileWriter.h"

#include <QtEndian>

namespace {
// Name length, four sizes, flag and key colour: what even an empty picture
// takes, so a declared count can be checked against the bytes present.
constexpr qsizetype MinItemBytes = 2 + 4 * 4 + 1 + 4;
// sizeof counts the zero byte that closes the literal; it is not part of the signature.
const QByteArrayView MagicBytes(TDataFileImages::Magic, sizeof(TDataFileImages::Magic) - 1);
} // namespace

void TDataFileImages::Decode(QByteArrayView data, const QString& fileName, TDXImageList& list)
{
    TDataFileReader in(data, fileName);
    const quint32 count =
        in.ListHeader(MagicBytes, Version, MaxCount, MinItemBytes, QStringLiteral("picture"));
    for (quint32 i = 0; i < count; ++i)
        ReadItem(in, list.Add());
    in.ExpectEnd();
}

void TDataFileImages::ReadItem(TDataFileReader& in, TPictureCollectionItem& item)
{
    item.Name = in.Name(MaxNameBytes);
    const QString what = QStringLiteral("picture \"%1\": ").arg(item.Name);
    const int width = int(in.U32In(0, MaxSide, what + QStringLiteral("the width")));
    const int height = int(in.U32In(0, MaxSide, what + QStringLiteral("the height")));
    // A 0x0 picture is valid and simply empty, but 0x5 is refused because only one side is zero.
    if ((width == 0) != (height == 0))
        in.Fail(what + QStringLiteral("%1x%2 pixels").arg(width).arg(height));
    // The picture's own size is the upper limit, so a pattern never reaches outside it; 0 is
    // accepted.
    item.PatternWidth =
        int(in.U32In(0, quint32(width), what + QStringLiteral("the pattern width")));
    item.PatternHeight =
        int(in.U32In(0, quint32(height), what + QStringLiteral("the pattern height")));
    const quint8 transparent = in.U8();
    if (transparent > 1)
        in.Fail(what + QStringLiteral("transparent flag %1").arg(transparent));
    item.Transparent = transparent == 1;
    item.TransparentColor = in.U32In(0, 0xFFFFFF, what + QStringLiteral("the key colour"));

    // Bytes() checks the pixels are all there before the image is made.
    const char* pixels = in.Bytes(qsizetype(width) * height * 4).data();
    // An empty picture keeps this null image.
    item.Picture = QImage();
    if (width > 0) {
        item.Picture = QImage(width, height, QImage::Format_ARGB32);
        if (item.Picture.isNull())
            in.Fail(what + QStringLiteral("not enough memory for the pixels"));
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(item.Picture.scanLine(y));
            // File rows are packed at width * 4 bytes: in a picture 10 pixels wide, row 2 starts
            // at byte 80. Each pixel is turned into the machine's own byte order.
            qFromLittleEndian<quint32>(pixels + qsizetype(y) * width * 4, width, line);
        }
    }
}

QByteArray TDataFileImages::Encode(const TDXImageList& list)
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
void TDataFileImages::CheckStorable(const TPictureCollectionItem& item)
{
    // A null picture measures 0x0 and passes only with a 0x0 pattern.
    const QSize size = item.Picture.size();
    if (size.width() > MaxSide || size.height() > MaxSide || item.PatternWidth < 0 ||
        item.PatternHeight < 0 || item.PatternWidth > size.width() ||
        item.PatternHeight > size.height())
        throw Exception(
            QStringLiteral("Picture \"%1\" cannot be stored: %2x%3 pixels, pattern %4x%5")
                .arg(item.Name)
                .arg(size.width())
                .arg(size.height())
                .arg(item.PatternWidth)
                .arg(item.PatternHeight));
}

void TDataFileImages::WriteItem(TDataFileWriter& out, const TPictureCollectionItem& item)
{
    // Gives each pixel the four-byte layout ReadItem expects, whatever format the picture is held
    // in.
    const QImage image = item.Picture.convertToFormat(QImage::Format_ARGB32);
    CheckStorable(item);
    out.Name(item.Name, MaxNameBytes);
    out.U32(quint32(image.width()));
    out.U32(quint32(image.height()));
    out.U32(quint32(item.PatternWidth));
    out.U32(quint32(item.PatternHeight));
    out.U8(item.Transparent ? 1 : 0);
    // ReadItem refuses a key colour above 0xFFFFFF, so the top byte is dropped: 0xFF102030 is
    // stored as 0x102030.
    out.U32(item.TransparentColor & RGB_MASK);
    // One buffer serves all rows; each pass overwrites it fully, so it need not start out zeroed.
    QByteArray line(qsizetype(image.width()) * 4, Qt::Uninitialized);
    for (int y = 0; y < image.height(); ++y) {
        qToLittleEndian<quint32>(image.constScanLine(y), image.width(), line.data());
        out.Raw(line);
    }
}

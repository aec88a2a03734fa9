/*
 * Cuts a picture file into a row of equal icons after replacing its background colour.
 * LoadIconStrip reads the whole file, has BitmapEndsEarly reject bitmaps that are cut short, lets
 * Qt decode the rest, recolours the pixels that match the top-left one and copies the cells out
 * from left to right. The caller's vector is cleared only after the error checks, so a failed load
 * leaves it as it was.
 */
#include "draw_icons.h"

#include <qm_trace.h>

#include <QFile>
#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace sorvane {

namespace {

// Goes from the highest byte down, so bytes 34 12 give 0x1234. The caller must make sure the range
// lies within the data.
uint32_t LittleEndian(const QByteArray& data, qsizetype at, int bytes)
{
    uint32_t value = 0;
    for (int k = bytes - 1; k >= 0; --k)
        value = value << 8 | uint8_t(data[at + k]);
    return value;
}

// Qt reads a bitmap that ends before its pixel data does as if it were whole
// (the missing rows come out as garbage). Here the file must hold all the
// pixel data its headers declare. Anything but a bitmap is left to the reader.
bool BitmapEndsEarly(const QByteArray& data)
{
    if (!data.startsWith("BM"))
        return false;
    // The fields read for the 12-byte header end at byte 26; those of the longer headers end at
    // byte 38, tested below.
    if (data.size() < 26)
        return true;
    const int64_t pixels = LittleEndian(data, 10, 4);
    const uint32_t header = LittleEndian(data, 14, 4);
    int64_t width = 0, height = 0, bits = 0, compression = 0, imageSize = 0;
    if (header == 12) {  // the oldest header: 16-bit sizes, never compressed
        width = LittleEndian(data, 18, 2);
        height = LittleEndian(data, 20, 2);
        bits = LittleEndian(data, 24, 2);
    } else {
        if (data.size() < 38)
            return true;
        width = int32_t(LittleEndian(data, 18, 4));
        // A negative height marks rows stored from the top down. Widening comes before abs because
        // the lowest 32-bit value has no positive counterpart in 32 bits.
        height = std::abs(int64_t(int32_t(LittleEndian(data, 22, 4))));
        bits = LittleEndian(data, 28, 2);
        compression = LittleEndian(data, 30, 4);
        imageSize = LittleEndian(data, 34, 4);
    }
    constexpr int64_t BI_RGB = 0, BI_BITFIELDS = 3;
    const bool plain = compression == BI_RGB || compression == BI_BITFIELDS;
    // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, which gives 32 bytes.
    const int64_t rowBytes = (std::max<int64_t>(width, 0) * bits + 31) / 32 * 4;
    return data.size() < pixels + (plain ? rowBytes * height : imageSize);
}

} // namespace

_result LoadIconStrip(QVector<QPixmap>& icons, int width, int height, TColor background, const QString& file)
{
    if (width < 1 || height < 1) {
        TraceAssert(false, u"LoadIconStrip: invalid icon size %dx%d", width, height);
        return _ERROR;
    }
    QFile source(file);
    // A file that cannot be opened gives empty data, which loadFromData refuses, so both failures
    // share one branch.
    const QByteArray data = source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
    QImage picture;
    if (BitmapEndsEarly(data) || !picture.loadFromData(data)) {
        Trace(1, u"LoadIconStrip: could not load \"%s\"", file);
        return _ERROR;
    }
    if (picture.height() < height) {
        Trace(1, u"LoadIconStrip: \"%s\" is lower than one icon (%d < %d)", file, picture.height(), height);
        return _ERROR;
    }
    const bool transparent = background == clNone;
    picture = picture.convertToFormat(transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Read before the loop, which overwrites this very pixel first.
    const QRgb key = picture.isNull() || picture.width() == 0 ? 0 : picture.pixel(0, 0);
    const QRgb replacement = transparent ? qRgba(0, 0, 0, 0) : ToQRgb(background);
    for (int y = 0; y < picture.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if (line[x] == key)
                line[x] = replacement;
    }
    icons.clear();
    // A partial icon at the right is dropped: 50 pixels at width 16 give 3 icons. A picture
    // narrower than one icon gives an empty vector and still _OK.
    const int count = picture.width() / width;
    icons.reserve(count);
    for (int i = 0; i < count; ++i)
        icons.append(QPixmap::fromImage(picture.copy(i * width, 0, width, height)));
    return _OK;
}

} // namespace sorvane

/*
 * Writes an image as an uncompressed 24-bit BMP into one byte array allocated up front. The sizes
 * are checked in 64 bits and the image is brought to RGB32. The fixed 54-byte header is filled in,
 * then rows are copied bottom-up as blue-green-red in bands of 256, looking for a cancel before
 * each band and reporting the percent done after it.
 */
#include "picture/save/bmp_writer.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace picture {

namespace {

// Little-endian, as every BMP field is stored.
void put16(char* at, std::uint16_t v)
{
    at[0] = char(v & 0xFF);
    at[1] = char(v >> 8);
}

void put32(char* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = char((v >> (8 * i)) & 0xFF);
}

} // namespace

QByteArray encodeBmp24(const QImage& image, const EncodeControl& control)
{
    if (image.isNull())
        return {};
    const qint64 width = image.width();
    const qint64 height = image.height();
    // For example, a width of 5 gives 15 bytes of pixels, rounded up to a stride of 16.
    const qint64 stride = bmpStride(width);
    // Sizes in 64 bits first: the header stores them in 32.
    const qint64 imageSize = stride * height;
    const qint64 fileSize = kBmpHeaderSize + imageSize;
    // Both limits count: the header's 32-bit size field and what a QByteArray can hold.
    if (fileSize > std::numeric_limits<std::uint32_t>::max()
        || fileSize > std::numeric_limits<qsizetype>::max())
        return {};

    // Rows are read below as QRgb words, so any other format is converted first; a failed
    // conversion gives a null image.
    const QImage rgb = image.format() == QImage::Format_RGB32 ? image
                                                               : image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull())
        return {};

    QByteArray out(qsizetype(fileSize), '\0'); // padding bytes and reserved fields stay 0
    char* h = out.data();
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, std::uint32_t(fileSize));
    put32(h + 10, kBmpHeaderSize);
    // Offsets follow the BMP layout: 14 holds the information header's size, 26 the plane count,
    // 28 the bits per pixel; compression at 30 stays 0, meaning none.
    put32(h + 14, 40);
    put32(h + 18, std::uint32_t(width));
    put32(h + 22, std::uint32_t(height)); // positive: bottom-up rows
    put16(h + 26, 1);
    put16(h + 28, 24);
    put32(h + 34, std::uint32_t(imageSize));

    // Stored rows go bottom-up, in bands; a cancel is looked at before each.
    constexpr qint64 kBandRows = 256;
    char* row = h + kBmpHeaderSize;
    for (qint64 done = 0; done < height;) {
        if (control.cancelled())
            return {};
        const qint64 end = std::min(done + kBandRows, height);
        for (; done < end; ++done, row += stride) {
            // Stored row `done` comes from source row height-1-done, so the first stored row is
            // the image's bottom one.
            const auto* src = reinterpret_cast<const QRgb*>(rgb.constScanLine(int(height - 1 - done)));
            char* dst = row;
            for (qint64 x = 0; x < width; ++x) {
                const QRgb p = src[x];
                *dst++ = char(qBlue(p));
                *dst++ = char(qGreen(p));
                *dst++ = char(qRed(p));
            }
        }
        // Reported after each band; a height of 600 gives 42, 85, then 100.
        control.bandDone(int(done * 100 / height));
    }
    return out;
}

} // namespace picture

/*
 * Decodes a picture's kept bytes for showing, either whole or only a chosen region, with the
 * region given as it looks after turning and mirroring. limitsFor maps that region and the wanted
 * cover size back onto the upright picture through uprightRect, so the decoder crops and scales in
 * the file's own orientation. decode then turns and mirrors the upright result to match what the
 * box shows. GIFs give their first composed frame, cropped by hand; every other format goes to
 * decodePicture, with PNGs inside icons handed to Qt.
 */
#include "picture/box/picture_source.h"

#include "picture/box/picture_box.h"
#include "picture/decoders/decoders.h"
#include "picture/gif/gif_composer.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>
#include <span>

namespace picture {

// PNG images inside icons are decoded by Qt, within the same limits.
DecodeResult decodePngWithQt(std::span<const std::uint8_t> data)
{
    // fromRawData wraps the span without copying it, so `data` must outlive the reader; it does,
    // as both live only in this call.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "png");
    // The header size is checked against dimensionsAllowed before any pixels are decoded, so an
    // oversized PNG is refused without allocating its pixels.
    const QSize size = reader.size();
    if (!size.isValid())
        return DecodeResult::refuse(DecodeError::Damaged, "PNG image missing");
    if (!dimensionsAllowed(size.width(), size.height()))
        return DecodeResult::refuse(DecodeError::BadSize, "PNG image too large");
    QImage image = reader.read();
    if (image.isNull())
        return DecodeResult::refuse(DecodeError::Damaged, "PNG image cannot be decoded");
    image = image.convertToFormat(QImage::Format_ARGB32);
    Image out;
    out.width = image.width();
    out.height = image.height();
    out.hasAlpha = image.hasAlphaChannel();
    out.pixels.resize(std::size_t(out.width) * out.height);
    // ARGB32 keeps one 32-bit word per pixel, so each scanline copies straight into the packed
    // row-major pixel vector.
    for (int y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        std::copy(row, row + out.width, out.pixels.begin() + std::ptrdiff_t(y) * out.width);
    }
    return DecodeResult::accept(std::move(out));
}

QSize turnedSize(QSize upright, int quarterTurns)
{
    // A negative odd count also transposes, since -1 % 2 is -1, which is true.
    return quarterTurns % 2 ? upright.transposed() : upright;
}

PixelRect uprightRect(const Region& region, QSize upright)
{
    const int W = upright.width(), H = upright.height();
    const QSize turned = turnedSize(upright, region.quarterTurns);
    // Undo the mirror in the turned picture first, then the turn.
    int x0 = region.rect.left(), x1 = region.rect.left() + region.rect.width();
    const int y0 = region.rect.top(), y1 = region.rect.top() + region.rect.height();
    // Mirroring is undone within the turned width: with a turned width of 100, x 10..30 becomes
    // 70..90.
    if (region.mirrored) {
        const int m0 = turned.width() - x1, m1 = turned.width() - x0;
        x0 = m0, x1 = m1;
    }
    // Folds negative turns into 0..3, so -1 is handled as 3.
    switch (((region.quarterTurns % 4) + 4) % 4) {
    case 1: // turned (tx, ty) shows upright (ty, H - 1 - tx)
        return {y0, H - x1, y1 - y0, x1 - x0};
    case 2:
        // Example: upright 100 x 50 with x 10..30 and y 5..15 gives {70, 35, 20, 10}.
        return {W - x1, H - y1, x1 - x0, y1 - y0};
    case 3: // turned (tx, ty) shows upright (W - 1 - ty, tx)
        return {W - y1, x0, y1 - y0, x1 - x0};
    default:
        return {x0, y0, x1 - x0, y1 - y0};
    }
}

QImage turnAndMirror(const QImage& upright, const Region& region)
{
    QImage out = upright;
    // The picture is turned first and then mirrored, the reverse of the order in which uprightRect
    // undoes them.
    if (const int q = ((region.quarterTurns % 4) + 4) % 4; q != 0)
        out = out.transformed(QTransform().rotate(90.0 * q));
    if (region.mirrored)
        out = out.mirrored(true, false);
    return out;
}

QSize PictureSource::shownSize() const
{
    return region ? region->rect.size() : uprightSize;
}

DecodeLimits PictureSource::limitsFor(QSize cover, const std::atomic<bool>* cancel) const
{
    DecodeLimits limits;
    limits.cancel = cancel;
    if (region) {
        limits.region = uprightRect(*region, uprightSize);
        // The cover is asked of the part as it lies upright.
        cover = turnedSize(cover, region->quarterTurns);
    }
    limits.coverWidth = std::max(0, cover.width());
    limits.coverHeight = std::max(0, cover.height());
    return limits;
}

QImage PictureSource::decode(QSize cover, const std::atomic<bool>* cancel, QString* error) const
{
    const std::span<const std::uint8_t> data = asSpan(bytes);
    const DecodeLimits limits = limitsFor(cover, cancel);
    DecodeResult r;
    if (recognizeFormat(data) == Format::Gif) {
        GifComposer composer(data);
        composer.setCancel(cancel);
        if (!composer.next())
            r = DecodeResult::refuse(DecodeError::NoImage, "GIF without a frame");
        else
            r = limits.region ? DecodeResult::accept(cropImage(composer.image(), *limits.region))
                              : DecodeResult::accept(composer.image());
        // An empty crop means the region fell outside the frame.
        if (r.ok() && r.image->pixels.empty())
            r = DecodeResult::refuse(DecodeError::BadSize, "region outside the picture");
    } else {
        r = decodePicture(data, decodePngWithQt, limits);
    }
    if (!r.ok()) {
        // On failure the reason goes to `error` only if one is given, and a null image is
        // returned.
        if (error)
            *error = QString::fromStdString(r.detail);
        return {};
    }
    QImage image = toQImage(std::move(*r.image));
    return region ? turnAndMirror(image, *region) : image;
}

} // namespace picture

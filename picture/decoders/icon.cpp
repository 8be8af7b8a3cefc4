/*
 * Decodes ICO and CUR files. decodeIcon reads the directory, picks one entry, cuts its bytes out
 * of the file and gives them to the caller's PNG decoder or to decodeIconDib. decodeIconDib
 * decodes the colour rows with the shared DIB code. It then clears the pixels the AND mask marks,
 * unless 32-bit pixels carry their own alpha. Both paths end by setting hasAlpha from the pixels.
 */
#include "picture/decoders/decoders.h"
#include "picture/decoders/dib.h"

#include <algorithm>

namespace picture {

using namespace detail;

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

DecodeResult decodeIconDib(Bytes b, const DecodeLimits& limits)
{
    DibInfo info;
    std::string why;
    if (const DecodeError error = readDibInfo(b, 0, info, why); error != DecodeError::None)
        return DecodeResult::refuse(error, "icon: " + why);
    // The stored height covers the colour image and the AND mask below it.
    const std::int64_t width = info.width;
    // Example: a stored height of 64 gives a 32-row picture. Negative heights are refused here, so
    // icon rows are always decoded bottom-up.
    const std::int64_t height = info.height / 2;
    if (info.height < 0 || !dimensionsAllowed(width, height))
        return DecodeResult::refuse(DecodeError::BadSize, "icon: bad image size");

    // Example: 8 bits with clrUsed 0 put the pixels at 40 + 4 * 256 = 1064.
    const std::uint64_t xorAt = info.headerSize + 4 * std::uint64_t(dibStoredTableEntries(info));
    const std::uint64_t xorRow = dibRowBytes(width, info.bits);
    if (!holds(b, xorAt, xorRow * (height - 1) + dibRowBytesUnpadded(width, info.bits)))
        return DecodeResult::refuse(DecodeError::Truncated, "icon: image data is cut short");

    const auto palette = readColourTable(b, info.headerSize, dibTableEntries(info));
    Image img = makeImage(static_cast<int>(width), static_cast<int>(height));
    bool alphaUsed = false;
    if (info.bits == 32) {
        // Icons with an alpha channel carry it in the fourth byte; older
        // 32-bit icons leave it zero and rely on the mask instead.
        for (std::int64_t row = 0; row < height && !alphaUsed; ++row) {
            const std::uint8_t* p = b.data() + xorAt + row * xorRow;
            for (std::int64_t x = 0; x < width; ++x)
                if (p[4 * x + 3] != 0) {
                    alphaUsed = true;
                    break;
                }
        }
    }
    if (!decodeDibRows(b, xorAt, false, info.bits, palette, alphaUsed, img, limits))
        return DecodeResult::refuse(DecodeError::Cancelled, "icon: decoding cancelled");

    // The AND mask, one bit per pixel, bottom-up: 1 means transparent.
    const std::uint64_t maskAt = xorAt + xorRow * height;
    const std::uint64_t maskRow = dibRowBytes(width, 1);
    // The mask is used only when all its rows are present; without it the picture stays as the
    // colour rows left it.
    if (!alphaUsed && holds(b, maskAt, maskRow * height)) {
        for (std::int64_t row = 0; row < height; ++row) {
            const std::uint8_t* m = b.data() + maskAt + row * maskRow;
            std::uint32_t* dst = img.pixels.data() + (height - 1 - row) * width;
            for (std::int64_t x = 0; x < width; ++x)
                if (m[x >> 3] & (0x80 >> (x & 7)))
                    dst[x] = 0;
        }
    }
    img.hasAlpha = anyTransparent(img);
    return DecodeResult::accept(std::move(img));
}

} // namespace

DecodeResult decodeIcon(std::span<const std::uint8_t> b, const PngDecoder& png, const DecodeLimits& limits)
{
    if (!holds(b, 0, 6) || le16(b, 0) != 0 || (le16(b, 2) != 1 && le16(b, 2) != 2))
        return DecodeResult::refuse(DecodeError::NotRecognised, "icon: not an icon directory");
    // Only directory entries that the file really holds take part.
    const std::size_t count = std::min<std::size_t>(le16(b, 4), (b.size() - 6) / 16);
    if (count == 0)
        return DecodeResult::refuse(DecodeError::NoImage, "icon: empty directory");

    // The first 32-pixel-wide entry with 16 colours or more, else the last.
    std::size_t chosen = count - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t e = 6 + 16 * i;
        // Byte 0 of an entry is its width and byte 2 its colour count.
        if (b[e] == 32 && b[e + 2] >= 16) {
            chosen = i;
            break;
        }
    }
    const std::size_t e = 6 + 16 * chosen;
    const std::uint64_t size = le32(b, e + 8);
    const std::uint64_t offset = le32(b, e + 12);
    // Once the offset passes this check, the entry's size is cut down to the bytes left in the
    // file.
    if (offset >= b.size())
        return DecodeResult::refuse(DecodeError::Truncated, "icon: image lies beyond the end of the file");
    // The directory's size only bounds the image; its own header decides.
    const Bytes image = b.subspan(offset, std::min<std::uint64_t>(size, b.size() - offset));

    if (image.size() >= 8 && std::equal(std::begin(kPngSignature), std::end(kPngSignature), image.begin())) {
        if (!png)
            return DecodeResult::refuse(DecodeError::Unsupported, "icon: PNG image and no PNG decoder");
        DecodeResult r = png(image);
        if (!r.ok())
            return r;
        // The hook's answer is checked like a decoder's own: the dimensions must be within the
        // limits, and the pixel count must match them.
        if (!dimensionsAllowed(r.image->width, r.image->height)
            || r.image->pixels.size() != std::size_t(r.image->width) * std::size_t(r.image->height))
            return DecodeResult::refuse(DecodeError::BadSize, "icon: PNG image of a bad size");
        r.image->hasAlpha = anyTransparent(*r.image);
        return r;
    }
    return decodeIconDib(image, limits);
}

} // namespace picture

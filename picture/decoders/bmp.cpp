/*
 * Decodes an uncompressed BMP file into an Image. It checks the signature, lets readDibInfo vet
 * the information header, and checks the size limits and that every pixel row lies in the file
 * before it allocates. It then fills the picture from the rows at bfOffBits, using the colour
 * table that follows the information header.
 */
#include "picture/decoders/decoders.h"
#include "picture/decoders/dib.h"

#include <climits>

namespace picture {

using namespace detail;

DecodeResult decodeBmp(std::span<const std::uint8_t> b, const DecodeLimits& limits)
{
    constexpr std::size_t kFileHeader = 14;
    // The 14-byte file header plus the 40 bytes that every accepted information header starts
    // with; readDibInfo checks longer headers itself.
    if (!holds(b, 0, kFileHeader + 40))
        return DecodeResult::refuse(DecodeError::Truncated, "BMP: file too short for its headers");
    if (b[0] != 'B' || b[1] != 'M')
        return DecodeResult::refuse(DecodeError::NotRecognised, "BMP: no BM signature");
    DibInfo info;
    std::string why;
    if (const DecodeError error = readDibInfo(b, kFileHeader, info, why); error != DecodeError::None)
        return DecodeResult::refuse(error, "BMP: " + why);
    if (info.width <= 0 || info.height == 0 || info.height == INT_MIN)
        return DecodeResult::refuse(DecodeError::BadSize, "BMP: width or height is zero or negative");
    const bool topDown = info.height < 0;
    const std::int64_t width = info.width;
    const std::int64_t height = topDown ? -std::int64_t(info.height) : info.height;
    if (!dimensionsAllowed(width, height))
        return DecodeResult::refuse(DecodeError::BadSize, "BMP: picture too large");

    // bfSize and biSizeImage are often wrong; only the bytes really present
    // count. Every row must be there before anything is allocated.
    const std::uint64_t offset = le32(b, 10);
    // Height is at least 1 here. Example: width 3 at 24 bits gives padded rows of (72 + 31) / 32 *
    // 4 = 12 bytes and an unpadded last row of 9, so a 2-row picture needs 12 + 9 = 21 bytes from
    // the offset.
    const std::uint64_t needed = dibRowBytes(width, info.bits) * (height - 1)
        + dibRowBytesUnpadded(width, info.bits);
    if (!holds(b, offset, needed))
        return DecodeResult::refuse(DecodeError::Truncated, "BMP: pixel data is cut short");

    // Entries the file does not hold are left out of the table, and pixels whose index points at
    // them become opaque black.
    const auto palette = readColourTable(b, kFileHeader + info.headerSize, dibTableEntries(info));
    Image img = makeImage(static_cast<int>(width), static_cast<int>(height));
    if (!decodeDibRows(b, offset, topDown, info.bits, palette, false, img, limits))
        return DecodeResult::refuse(DecodeError::Cancelled, "BMP: decoding cancelled");
    return DecodeResult::accept(std::move(img));
}

} // namespace picture

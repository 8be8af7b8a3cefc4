/*
 * Recognizes a picture's format from its first six bytes and hands the bytes to that format's
 * decoder. A region asked of any format but JPEG is met by decoding the whole picture and cropping
 * it afterwards. GIF bytes are recognized but refused here.
 */
#include "picture/decoders/decoders.h"

namespace picture {

Format recognizeFormat(std::span<const std::uint8_t> b)
{
    if (b.size() < 6)
        return Format::None;
    // This is the little-endian image count of an icon or cursor directory; a count of zero keeps
    // those headers from matching.
    const unsigned count = b[4] | (b[5] << 8);
    // The order matters: the first test that matches decides.
    if (b[0] == 0x42 && b[1] == 0x4D)
        return Format::Bmp;
    if (b[0] == 0xFF && b[1] == 0xD8)
        return Format::Jpeg;
    if (b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0 && count != 0)
        return Format::Ico;
    if (b[0] == 0 && b[1] == 0 && b[2] == 2 && b[3] == 0 && count != 0)
        return Format::Cur;
    if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8' && (b[4] == '7' || b[4] == '9') && b[5] == 'a')
        return Format::Gif;
    // PCX matches on signature 0x0A, encoding 1 and the bits per pixel in byte 3. Version 3 with 1
    // bit is taken as monochrome, and any version up to 5 with 8 bits as 256-colour.
    if (b[0] == 0x0A && b[1] <= 5 && b[2] == 1 && b[3] == 8)
        return Format::Pcx256;
    if (b[0] == 0x0A && b[1] == 3 && b[2] == 1 && b[3] == 1)
        return Format::PcxMono;
    return Format::None;
}

namespace {

// The part of a picture that was asked for, cut from the whole one.
DecodeResult cutRegion(DecodeResult whole, const PixelRect& region)
{
    if (!whole.ok())
        return whole;
    Image part = cropImage(*whole.image, region);
    // An empty crop means the region missed the picture.
    if (part.pixels.empty())
        return DecodeResult::refuse(DecodeError::BadSize, "region outside the picture");
    return DecodeResult::accept(std::move(part));
}

} // namespace

DecodeResult decodePicture(std::span<const std::uint8_t> bytes, const PngDecoder& png, const DecodeLimits& limits)
{
    const Format format = recognizeFormat(bytes);
    if (limits.region && format != Format::Jpeg) {
        // Decoded whole at its own size, then cut; a JPEG decodes its part alone.
        DecodeLimits whole = limits;
        whole.region.reset();
        // Because the copy has no region, the recursive call goes straight to the decoders, and
        // clearing the cover sizes leaves no scaled size to aim for.
        whole.coverWidth = whole.coverHeight = 0;
        return cutRegion(decodePicture(bytes, png, whole), *limits.region);
    }
    switch (format) {
    case Format::Bmp: return decodeBmp(bytes, limits);
    case Format::Jpeg: return decodeJpeg(bytes, limits);
    case Format::Ico:
    case Format::Cur: return decodeIcon(bytes, png, limits);
    case Format::Pcx256:
    case Format::PcxMono: return decodePcx(bytes, limits);
    case Format::Gif: return DecodeResult::refuse(DecodeError::Unsupported, "GIF is decoded by the GIF reader");
    case Format::None: break;
    }
    return DecodeResult::refuse(DecodeError::NotRecognised, "not a recognised picture format");
}

} // namespace picture

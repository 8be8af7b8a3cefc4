#pragma once
// The JPEG decoder asked for a region, as the picture box and the renders
// ask when a square of the picture is chosen: the region and the cover come
// from the input's bytes, so the fuzzer steers them along with the file.

#include "picture/decoders/decoders.h"

#include <cstdint>
#include <span>

namespace fuzz {

// The region is taken from a hash of the input's first bytes and its
// length, so the same file always asks for the same region and a file of
// the regressions replays the same way every time.
inline picture::DecodeResult decodeJpegRegion(std::span<const std::uint8_t> bytes)
{
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < bytes.size() && i < 64; ++i)
        h = (h ^ bytes[i]) * 16777619u;
    h ^= std::uint32_t(bytes.size());
    picture::DecodeLimits limits;
    // Near the top left and not too large, so that most pictures hold some of it.
    limits.region = picture::PixelRect{int(h & 0x1F), int((h >> 5) & 0x1F), int(1 + ((h >> 10) & 0xFF)),
                                       int(1 + ((h >> 18) & 0xFF))};
    const int cover = int((h >> 28) & 0xF) * 64; // 0: full scale
    limits.coverWidth = cover;
    limits.coverHeight = cover;
    return picture::decodeJpeg(bytes, limits);
}

} // namespace fuzz

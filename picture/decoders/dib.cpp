/*
 * Reads the DIB layout for BMP files and icon images. readDibInfo vets the header, and the two
 * table-count helpers size the colour table, one for reading it and one for skipping past it.
 * readColourTable turns the table into opaque ARGB words, makeImage allocates the output and
 * decodeDibRows fills it. decodeDibRows reads without bounds checks, so callers must first check
 * that the bytes hold every row.
 */
#include "picture/decoders/dib.h"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace picture::detail {

DecodeError readDibInfo(Bytes b, std::size_t at, DibInfo& info, std::string& why)
{
    auto refuse = [&why](DecodeError error, std::string detail) {
        why = std::move(detail);
        return error;
    };
    // Forty bytes are checked first so that the size field can be read; the full declared size is
    // checked once it is known.
    if (!holds(b, at, 40))
        return refuse(DecodeError::Truncated, "the information header is cut short");
    info.headerSize = le32(b, at);
    // 40 is the classic header; 52, 56, 108 (V4) and 124 (V5) extend it with
    // fields that matter only for compressed or colour-managed data.
    switch (info.headerSize) {
    case 40: case 52: case 56: case 108: case 124:
        break;
    default:
        return refuse(DecodeError::Unsupported,
                      "information header of " + std::to_string(info.headerSize) + " bytes is not supported");
    }
    if (!holds(b, at, info.headerSize))
        return refuse(DecodeError::Truncated, "the information header is cut short");
    info.width = le32s(b, at + 4);
    info.height = le32s(b, at + 8);
    info.planes = le16(b, at + 12);
    info.bits = le16(b, at + 14);
    info.compression = le32(b, at + 16);
    // The fields at offsets 20 to 31 are not read.
    info.clrUsed = le32(b, at + 32);
    if (info.planes != 1)
        return refuse(DecodeError::Unsupported, "plane count " + std::to_string(info.planes) + " is not 1");
    if (info.compression != 0)
        return refuse(DecodeError::Unsupported, "compression " + std::to_string(info.compression) + " is not supported");
    switch (info.bits) {
    case 1: case 4: case 8: case 24: case 32:
        break;
    default:
        return refuse(DecodeError::Unsupported, std::to_string(info.bits) + " bits per pixel are not supported");
    }
    return DecodeError::None;
}

std::uint32_t dibTableEntries(const DibInfo& info)
{
    if (info.bits > 8)
        return 0;
    const std::uint32_t full = 1u << info.bits;
    // Example: at 4 bits the full table is 16 entries, so a clrUsed of 0 or 300 gives 16 and a
    // clrUsed of 5 gives 5.
    return info.clrUsed == 0 || info.clrUsed > full ? full : info.clrUsed;
}

std::uint32_t dibStoredTableEntries(const DibInfo& info)
{
    // Example: 8 bits with clrUsed 0 give 256, 4 bits with clrUsed 300 give 300, and 24 bits with
    // clrUsed 3 give 3.
    return info.bits <= 8 && info.clrUsed == 0 ? (1u << info.bits) : info.clrUsed;
}

std::vector<std::uint32_t> readColourTable(Bytes b, std::uint64_t at, std::uint32_t entries)
{
    std::vector<std::uint32_t> table;
    if (at >= b.size())
        return table;
    // Only whole 4-byte entries count; a partial entry at the end of the bytes is dropped.
    const std::uint64_t held = (b.size() - at) / 4;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(entries, held));
    table.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t p = static_cast<std::size_t>(at) + 4 * i;
        // Entries are stored as blue, green, red, then a byte that is ignored; alpha is forced
        // opaque.
        table.push_back(opaque(b[p + 2], b[p + 1], b[p]));
    }
    return table;
}

bool decodeDibRows(Bytes b, std::uint64_t at, bool topDown, unsigned bits,
                   const std::vector<std::uint32_t>& palette, bool withAlpha, Image& out,
                   const DecodeLimits& limits)
{
    const auto width = static_cast<std::size_t>(out.width);
    const auto height = static_cast<std::size_t>(out.height);
    const std::uint64_t stride = dibRowBytes(width, bits);
    // Example: 4 bits give 0xF. The mask is unused at 24 and 32 bits.
    const std::uint32_t mask = bits <= 8 ? (1u << bits) - 1 : 0;
    auto lookup = [&](std::uint32_t index) {
        return index < palette.size() ? palette[index] : 0xFF000000u;
    };
    for (std::size_t row = 0; row < height; ++row) {
        if (limits.cancelled())
            return false;
        const std::uint8_t* src = b.data() + at + row * stride;
        // Stored row 0 is the top row only when topDown; otherwise rows are stored bottom first.
        const std::size_t y = topDown ? row : height - 1 - row;
        std::uint32_t* dst = out.pixels.data() + y * width;
        switch (bits) {
        case 1: case 4: case 8:
            for (std::size_t x = 0; x < width; ++x) {
                const std::size_t bit = x * bits;
                // Pixels fill each byte from its most significant bits. Example at 4 bits: x = 2
                // gives bit 8, byte 1, shift 4 (the high nibble); x = 3 gives bit 12, byte 1,
                // shift 0.
                const unsigned shift = 8 - bits - (bit & 7);
                dst[x] = lookup((src[bit >> 3] >> shift) & mask);
            }
            break;
        case 24:
            for (std::size_t x = 0; x < width; ++x, src += 3)
                dst[x] = opaque(src[2], src[1], src[0]);
            break;
        case 32:
            for (std::size_t x = 0; x < width; ++x, src += 4) {
                const std::uint32_t alpha = withAlpha ? src[3] : 0xFFu;
                dst[x] = (alpha << 24) | (std::uint32_t(src[2]) << 16) | (std::uint32_t(src[1]) << 8) | src[0];
            }
            break;
        }
    }
    return true;
}

Image makeImage(int width, int height)
{
    Image img;
    img.width = width;
    img.height = height;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Reserving fixes the buffer's address before any element is written. resize() below stays
    // within the reserved capacity, so the range advised is the one that the zero fill then
    // writes.
    img.pixels.reserve(count);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // A large picture is touched page by page on its first write, and on
    // virtual machines each page fault is dear: a 24-megapixel buffer costs
    // more in 4 KiB faults than its JPEG takes to decode. Huge pages, where
    // the system grants them, cut the number of faults by 512.
    constexpr std::uintptr_t kHuge = 2u << 20;
    if (count * sizeof(std::uint32_t) >= 4 * kHuge) {
        const auto first = reinterpret_cast<std::uintptr_t>(img.pixels.data());
        // Only whole 2 MiB spans inside the buffer are advised: the start rounds up and the end
        // rounds down to a 2 MiB boundary. The threshold above is 8 MiB, that is 2,097,152 pixels.
        const std::uintptr_t begin = (first + kHuge - 1) & ~(kHuge - 1);
        const std::uintptr_t end = (first + count * sizeof(std::uint32_t)) & ~(kHuge - 1);
        if (end > begin)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#endif
    img.pixels.resize(count);
    return img;
}

} // namespace picture::detail

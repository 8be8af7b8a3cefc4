/*
 * Builds GIF byte streams for tests. GifBuilder appends blocks to its out_ buffer in exactly the
 * order its methods are called, and raw() can append any bytes, so the caller chooses the sequence
 * (screen, optional loop, comment or control, images, trailer) and nothing here checks it. Image
 * pixels go through optional interlace reordering, then compressIndices, which emits GIF
 * variable-width LZW codes via CodeWriter (least significant bit first). gifImageData wraps the
 * result in length-prefixed sub-blocks. movingBands combines these into a looping animated test
 * image.
 */
#include "tests/support/gif_builder.h"

#include <algorithm>
#include <unordered_map>

namespace picture {

// Gives the smallest table size exponent, from 1 to 8, whose 2^bits holds the colour count; for
// example 5 colours give 3, 0 or 1 give 1, and more than 256 stay at 8.
int paletteBits(std::size_t colours)
{
    int bits = 1;
    while ((std::size_t(1) << bits) < colours && bits < 8)
        ++bits;
    return bits;
}

// Writes the minimum code size, then the data in sub-blocks of at most 255 bytes, each preceded by
// its length, and ends with a zero-length block; for example 300 bytes become blocks of 255 and
// 45, then a 0.
std::vector<std::uint8_t> gifImageData(int minCodeSize, const std::vector<std::uint8_t>& packed)
{
    std::vector<std::uint8_t> out;
    out.push_back(std::uint8_t(minCodeSize));
    for (std::size_t i = 0; i < packed.size(); i += 255) {
        const std::size_t n = std::min<std::size_t>(255, packed.size() - i);
        out.push_back(std::uint8_t(n));
        out.insert(out.end(), packed.begin() + std::ptrdiff_t(i), packed.begin() + std::ptrdiff_t(i + n));
    }
    out.push_back(0);
    return out;
}

namespace {

// Packs variable-width codes least significant bit first.
class CodeWriter {
public:
    void put(int code, int width)
    {
        // Appends the code above the bits still pending, then flushes every complete byte, so
        // codes cross byte boundaries as GIF requires.
        acc_ |= std::uint32_t(code) << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            data_.push_back(std::uint8_t(acc_ & 0xFF));
            acc_ >>= 8;
            bits_ -= 8;
        }
    }
    std::vector<std::uint8_t> finish(int minCodeSize)
    {
        // Writes the final partial byte, with its unused high bits zero, before wrapping the data
        // in sub-blocks.
        if (bits_ > 0)
            data_.push_back(std::uint8_t(acc_ & 0xFF));
        return gifImageData(minCodeSize, data_);
    }

private:
    std::vector<std::uint8_t> data_;
    std::uint32_t acc_ = 0;
    int bits_ = 0;
};

} // namespace

std::vector<std::uint8_t> compressIndices(const std::vector<std::uint8_t>& indices, int minCodeSize)
{
    // With minCodeSize 2, clear is 4, end-of-information is 5, the first free code is 6, and codes
    // start 3 bits wide.
    const int clear = 1 << minCodeSize;
    const int eoi = clear + 1;
    CodeWriter w;
    int width = minCodeSize + 1;
    int next = clear + 2;
    // Maps a prefix code shifted left by 8 and combined with the next index to its table code;
    // prefixes stay below 4096, so the key fits in 32 bits.
    std::unordered_map<std::uint32_t, int> table;
    w.put(clear, width);
    if (indices.empty()) {
        w.put(eoi, width);
        return w.finish(minCodeSize);
    }
    // Masking wraps any index too large for the code size into range.
    const int mask = clear - 1;
    int prefix = indices[0] & mask;
    for (std::size_t i = 1; i < indices.size(); ++i) {
        const int c = indices[i] & mask;
        const std::uint32_t key = std::uint32_t(prefix) << 8 | std::uint32_t(c);
        // While the extended string is already in the table, the match keeps growing and nothing
        // is written yet.
        if (auto it = table.find(key); it != table.end()) {
            prefix = it->second;
            continue;
        }
        w.put(prefix, width);
        // The decoder widens its codes once the entry this step adds no
        // longer fits; it learns of the entry one code later than we do.
        if (next >= (1 << width) && width < 12)
            ++width;
        // At 4096 entries the table is full: a clear code is written and width and numbering
        // restart from their initial values.
        if (next < 4096) {
            table.emplace(key, next++);
        } else {
            w.put(clear, width);
            table.clear();
            width = minCodeSize + 1;
            next = clear + 2;
        }
        prefix = c;
    }
    // Flushes the last pending match, then adds the same widening step the decoder would take
    // before it reads end-of-information.
    w.put(prefix, width);
    if (next >= (1 << width) && width < 12)
        ++width;
    w.put(eoi, width);
    return w.finish(minCodeSize);
}

void GifBuilder::word(int value)
{
    out_.push_back(std::uint8_t(value & 0xFF));
    out_.push_back(std::uint8_t((value >> 8) & 0xFF));
}

void GifBuilder::palette(const std::vector<GifRgb>& colours, int bits)
{
    // Pads the table to 2^bits entries with GifRgb{}, since the header's size field allows only
    // powers of two.
    for (int i = 0; i < (1 << bits); ++i) {
        const GifRgb c = std::size_t(i) < colours.size() ? colours[std::size_t(i)] : GifRgb{};
        out_.insert(out_.end(), {c.r, c.g, c.b});
    }
}

GifBuilder& GifBuilder::screen(int width, int height, const std::vector<GifRgb>& globalPalette,
                               int backgroundIndex, bool gif89)
{
    const char* stamp = gif89 ? "GIF89a" : "GIF87a";
    out_.insert(out_.end(), stamp, stamp + 6);
    word(width);
    word(height);
    const int bits = paletteBits(globalPalette.size());
    // Bits 4 to 6 give a colour resolution of 7 and the low bits encode the table size as bits -
    // 1; 0x80 marks that a global table follows.
    std::uint8_t flags = std::uint8_t((7 << 4) | (bits - 1));
    if (!globalPalette.empty())
        flags |= 0x80;
    out_.push_back(flags);
    out_.push_back(std::uint8_t(backgroundIndex));
    out_.push_back(0); // aspect ratio
    if (!globalPalette.empty())
        palette(globalPalette, bits);
    return *this;
}

GifBuilder& GifBuilder::control(int disposal, int delayHundredths, int transparentIndex)
{
    // Graphic Control Extension: introducer, label and a 4-byte body. Disposal goes in bits 2 to
    // 4, and bit 0 says that a transparent index is present; a negative transparentIndex means
    // none.
    out_.insert(out_.end(), {0x21, 0xF9, 0x04});
    std::uint8_t flags = std::uint8_t((disposal & 7) << 2);
    if (transparentIndex >= 0)
        flags |= 1;
    out_.push_back(flags);
    word(delayHundredths);
    out_.push_back(std::uint8_t(transparentIndex >= 0 ? transparentIndex : 0));
    out_.push_back(0);
    return *this;
}

GifBuilder& GifBuilder::loop(int count)
{
    const char* app = "NETSCAPE2.0";
    // NETSCAPE2.0 application extension with a 3-byte sub-block, where sub-block id 1 carries the
    // loop count; a count of 0 means loop forever.
    out_.insert(out_.end(), {0x21, 0xFF, 0x0B});
    out_.insert(out_.end(), app, app + 11);
    out_.insert(out_.end(), {0x03, 0x01});
    word(count);
    out_.push_back(0);
    return *this;
}

GifBuilder& GifBuilder::comment(std::string_view text)
{
    // Comment Extension; the text is split into sub-blocks of at most 255 bytes, ending with a
    // zero-length block.
    out_.insert(out_.end(), {0x21, 0xFE});
    for (std::size_t i = 0; i < text.size(); i += 255) {
        const std::size_t n = std::min<std::size_t>(255, text.size() - i);
        out_.push_back(std::uint8_t(n));
        out_.insert(out_.end(), text.begin() + std::ptrdiff_t(i), text.begin() + std::ptrdiff_t(i + n));
    }
    out_.push_back(0);
    return *this;
}

GifBuilder& GifBuilder::image(const GifImageBlock& block)
{
    out_.push_back(0x2C);
    word(block.left);
    word(block.top);
    word(block.width);
    word(block.height);
    const int bits = paletteBits(block.localPalette.size());
    std::uint8_t flags = 0;
    // 0x80 marks a local colour table, with its size in the low 3 bits; 0x40 marks interlaced
    // rows.
    if (!block.localPalette.empty())
        flags |= std::uint8_t(0x80 | (bits - 1));
    if (block.interlaced)
        flags |= 0x40;
    out_.push_back(flags);
    if (!block.localPalette.empty())
        palette(block.localPalette, bits);

    int codeSize = block.minCodeSize;
    // A minCodeSize of 0 means it is derived from the highest pixel index, with a floor of 2; for
    // example a top index of 5 gives paletteBits(6) = 3, and a top index of 1 gives 2.
    if (codeSize == 0) {
        const std::uint8_t top =
            block.pixels.empty() ? 0 : *std::max_element(block.pixels.begin(), block.pixels.end());
        codeSize = std::max(2, paletteBits(std::size_t(top) + 1));
    }

    std::vector<std::uint8_t> order = block.pixels;
    const std::size_t w = std::size_t(std::max(block.width, 0));
    // Reorders rows only when the pixel count is exactly width × height; otherwise the pixels are
    // compressed in the order given.
    if (block.interlaced && w > 0 && block.pixels.size() == w * std::size_t(block.height)) {
        order.clear();
        static const int start[] = {0, 4, 2, 1};
        static const int step[] = {8, 8, 4, 2};
        // Four passes emit rows 0, 8, 16…, then 4, 12…, then 2, 6, 10…, then every odd row.
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < block.height; y += step[pass])
                order.insert(order.end(), block.pixels.begin() + std::ptrdiff_t(std::size_t(y) * w),
                             block.pixels.begin() + std::ptrdiff_t(std::size_t(y + 1) * w));
    }
    const std::vector<std::uint8_t> data = compressIndices(order, codeSize);
    out_.insert(out_.end(), data.begin(), data.end());
    return *this;
}

GifBuilder& GifBuilder::trailer()
{
    out_.push_back(0x3B);
    return *this;
}

GifBuilder& GifBuilder::raw(const std::vector<std::uint8_t>& bytes)
{
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return *this;
}

std::vector<std::uint8_t> movingBands(int side, int frames, int delayHundredths)
{
    // A full 256-entry palette, so every byte value is a valid index.
    std::vector<GifRgb> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[std::size_t(i)] = {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7)};
    GifBuilder b;
    // One global screen and palette, set to loop forever.
    b.screen(side, side, palette).loop(0);
    for (int f = 0; f < frames; ++f) {
        GifImageBlock img;
        img.width = side;
        img.height = side;
        img.pixels.resize(std::size_t(side) * std::size_t(side));
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                img.pixels[std::size_t(y) * std::size_t(side) + std::size_t(x)] =
                    std::uint8_t(((x + y) / 4 + f * 3 + (x * y) / 2000) & 0xFF);
        // Disposal 1 leaves each frame in place under the next one, with the given delay between
        // frames.
        b.control(1, delayHundredths).image(img);
    }
    return b.trailer().bytes();
}

} // namespace picture

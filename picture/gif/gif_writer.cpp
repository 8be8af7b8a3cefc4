#include "picture/gif/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace picture {

namespace {

constexpr std::uint8_t kImageIntroducer = 0x2C;
constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kApplicationLabel = 0xFF;

// Skips data sub-blocks from `pos`; the position after the terminator, or
// nothing when the bytes end first.
std::optional<std::size_t> skipSubBlocks(std::span<const std::uint8_t> b, std::size_t pos)
{
    while (pos < b.size()) {
        const std::size_t n = b[pos];
        ++pos;
        if (n == 0)
            return pos;
        pos += n;
    }
    return std::nullopt;
}

std::size_t tableBytes(std::uint8_t flags)
{
    return (flags & 0x80) ? std::size_t(3) << ((flags & 0x07) + 1) : 0;
}

// The colours of a frame, and each pixel's index among them.
struct Indexed {
    std::vector<std::uint8_t> table; // r g b, a power of two entries (at least 2)
    std::vector<std::uint8_t> indices;
    int transparent = -1;
};

// The entry of the first `used` of `table` closest to `rgb`.
std::uint8_t nearestEntry(const std::vector<std::uint8_t>& table, int used, std::uint32_t rgb)
{
    const int r = int(rgb >> 16), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < used; ++i) {
        const int dr = table[std::size_t(i) * 3] - r, dg = table[std::size_t(i) * 3 + 1] - g,
                  db = table[std::size_t(i) * 3 + 2] - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance)
            best = i, bestDistance = d;
    }
    return std::uint8_t(best);
}

int roundUpToPowerOfTwo(int n)
{
    int p = 2;
    while (p < n)
        p *= 2;
    return p;
}

// The pixels (of a w x h rectangle) as indices into at most `colours`
// entries, plus the transparent index for the pixels marked in `clear`.
bool indexFrame(const std::vector<std::uint32_t>& px, const std::vector<bool>& clear, bool useClear, Indexed& out)
{
    const int colours = useClear ? 255 : 256;
    const std::size_t n = px.size();
    out.indices.assign(n, 0);
    // Exact colours when there are few enough.
    std::unordered_map<std::uint32_t, int> exact;
    for (std::size_t i = 0; i < n && int(exact.size()) <= colours; ++i)
        if (!(useClear && clear[i]))
            exact.emplace(px[i] & 0xFFFFFFu, int(exact.size()));
    int used = 0;
    if (int(exact.size()) <= colours) {
        used = int(exact.size());
        out.table.assign(std::size_t(roundUpToPowerOfTwo(used + (useClear ? 1 : 0))) * 3, 0);
        for (const auto& [rgb, index] : exact) {
            out.table[std::size_t(index) * 3] = std::uint8_t(rgb >> 16);
            out.table[std::size_t(index) * 3 + 1] = std::uint8_t(rgb >> 8);
            out.table[std::size_t(index) * 3 + 2] = std::uint8_t(rgb);
        }
        for (std::size_t i = 0; i < n; ++i)
            if (!(useClear && clear[i]))
                out.indices[i] = std::uint8_t(exact[px[i] & 0xFFFFFFu]);
    } else {
        // giflib's median cut over the pixels that show.
        std::vector<std::size_t> shown;
        shown.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            if (!(useClear && clear[i]))
                shown.push_back(i);
        const std::size_t m = shown.size();
        std::vector<GifByteType> r(m), g(m), b(m), index(m);
        for (std::size_t k = 0; k < m; ++k) {
            const std::uint32_t p = px[shown[k]];
            r[k] = GifByteType(p >> 16);
            g[k] = GifByteType(p >> 8);
            b[k] = GifByteType(p);
        }
        std::vector<GifColorType> map(256);
        int size = colours;
        if (m > 0xFFFFFFFFu
            || GifQuantizeBuffer(unsigned(m), 1, &size, r.data(), g.data(), b.data(), index.data(), map.data()) != GIF_OK)
            return false;
        used = std::clamp(size, 1, colours);
        out.table.assign(std::size_t(roundUpToPowerOfTwo(used + (useClear ? 1 : 0))) * 3, 0);
        for (int i = 0; i < used; ++i) {
            out.table[std::size_t(i) * 3] = map[std::size_t(i)].Red;
            out.table[std::size_t(i) * 3 + 1] = map[std::size_t(i)].Green;
            out.table[std::size_t(i) * 3 + 2] = map[std::size_t(i)].Blue;
        }
        // The cut assigns each colour its box's entry; the nearest entry is
        // often another one, at the boxes' edges.
        std::unordered_map<std::uint32_t, std::uint8_t> nearest;
        for (std::size_t k = 0; k < m; ++k) {
            const std::uint32_t rgb = px[shown[k]] & 0xFFFFFFu;
            auto [at, added] = nearest.try_emplace(rgb, index[k]);
            if (added)
                at->second = nearestEntry(out.table, used, rgb);
            out.indices[shown[k]] = at->second;
        }
    }
    out.transparent = -1;
    if (useClear) {
        out.transparent = used;
        for (std::size_t i = 0; i < n; ++i)
            if (clear[i])
                out.indices[i] = std::uint8_t(used);
    }
    return true;
}

} // namespace

GifFacts readGifFacts(std::span<const std::uint8_t> b)
{
    GifFacts facts;
    if (b.size() < 13 || std::memcmp(b.data(), "GIF", 3) != 0)
        return facts;
    std::size_t pos = 13 + tableBytes(b[10]);
    while (pos < b.size()) {
        const std::uint8_t block = b[pos];
        if (block == kTrailer)
            break;
        if (block == kImageIntroducer) {
            if (pos + 10 > b.size())
                break;
            ++facts.images;
            pos += 10 + tableBytes(b[pos + 9]);
            if (pos >= b.size())
                break;
            const auto next = skipSubBlocks(b, pos + 1); // after the LZW code size
            if (!next)
                break;
            pos = *next;
        } else if (block == kExtensionIntroducer) {
            if (pos + 2 > b.size())
                break;
            const std::uint8_t label = b[pos + 1];
            // NETSCAPE2.0: an 11-byte identifier, then a sub-block 1, loop lo, loop hi.
            if (label == kApplicationLabel && pos + 19 <= b.size() && b[pos + 2] == 11
                && std::memcmp(b.data() + pos + 3, "NETSCAPE2.0", 11) == 0 && b[pos + 14] >= 3 && b[pos + 15] == 1)
                facts.loopCount = b[pos + 16] | (b[pos + 17] << 8);
            const auto next = skipSubBlocks(b, pos + 2);
            if (!next)
                break;
            pos = *next;
        } else {
            break;
        }
    }
    return facts;
}

GifWriter::GifWriter(int width, int height, std::optional<int> loopCount)
    : width_(width)
    , height_(height)
{
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
        return;
    int error = 0;
    file_ = EGifOpen(this, &GifWriter::output, &error);
    if (!file_)
        return;
    EGifSetGifVersion(file_, true);
    ok_ = true;
    loopCount_ = loopCount;
}

GifWriter::~GifWriter()
{
    if (file_)
        EGifCloseFile(file_, nullptr);
}

int GifWriter::output(GifFileType* file, const std::uint8_t* data, int length)
{
    auto* self = static_cast<GifWriter*>(file->UserData);
    self->bytes_.insert(self->bytes_.end(), data, data + length);
    return length;
}

bool GifWriter::putLoopCount(int loopCount)
{
    const std::uint8_t id[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    const std::uint8_t loop[] = {1, std::uint8_t(loopCount & 0xFF), std::uint8_t(loopCount >> 8)};
    return EGifPutExtensionLeader(file_, APPLICATION_EXT_FUNC_CODE) == GIF_OK
        && EGifPutExtensionBlock(file_, sizeof id, id) == GIF_OK
        && EGifPutExtensionBlock(file_, sizeof loop, loop) == GIF_OK
        && EGifPutExtensionTrailer(file_) == GIF_OK;
}

bool GifWriter::addFrame(std::span<const std::uint32_t> pixels, int delayMs)
{
    if (!ok_ || pixels.size() != std::size_t(width_) * std::size_t(height_)) {
        ok_ = false;
        return false;
    }
    // The rectangle that changed since the frame before (all of the first).
    int x0 = 0, y0 = 0, x1 = width_, y1 = height_;
    const bool first = previous_.empty();
    if (!first) {
        x0 = width_, y0 = height_, x1 = 0, y1 = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const std::size_t i = std::size_t(y) * std::size_t(width_) + std::size_t(x);
                if ((pixels[i] ^ previous_[i]) & 0xFFFFFFu) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
                    y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
                }
            }
        if (x1 <= x0) // nothing changed: one clear pixel keeps the frame and its delay
            x0 = 0, y0 = 0, x1 = 1, y1 = 1;
    }
    const int w = x1 - x0, h = y1 - y0;
    std::vector<std::uint32_t> px(std::size_t(w) * std::size_t(h));
    std::vector<bool> clear(px.size(), false);
    std::size_t unchanged = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t from = std::size_t(y0 + y) * std::size_t(width_) + std::size_t(x0 + x);
            const std::size_t to = std::size_t(y) * std::size_t(w) + std::size_t(x);
            px[to] = pixels[from];
            if (!first && !((pixels[from] ^ previous_[from]) & 0xFFFFFFu)) {
                clear[to] = true;
                ++unchanged;
            }
        }
    Indexed indexed;
    if (!indexFrame(px, clear, unchanged > 0, indexed)) {
        ok_ = false;
        return false;
    }

    if (first && !putScreen(indexed.table)) {
        ok_ = false;
        return false;
    }
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT; // the next frame draws over this one
    gcb.UserInputFlag = false;
    gcb.DelayTime = std::clamp((delayMs + 5) / 10, 0, 65535);
    gcb.TransparentColor = indexed.transparent;
    GifByteType control[4];
    EGifGCBToExtension(&gcb, control);
    if (EGifPutExtension(file_, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_OK) {
        ok_ = false;
        return false;
    }

    // The first frame's colours are the global table; a later frame with
    // the very same table needs no local one.
    ColorMapObject* local = nullptr;
    if (!first && indexed.table != globalTable_) {
        local = makeMap(indexed.table);
        if (!local) {
            ok_ = false;
            return false;
        }
    }
    bool ok = EGifPutImageDesc(file_, x0, y0, w, h, false, local) == GIF_OK;
    GifFreeMapObject(local);
    for (int y = 0; ok && y < h; ++y)
        ok = EGifPutLine(file_, indexed.indices.data() + std::size_t(y) * std::size_t(w), w) == GIF_OK;
    ok_ = ok;
    if (ok) {
        previous_.assign(pixels.begin(), pixels.end());
        ++frames_;
    }
    return ok;
}

ColorMapObject* GifWriter::makeMap(const std::vector<std::uint8_t>& table)
{
    ColorMapObject* map = GifMakeMapObject(int(table.size() / 3), nullptr);
    if (map)
        std::memcpy(map->Colors, table.data(), table.size());
    return map;
}

bool GifWriter::putScreen(const std::vector<std::uint8_t>& table)
{
    globalTable_ = table;
    ColorMapObject* global = makeMap(table);
    const bool ok = global && EGifPutScreenDesc(file_, width_, height_, 8, 0, global) == GIF_OK
                 && (!loopCount_ || putLoopCount(std::clamp(*loopCount_, 0, 65535)));
    GifFreeMapObject(global);
    return ok;
}

std::vector<std::uint8_t> GifWriter::finish()
{
    if (!file_)
        return {};
    int error = 0;
    const bool closed = EGifCloseFile(file_, &error) == GIF_OK; // writes the trailer
    file_ = nullptr;
    if (!ok_ || !closed || frames_ == 0)
        return {};
    ok_ = false; // nothing more can be added
    return std::move(bytes_);
}

} // namespace picture

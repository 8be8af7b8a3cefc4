#include "picture/gif/gif_writer.h"

#include "picture/gif/quantizer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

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

int roundUpToPowerOfTwo(int n)
{
    int p = 2;
    while (p < n)
        p *= 2;
    return p;
}

// A table as the file holds it: r g b of each colour, then black spare
// entries up to a power of two (with at least `spare` of them).
std::vector<std::uint8_t> tableOf(const std::vector<std::uint32_t>& palette, bool spare)
{
    const int entries = int(palette.size()) + (spare ? 1 : 0);
    std::vector<std::uint8_t> table(std::size_t(roundUpToPowerOfTwo(entries)) * 3, 0);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        table[i * 3] = std::uint8_t(palette[i] >> 16);
        table[i * 3 + 1] = std::uint8_t(palette[i] >> 8);
        table[i * 3 + 2] = std::uint8_t(palette[i]);
    }
    return table;
}

double meanError(const QuantizedPixels& q)
{
    return q.shown ? q.squaredError / double(q.shown) : 0;
}

// Whether a later frame is drawn with the global table, from the mean
// squared errors (per pixel, over the three channels) of its changed
// pixels on that table and on a table of their own, and the first frame's
// on the global table. The global table is taken when it shows them no
// worse than twice what the first frame got, give or take a level in each
// channel, or within a tenth of their own table. Twice: background that a
// moving object uncovers was not there when the table was chosen and comes
// out somewhat worse than the rest, yet drawn with the same colours it
// matches the background around it, where a table of its own would set it
// apart. When the first frame came out exact, so must the later ones.
constexpr double kOverFirstFrame = 2.0;
constexpr double kLevelInEachChannel = 3.0;
constexpr double kOverOwnTable = 1.1;

bool globalIsGoodEnough(double onGlobal, double firstFrame)
{
    return onGlobal <= kOverFirstFrame * firstFrame + (firstFrame > 0 ? kLevelInEachChannel : 0.0);
}

bool globalIsAsGood(double onGlobal, double ownTable)
{
    return onGlobal <= kOverOwnTable * ownTable;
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

GifWriter::GifWriter(int width, int height, std::optional<int> loopCount, const std::atomic<bool>* cancel)
    : width_(width)
    , height_(height)
    , cancel_(cancel)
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
    if (!ok_ || cancelled() || pixels.size() != std::size_t(width_) * std::size_t(height_)) {
        ok_ = false;
        return false;
    }
    if (frames_ == 0) {
        // Kept until it is known whether frames follow.
        first_.assign(pixels.begin(), pixels.end());
        firstDelayMs_ = delayMs;
    } else {
        if (written_ == 0) {
            const std::vector<std::uint32_t> first = std::move(first_);
            if (!writeFrame(first, firstDelayMs_, true))
                return false;
        }
        if (!writeFrame(pixels, delayMs, true))
            return false;
    }
    ++frames_;
    return true;
}

bool GifWriter::writeFrame(std::span<const std::uint32_t> pixels, int delayMs, bool animated)
{
    const auto fail = [this] {
        ok_ = false;
        return false;
    };
    // The rectangle that changed since the frame before (all of the first).
    int x0 = 0, y0 = 0, x1 = width_, y1 = height_;
    const bool first = written_ == 0;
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
    std::vector<std::uint8_t> clear(first ? 0 : px.size(), 0);
    std::size_t unchanged = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t from = std::size_t(y0 + y) * std::size_t(width_) + std::size_t(x0 + x);
            const std::size_t to = std::size_t(y) * std::size_t(w) + std::size_t(x);
            px[to] = pixels[from];
            if (!first && !((pixels[from] ^ previous_[from]) & 0xFFFFFFu)) {
                clear[to] = 1;
                ++unchanged;
            }
        }
    if (cancelled())
        return fail();

    // The frame's colours: a table of its own, or the global one.
    const bool useClear = unchanged > 0;
    std::span<const std::uint8_t> skip;
    if (useClear)
        skip = clear;
    QuantizedPixels q;
    bool onGlobal = false;
    if (first) {
        // An animation's first table keeps a spare entry for the later frames' transparent pixels.
        q = quantizePixels(px, skip, animated ? 255 : 256);
        if (q.palette.empty())
            q.palette.push_back(0);
        global_ = q.palette;
        globalError_ = meanError(q);
        if (!putScreen(tableOf(global_, animated)))
            return fail();
    } else {
        q = mapToPalette(px, skip, global_);
        onGlobal = useClear ? global_.size() < globalTable_.size() / 3 : true; // room for the transparent entry
        if (onGlobal && !globalIsGoodEnough(meanError(q), globalError_)) {
            QuantizedPixels own = quantizePixels(px, skip, useClear ? 255 : 256);
            if (!globalIsAsGood(meanError(q), meanError(own)))
                onGlobal = false, q = std::move(own);
        } else if (!onGlobal) {
            q = quantizePixels(px, skip, useClear ? 255 : 256);
        }
        if (q.palette.empty())
            q.palette.push_back(0);
    }
    const int transparent = useClear ? int(q.palette.size()) : -1;
    if (useClear)
        for (std::size_t i = 0; i < clear.size(); ++i)
            if (clear[i])
                q.indices[i] = std::uint8_t(transparent);

    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT; // the next frame draws over this one
    gcb.UserInputFlag = false;
    gcb.DelayTime = std::clamp((delayMs + 5) / 10, 0, 65535);
    gcb.TransparentColor = transparent;
    GifByteType control[4];
    EGifGCBToExtension(&gcb, control);
    if (EGifPutExtension(file_, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_OK)
        return fail();

    ColorMapObject* local = nullptr;
    if (!first && !onGlobal) {
        local = makeMap(tableOf(q.palette, useClear));
        if (!local)
            return fail();
    } else if (file_->Image.ColorMap) {
        // giflib drops the table of the image before, without freeing it,
        // when the next image has none.
        GifFreeMapObject(file_->Image.ColorMap);
        file_->Image.ColorMap = nullptr;
    }
    const bool put = EGifPutImageDesc(file_, x0, y0, w, h, false, local) == GIF_OK;
    GifFreeMapObject(local);
    if (!put || !putRows(q.indices, w, h))
        return fail();
    previous_.assign(pixels.begin(), pixels.end());
    ++written_;
    return true;
}

bool GifWriter::putRows(const std::vector<std::uint8_t>& indices, int w, int h)
{
    for (int y0 = 0; y0 < h; y0 += kBandRows) {
        if (cancelled())
            return false;
        for (int y = y0; y < std::min(h, y0 + kBandRows); ++y)
            if (EGifPutLine(file_, const_cast<GifPixelType*>(indices.data()) + std::size_t(y) * std::size_t(w), w)
                != GIF_OK)
                return false;
        if (bandObserver_)
            bandObserver_();
    }
    return true;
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
    if (ok_ && frames_ > 0 && written_ == 0) {
        const std::vector<std::uint32_t> still = std::move(first_);
        writeFrame(still, firstDelayMs_, false);
    }
    int error = 0;
    const bool closed = EGifCloseFile(file_, &error) == GIF_OK; // writes the trailer
    file_ = nullptr;
    if (!ok_ || !closed || written_ == 0 || cancelled())
        return {};
    ok_ = false; // nothing more can be added
    return std::move(bytes_);
}

} // namespace picture

#pragma once
// Writes GIF files through giflib: frame after frame of 32-bit pixels, each
// reduced to a colour table of at most 256 entries (the exact colours when
// the frame has no more, giflib's median-cut quantizer otherwise), the
// first frame's table as the file's global one and a local table on every
// frame that needs other colours. From the second frame on, pixels that
// did not change since the frame before are left transparent and the frame
// is cut to the rectangle that changed, which the LZW coder packs far
// tighter. No Qt: plain giflib and the standard library.
//
// Also the few facts of an existing file that writing its animation again
// needs: how many images it holds and its loop count.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct ColorMapObject;
struct GifFileType;

namespace picture {

struct GifFacts {
    int images = 0;                // image descriptors, as far as the blocks could be walked
    std::optional<int> loopCount;  // the NETSCAPE2.0 loop count (0: forever), absent when none
};

// Walks the blocks without decoding a pixel; stops at the trailer, at the
// end of the bytes or at the first block it cannot walk.
GifFacts readGifFacts(std::span<const std::uint8_t> bytes);

class GifWriter {
public:
    // A logical screen of width x height pixels; loopCount is written as a
    // NETSCAPE2.0 extension when given (0 plays forever).
    GifWriter(int width, int height, std::optional<int> loopCount);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // One frame of width x height pixels 0xAARRGGBB (alpha is ignored:
    // every pixel is shown opaque), shown for delayMs (rounded to the
    // hundredths the format stores). False once anything failed.
    bool addFrame(std::span<const std::uint32_t> pixels, int delayMs);
    // The whole file; empty when a frame or the end could not be written.
    std::vector<std::uint8_t> finish();

    int frames() const { return frames_; }

private:
    static int output(GifFileType* file, const std::uint8_t* data, int length);
    static ColorMapObject* makeMap(const std::vector<std::uint8_t>& table);
    // The logical screen with the first frame's colours, then the loop count.
    bool putScreen(const std::vector<std::uint8_t>& table);
    bool putLoopCount(int loopCount);

    int width_ = 0, height_ = 0;
    std::optional<int> loopCount_;
    GifFileType* file_ = nullptr;
    bool ok_ = false;
    int frames_ = 0;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint32_t> previous_; // the frame before, as given
    std::vector<std::uint8_t> globalTable_; // the first frame's colours, r g b
};

} // namespace picture

#pragma once
// Writes GIF files through giflib: frame after frame of 32-bit pixels, each
// reduced to a colour table of at most 256 entries by the quantiser of
// quantizer.h (the exact colours when the frame has no more; no
// dithering). The first frame's table is the file's global one. From the
// second frame on, pixels that did not change since the frame before are
// left transparent and the frame is cut to the rectangle that changed,
// which the LZW coder packs far tighter; such a frame is drawn with the
// global table whenever that shows its changed pixels about as well as a
// table of its own would, so the colours hold still from frame to frame,
// and carries a local table otherwise. No Qt: plain giflib and the
// standard library.
//
// Also the few facts of an existing file that writing its animation again
// needs: how many images it holds and its loop count.

#include <atomic>
#include <cstdint>
#include <functional>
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
    // NETSCAPE2.0 extension when given (0 plays forever). Once `cancel`
    // (when given) is set, the writer stops at its next band of rows or
    // frame and gives no file.
    GifWriter(int width, int height, std::optional<int> loopCount, const std::atomic<bool>* cancel = nullptr);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // One frame of width x height pixels 0xAARRGGBB (alpha is ignored:
    // every pixel is shown opaque), shown for delayMs (rounded to the
    // hundredths the format stores). False once anything failed or the
    // writer was cancelled.
    //
    // The first frame is encoded when the second comes or at finish(): a
    // still picture gets all 256 entries, the first frame of an animation
    // 255 and a spare one, so later frames can use its table with their
    // unchanged pixels transparent.
    bool addFrame(std::span<const std::uint32_t> pixels, int delayMs);
    // The whole file; empty when a frame or the end could not be written,
    // or the writer was cancelled.
    std::vector<std::uint8_t> finish();

    // The frames taken so far.
    int frames() const { return frames_; }

    // Rows are compressed kBandRows at a time; `cancel` is looked at before
    // each band, and the observer (when set) is told after each one.
    static constexpr int kBandRows = 16;
    void setBandObserver(std::function<void()> observer) { bandObserver_ = std::move(observer); }

private:
    static int output(GifFileType* file, const std::uint8_t* data, int length);
    static ColorMapObject* makeMap(const std::vector<std::uint8_t>& table);
    bool cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }
    // Encodes one frame; `animated` says whether frames follow the first.
    bool writeFrame(std::span<const std::uint32_t> pixels, int delayMs, bool animated);
    // The logical screen with the first frame's colours, then the loop count.
    bool putScreen(const std::vector<std::uint8_t>& table);
    bool putLoopCount(int loopCount);
    bool putRows(const std::vector<std::uint8_t>& indices, int w, int h);

    int width_ = 0, height_ = 0;
    std::optional<int> loopCount_;
    GifFileType* file_ = nullptr;
    bool ok_ = false;
    const std::atomic<bool>* cancel_ = nullptr;
    std::function<void()> bandObserver_;
    int frames_ = 0;  // taken
    int written_ = 0; // encoded
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint32_t> first_;    // the first frame until it is encoded
    int firstDelayMs_ = 0;
    std::vector<std::uint32_t> previous_; // the frame before, as given
    std::vector<std::uint32_t> global_;   // the first frame's colours, 0x00RRGGBB
    std::vector<std::uint8_t> globalTable_; // the same as the file holds them: r g b, and spare entries
    double globalError_ = 0; // the first frame's mean squared error on its table, per pixel
};

} // namespace picture

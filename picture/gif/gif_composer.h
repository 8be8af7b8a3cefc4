#pragma once
// Reads a GIF from memory one image at a time and composes each image onto
// an image of the logical screen's size, the way the animation shows it.
// No Qt: plain giflib and the standard library.

#include "picture/decoders/image.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct GifFileType;
struct GifImageDesc;
struct GraphicsControlBlock;

namespace picture {

// The composition rules:
// - The canvas has the logical screen's size (header bytes 6..9) and starts
//   fully transparent (alpha 0), so whatever lies beneath shows through. A
//   screen width or height of 0 takes the right or bottom edge of the first
//   image instead.
// - Each image is drawn at its own position, clipped to the canvas; pixels of
//   the transparent colour of its graphic control extension leave the canvas
//   unchanged. Colour indices beyond the colour table in use (or every index,
//   when there is neither a local nor a global table) are drawn opaque black.
// - Before the next image is drawn, the area of an image with disposal 2 is
//   cleared to transparent and that of an image with disposal 3 gets back
//   what it held before the image was drawn; other images stay.
// - Interlaced images are put back into row order.
// - Images of zero width or height are skipped, together with their graphic
//   control extension.
// - The delay of an image is its control extension's, in hundredths of a
//   second; 0 (or no extension) means 50 milliseconds.
// - After the last image the animation starts again with the first on a
//   transparent canvas, without end; loop counts in the file are ignored.
// - A damaged or truncated file plays the images it holds: an image whose
//   data breaks off shows the rows read so far, and the first fault that
//   leaves the reader lost ends the pass as if the trailer came there.
//
// Memory: the canvas, one saved area no larger than the canvas (none while
// the canvas is still clear: its area is then restored by clearing it), and
// one row of the image being read; the canvas size is checked against
// dimensionsAllowed() before it is allocated.
//
// Work: an image is decoded only as far as it can still change the canvas:
// rows below it are skipped undecoded, and an interlaced image stops after
// the last of its rows that lies on the canvas. Besides, the rows decoded of
// one image may hold at most kWorkPerCanvasPixel times the canvas's pixels,
// or kMinWorkPixels on a small canvas (an image larger than its screen costs
// no more than the screen would);
// beyond that the image ends there, as if its data broke off.
class GifComposer {
public:
    // A rectangle of the canvas: columns x0..x1-1, rows y0..y1-1.
    struct Area {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool empty() const { return x1 <= x0 || y1 <= y0; }
        void unite(const Area& other);
    };

    // `bytes` must stay alive and unchanged as long as the composer is used.
    explicit GifComposer(std::span<const std::uint8_t> bytes);
    static constexpr int kWorkPerCanvasPixel = 2;
    static constexpr std::uint64_t kMinWorkPixels = 1 << 20;
    ~GifComposer();
    GifComposer(const GifComposer&) = delete;
    GifComposer& operator=(const GifComposer&) = delete;

    // Composes the next frame; after the last one, the first again. False
    // when no frame can be produced at all (then error() says why, unless
    // the image was taken).
    bool next();

    // The canvas after the frame last produced by next(). Its hasAlpha is
    // always true, as any frame may leave pixels transparent (takeImage()
    // says exactly).
    const Image& image() const { return canvas_; }
    // The part of the canvas that the last next() may have changed: the
    // frame's area and the area the previous frame's disposal restored, or
    // all of it for the first frame of a pass.
    const Area& changed() const { return changed_; }
    // Moves the canvas out, sparing a copy of what may be a large image, with
    // hasAlpha telling whether any pixel is transparent; the composer
    // produces no frame after that.
    Image takeImage();
    // That frame's delay in milliseconds.
    int delayMs() const { return delayMs_; }
    // That frame's place among the drawable images of the file, from 0.
    int frameIndex() const { return frameIndex_; }
    // Whether an image or an extension block follows that frame's data in
    // the file (rather than the trailer, the end of the bytes, a fault, or
    // bytes that are no block at all).
    bool moreFollows() const { return moreFollows_; }

    DecodeError error() const { return error_; }
    const std::string& errorDetail() const { return errorDetail_; }

    // A flag that another thread sets to stop the frame being composed: it
    // is looked at after every row, and once it is set next() fails and the
    // composer produces no further frame.
    void setCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }
    bool cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }

private:
    enum class Read { Frame, End, Fail };
    // What reading an image's rows came to.
    struct RowsRead {
        int count = 0;       // rows read and drawn
        bool broken = false; // the image ended early: a fault, the work bound or a cancel
        bool lost = false;   // skipping the rest of its data failed: nothing more can be read
    };
    bool open();
    void close();
    void restart();
    // The next image of the file composed onto the canvas, in steps: the
    // extensions before it, its place on the canvas (and the area saved
    // for its disposal), its rows, and what a fault in them means.
    Read readFrame();
    bool readExtension(GraphicsControlBlock& gcb);
    Area placeImage(const GifImageDesc& desc, int disposal);
    RowsRead decodeRows(const GifImageDesc& desc, const Area& area, int transparent);
    Read finishImage(const Area& area, const GraphicsControlBlock& gcb, const RowsRead& rows);
    bool skipImageData();
    bool ensureCanvas(int left, int top, int width, int height);
    void applyPendingDisposal();
    void fail(DecodeError error, std::string detail);
    static int readInput(GifFileType* file, std::uint8_t* buffer, int length);

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    GifFileType* file_ = nullptr;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    Image canvas_;

    // What the previous frame asks to be done to its area before the next.
    int pendingDisposal_ = 0;
    Area pendingArea_;
    std::vector<std::uint32_t> saved_; // the area before the frame, for disposal 3
    bool savedClear_ = false;          // that area was clear: nothing saved
    bool canvasClear_ = true;          // nothing drawn since the canvas was cleared
    const std::atomic<bool>* cancel_ = nullptr;

    Area changed_;
    std::vector<std::uint8_t> row_;
    bool streamEnded_ = false;
    int framesThisPass_ = 0;
    int frameIndex_ = -1;
    int delayMs_ = 0;
    bool moreFollows_ = false;
    DecodeError error_ = DecodeError::None;
    std::string errorDetail_;
};

// Milliseconds a frame is shown for a delay field in hundredths of a second.
inline int frameDelayMs(int hundredths)
{
    return hundredths > 0 ? hundredths * 10 : 50;
}

} // namespace picture

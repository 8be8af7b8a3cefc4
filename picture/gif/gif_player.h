#pragma once
// Plays an animated GIF on a thread of its own: composes frame after frame
// (see GifComposer), publishes each composed image under a mutex, tells the
// owner through a callback, and waits the frame's delay; endlessly, until
// stopped. No Qt: the owner turns the callback into a repaint on its own
// thread.
//
// What is published is the part of the canvas that the owner shows, shrunk
// to at most the size it is shown at (see GifView): the canvas stays the only
// buffer of the logical screen's size, and each frame refits only what it
// changed. Every pass of an animation composes the same frames, so the
// published frames of the first pass are kept (up to kReplayBytes) and
// replayed from then on without decoding anything again.

#include "picture/decoders/image.h"
#include "picture/gif/gif_composer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace picture {

// The part of the canvas shown (columns x..x+width-1, rows y..y+height-1)
// and the size it is published at, no larger than that part.
struct GifView {
    int x = 0, y = 0, width = 0, height = 0;
    int outWidth = 0, outHeight = 0;
};
// The view for a canvas of the given size; without one the whole canvas is
// published at its own size.
using GifViewFor = std::function<GifView(int canvasWidth, int canvasHeight)>;

// The view of the canvas as a player publishes it: the part shown, each
// pixel of the published size the alpha-weighted average of the canvas
// pixels under it (a copy when the view is not shrunk).
Image fitView(const Image& canvas, const GifView& view);

class GifPlayer {
public:
    // Composes the first frame at once, so image() shows it before start().
    // frameReady is called on the player thread after each frame has been
    // published, never while the image lock is held; it must return
    // promptly and never wait for the thread that calls stop() (queue a
    // repaint, do not paint there). `cancelFirst`, when given, abandons the
    // first frame's composition once it is set (ok() is then false).
    GifPlayer(std::vector<std::uint8_t> bytes, std::function<void()> frameReady, GifViewFor view = {},
           const std::atomic<bool>* cancelFirst = nullptr);
    // Stops and waits, like stop().
    ~GifPlayer();
    GifPlayer(const GifPlayer&) = delete;
    GifPlayer& operator=(const GifPlayer&) = delete;

    // False when the bytes hold no readable image; start() then does nothing.
    bool ok() const { return ok_; }
    DecodeError error() const { return composer_.error(); }
    const std::string& errorDetail() const { return composer_.errorDetail(); }
    // Whether anything follows the first image in the file: only then is
    // the picture an animation to play.
    bool animated() const { return animated_; }
    // The logical screen's size.
    int canvasWidth() const { return canvasWidth_; }
    int canvasHeight() const { return canvasHeight_; }
    // Moves the first frame's full canvas out, for a still picture; the
    // player plays nothing after that.
    Image takeStill();

    // Publishes the current frame anew for another view: at once when the
    // thread is not running, otherwise by the thread before its next wait.
    void setView(GifViewFor view);

    // Starts the thread: it announces the current frame, waits its delay,
    // and goes on with the next. Nothing happens when it is already playing.
    void start();
    // Asks the thread to stop, wakes it from any delay and waits for it to
    // end: no callback runs after stop() returns. Called from the callback
    // itself it only asks; the thread ends when the callback returns.
    void stop();
    bool playing() const;

    // The frame last published.
    struct Shown {
        int frameIndex = -1;     // place of the frame in the file, from 0
        int delayMs = 0;         // how long it stays
        std::uint64_t count = 0; // frames published since construction
    };
    Shown shown() const;
    // A copy of the composed image last published.
    Image image() const;
    // Lends the composed image under the lock, without a copy (for painting).
    // The player waits for `use` before it publishes the next frame.
    void withImage(const std::function<void(const Image&)>& use) const;

    static constexpr std::size_t kReplayBytes = std::size_t(16) << 20;

private:
    void run();
    void refit(const GifViewFor& viewFor);
    // Keeps the frame just published for the replay, or sees that the pass
    // is complete.
    void record();
    void replayNext();
    // Refits the area of the canvas that changed, or all of it.
    void publish(bool whole = false);
    GifView viewOf(const GifViewFor& viewFor) const;

    const std::vector<std::uint8_t> bytes_;
    const std::function<void()> frameReady_;
    GifComposer composer_; // touched by the player thread only while it runs
    std::atomic<bool> abort_{false};
    const std::atomic<bool>* cancel_ = nullptr; // cancelFirst, then abort_
    bool ok_ = false;
    bool animated_ = false;
    int canvasWidth_ = 0;
    int canvasHeight_ = 0;
    GifViewFor viewFor_;     // guarded by stopMutex_
    bool viewChanged_ = false; // guarded by stopMutex_
    GifView view_;          // the view image_ was fitted for; player thread (or owner while stopped)
    Image fitted_;  // the view as fitted last; player thread (or owner while stopped)

    // The published frames of one whole pass; player thread (or owner while stopped).
    struct Recorded {
        std::vector<std::uint32_t> pixels;
        int frameIndex = 0;
        int delayMs = 0;
    };
    std::vector<Recorded> replay_;
    std::size_t replayBytes_ = 0;
    std::size_t replayPos_ = 0;
    bool recording_ = false;   // from a first frame on
    bool replayReady_ = false; // a whole pass is recorded

    mutable std::mutex imageMutex_;
    Image image_;
    Shown shown_;

    mutable std::mutex stopMutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;
    bool started_ = false;
    std::thread thread_; // touched by the owner's thread only
};

} // namespace picture

#include "picture/gif/gif_player.h"

#include <algorithm>
#include <chrono>

namespace picture {

namespace {

// The pixels of `canvas` that output pixel x (of `out` columns) covers:
// [first, end) along a `length` long span starting at `origin`.
struct Span {
    int first, end;
};
Span sourceSpan(int x, int out, int origin, int length)
{
    const int first = origin + int(std::int64_t(x) * length / out);
    const int end = origin + int(std::int64_t(x + 1) * length / out);
    return {first, std::max(end, first + 1)};
}

// The output pixels, along one direction, whose source span may touch
// [c0, c1) of the canvas.
Span outputRange(int c0, int c1, int out, int origin, int length)
{
    const int lo = int(std::int64_t(c0 - origin) * out / length) - 1;
    const int hi = int(std::int64_t(c1 - origin) * out / length) + 2;
    return {std::clamp(lo, 0, out), std::clamp(hi, 0, out)};
}

// The average of the canvas pixels under one output pixel, weighted by
// their alpha so that transparent pixels lend no colour.
std::uint32_t averageOf(const Image& canvas, Span xs, Span ys)
{
    std::uint64_t a = 0, r = 0, g = 0, b = 0;
    for (int y = ys.first; y < ys.end; ++y) {
        const std::uint32_t* row = canvas.pixels.data() + std::size_t(y) * std::size_t(canvas.width);
        for (int x = xs.first; x < xs.end; ++x) {
            const std::uint32_t p = row[x], pa = p >> 24;
            a += pa;
            r += ((p >> 16) & 0xFF) * pa;
            g += ((p >> 8) & 0xFF) * pa;
            b += (p & 0xFF) * pa;
        }
    }
    if (a == 0)
        return 0;
    const std::uint64_t n = std::uint64_t(xs.end - xs.first) * std::uint64_t(ys.end - ys.first);
    const auto channel = [a](std::uint64_t v) { return std::uint32_t((v + a / 2) / a); };
    return std::uint32_t((a + n / 2) / n) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

} // namespace

Image fitView(const Image& canvas, const GifView& v)
{
    Image out;
    out.width = v.outWidth;
    out.height = v.outHeight;
    out.hasAlpha = true;
    out.pixels.resize(std::size_t(v.outWidth) * std::size_t(v.outHeight));
    const bool unscaled = v.outWidth == v.width && v.outHeight == v.height;
    for (int y = 0; y < v.outHeight; ++y)
        for (int x = 0; x < v.outWidth; ++x)
            out.pixels[std::size_t(y) * std::size_t(v.outWidth) + std::size_t(x)]
                = unscaled ? canvas.pixels[std::size_t(v.y + y) * std::size_t(canvas.width) + std::size_t(v.x + x)]
                           : averageOf(canvas, sourceSpan(x, v.outWidth, v.x, v.width),
                                       sourceSpan(y, v.outHeight, v.y, v.height));
    return out;
}

GifPlayer::GifPlayer(std::vector<std::uint8_t> bytes, std::function<void()> frameReady, GifViewFor view,
               const std::atomic<bool>* cancelFirst)
    : bytes_(std::move(bytes))
    , frameReady_(std::move(frameReady))
    , composer_(bytes_)
    , viewFor_(std::move(view))
{
    composer_.setCancel(cancelFirst);
    cancel_ = cancelFirst;
    ok_ = composer_.next();
    if (ok_) {
        animated_ = composer_.moreFollows();
        canvasWidth_ = composer_.image().width;
        canvasHeight_ = composer_.image().height;
        view_ = viewOf(viewFor_);
        publish(true);
        record();
    }
    ok_ = ok_ && !(cancelFirst && cancelFirst->load());
    composer_.setCancel(&abort_);
    cancel_ = &abort_;
}

GifPlayer::~GifPlayer()
{
    stop();
}

GifView GifPlayer::viewOf(const GifViewFor& viewFor) const
{
    const int cw = canvasWidth_, ch = canvasHeight_;
    GifView v = viewFor ? viewFor(cw, ch) : GifView{0, 0, cw, ch, cw, ch};
    // Kept inside the canvas, at least one pixel, never enlarged.
    v.x = std::clamp(v.x, 0, cw - 1);
    v.y = std::clamp(v.y, 0, ch - 1);
    v.width = std::clamp(v.width, 1, cw - v.x);
    v.height = std::clamp(v.height, 1, ch - v.y);
    v.outWidth = std::clamp(v.outWidth, 1, v.width);
    v.outHeight = std::clamp(v.outHeight, 1, v.height);
    return v;
}

Image GifPlayer::takeStill()
{
    ok_ = false;
    return composer_.takeImage();
}

void GifPlayer::setView(GifViewFor view)
{
    std::unique_lock lock(stopMutex_);
    viewFor_ = std::move(view);
    if (thread_.joinable() && !stopRequested_) {
        viewChanged_ = true; // the thread refits before its next wait
        lock.unlock();
        wake_.notify_all();
        return;
    }
    const GifViewFor viewFor = viewFor_;
    lock.unlock();
    if (thread_.joinable())
        thread_.join(); // stopped from its own callback: collect it first
    if (!ok_)
        return;
    refit(viewFor);
}

void GifPlayer::refit(const GifViewFor& viewFor)
{
    // The canvas holds the frame composed last; the recorded frames were
    // fitted for the old view and go. Recording starts again with the next
    // pass.
    replay_.clear();
    replayBytes_ = 0;
    replayReady_ = false;
    recording_ = false;
    view_ = viewOf(viewFor);
    publish(true);
}

void GifPlayer::record()
{
    if (replayReady_)
        return;
    if (composer_.frameIndex() == 0) {
        if (recording_ && !replay_.empty()) {
            // A whole pass is recorded: from now on the frames are replayed.
            replayReady_ = true;
            replayPos_ = replay_.size() > 1 ? 1 : 0;
            return;
        }
        recording_ = true;
    }
    if (!recording_)
        return;
    const std::size_t bytes = image_.pixels.size() * sizeof(std::uint32_t);
    if (replayBytes_ + bytes > kReplayBytes) {
        // Too long to keep: every pass is composed anew.
        recording_ = false;
        replay_.clear();
        replay_.shrink_to_fit();
        replayBytes_ = 0;
        return;
    }
    std::lock_guard lock(imageMutex_);
    replay_.push_back({image_.pixels, shown_.frameIndex, shown_.delayMs});
    replayBytes_ += bytes;
}

void GifPlayer::replayNext()
{
    const Recorded& frame = replay_[replayPos_];
    replayPos_ = (replayPos_ + 1) % replay_.size();
    std::lock_guard lock(imageMutex_);
    image_.pixels = frame.pixels;
    shown_.frameIndex = frame.frameIndex;
    shown_.delayMs = frame.delayMs;
    ++shown_.count;
}

void GifPlayer::publish(bool whole)
{
    const Image& canvas = composer_.image();
    const GifView v = view_;
    const bool unscaled = v.outWidth == v.width && v.outHeight == v.height;
    GifComposer::Area changed = whole ? GifComposer::Area{0, 0, canvas.width, canvas.height} : composer_.changed();
    // The output pixels to refit.
    Span xs = outputRange(changed.x0, changed.x1, v.outWidth, v.x, v.width);
    Span ys = outputRange(changed.y0, changed.y1, v.outHeight, v.y, v.height);
    // An image of another size is made anew, and then refitted in full.
    auto sizeFor = [&](Image& image) {
        if (image.width == v.outWidth && image.height == v.outHeight)
            return;
        image.width = v.outWidth;
        image.height = v.outHeight;
        image.pixels.assign(std::size_t(v.outWidth) * std::size_t(v.outHeight), 0);
        xs = {0, v.outWidth};
        ys = {0, v.outHeight};
    };
    if (!unscaled) {
        // Fitted outside the lock: a large change must not keep a repaint waiting.
        sizeFor(fitted_);
        for (int y = ys.first; y < ys.end; ++y) {
            if (cancel_ && cancel_->load(std::memory_order_relaxed))
                return; // abandoned: nothing is shown of this frame any more
            for (int x = xs.first; x < xs.end; ++x)
                fitted_.pixels[std::size_t(y) * std::size_t(v.outWidth) + std::size_t(x)]
                    = averageOf(canvas, sourceSpan(x, v.outWidth, v.x, v.width),
                                sourceSpan(y, v.outHeight, v.y, v.height));
        }
    }
    std::lock_guard lock(imageMutex_);
    sizeFor(image_);
    image_.hasAlpha = true;
    // Only what the frame changed: a small sprite on a large screen costs
    // its own size, not the screen's.
    const std::size_t ow = std::size_t(v.outWidth);
    for (int y = ys.first; y < ys.end && xs.first < xs.end; ++y) {
        const std::uint32_t* src = unscaled
            ? canvas.pixels.data() + std::size_t(v.y + y) * std::size_t(canvas.width) + std::size_t(v.x)
            : fitted_.pixels.data() + std::size_t(y) * ow;
        std::copy(src + xs.first, src + xs.end, image_.pixels.data() + std::size_t(y) * ow + std::size_t(xs.first));
    }
    shown_.frameIndex = composer_.frameIndex();
    shown_.delayMs = composer_.delayMs();
    ++shown_.count;
}

namespace {
// The player whose thread is the calling thread, if any: stop() called from
// the frame callback must not wait for its own thread.
thread_local const GifPlayer* tlPlaying = nullptr;
} // namespace

void GifPlayer::start()
{
    if (!ok_)
        return;
    if (thread_.joinable()) {
        {
            std::lock_guard lock(stopMutex_);
            if (!stopRequested_)
                return; // already playing
        }
        thread_.join(); // stopped from its own callback: collect it first
    }
    {
        std::lock_guard lock(stopMutex_);
        stopRequested_ = false;
        started_ = true;
    }
    abort_ = false;
    thread_ = std::thread([this] {
        tlPlaying = this;
        run();
    });
}

void GifPlayer::stop()
{
    {
        std::lock_guard lock(stopMutex_);
        stopRequested_ = true;
    }
    abort_ = true; // a frame being composed stops at its next row
    wake_.notify_all();
    if (tlPlaying == this)
        return; // from the callback: the thread ends when the callback returns
    if (thread_.joinable())
        thread_.join();
    std::lock_guard lock(stopMutex_);
    started_ = false;
}

bool GifPlayer::playing() const
{
    std::lock_guard lock(stopMutex_);
    return started_ && !stopRequested_;
}

GifPlayer::Shown GifPlayer::shown() const
{
    std::lock_guard lock(imageMutex_);
    return shown_;
}

Image GifPlayer::image() const
{
    std::lock_guard lock(imageMutex_);
    return image_;
}

void GifPlayer::withImage(const std::function<void(const Image&)>& use) const
{
    std::lock_guard lock(imageMutex_);
    use(image_);
}

void GifPlayer::run()
{
    // Frames keep their times on a steady clock: the time spent composing a
    // frame is taken from its predecessor's delay rather than added to it,
    // and a late frame is shown at once without the lateness piling up.
    // A frame that takes long to compose (a huge screen redrawn in full)
    // is shown for at least three times that long, so that playing it
    // never keeps a core busy.
    using Clock = std::chrono::steady_clock;
    Clock::time_point due = Clock::now();
    // The frame composed last (the first one, on the first start) has not
    // been announced yet.
    bool composed = true;
    for (;;) {
        Clock::duration worked{};
        if (!composed && replayReady_) {
            replayNext();
        } else if (!composed) {
            const Clock::time_point begin = Clock::now();
            if (!composer_.next())
                return; // stopped mid-frame, or (after a good first pass) cannot happen
            publish();
            record();
            worked = Clock::now() - begin;
        }
        composed = false;
        {
            std::lock_guard lock(stopMutex_);
            if (stopRequested_)
                return;
        }
        if (frameReady_)
            frameReady_();
        const Clock::time_point now = Clock::now();
        due = std::max({due + std::chrono::milliseconds(shown().delayMs), now, now + 3 * worked});
        std::unique_lock lock(stopMutex_);
        // Waiting on the condition, not sleeping, lets stop() end even the
        // longest delay at once; a new view is fitted while the frame stays.
        while (wake_.wait_until(lock, due, [this] { return stopRequested_ || viewChanged_; })) {
            if (stopRequested_)
                return;
            viewChanged_ = false;
            const GifViewFor viewFor = viewFor_;
            lock.unlock();
            refit(viewFor);
            if (frameReady_)
                frameReady_();
            lock.lock();
        }
    }
}

} // namespace picture

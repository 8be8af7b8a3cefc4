#include "picture/box/picture_box.h"

#include "picture/decoders/decoders.h"
#include "picture/gif/gif_player.h"
#include "runtime/posted_call.h"
#include "runtime/surface.h"

#include <QBuffer>
#include <QImageReader>
#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QPointer>
#include <QThreadPool>
#include <atomic>
#include <mutex>
#include <span>

namespace picture {

namespace {

std::atomic<int> gRunningDecodes{0};
std::atomic<std::uint64_t> gHandoff{0};

// Decodes run here. The pool's threads end with the application object:
// waiting for a cancelled decode takes milliseconds, and a pool thread still
// alive when the application is gone is never given back (its thread data
// stays allocated).
QThreadPool& decodePool()
{
    static QThreadPool pool;
    static const bool endsWithTheApplication = [] {
        qAddPostRoutine([] {
            decodePool().waitForDone();
            gRunningDecodes.load(std::memory_order_acquire); // every task's end, see startDecode
        });
        return true;
    }();
    Q_UNUSED(endsWithTheApplication);
    return pool;
}

// Runs `work` on the decode pool, counted in gRunningDecodes until all it
// holds is gone: the pool deletes the task itself inside Qt, unseen by the
// thread sanitizer, possibly after the box is gone.
void startOnDecodePool(std::function<void()> work)
{
    std::function<void()> task = [work = std::move(work)]() mutable {
        gHandoff.load(std::memory_order_acquire); // the task as it was made, see below
        work();
        work = nullptr;
        --gRunningDecodes;
    };
    // The pool hands the task over inside Qt; this release, after the task
    // is made, and the worker's acquire make that handover visible to the
    // thread sanitizer too.
    gHandoff.fetch_add(1, std::memory_order_release);
    ++gRunningDecodes;
    decodePool().start(std::move(task));
}

// What an animation's player publishes for the box: the part of the canvas
// that shows, at most at the size it shows.
GifViewFor viewFor(DisplayMode mode, QSize client, const std::optional<Region>& region, QSize whole)
{
    if (!region)
        return [mode, client](int w, int h) { return gifViewOf(mode, client, w, h); };
    // Every frame is cut to the region, published upright at most at the
    // size it shows (turned back), and turned and mirrored as it is painted.
    return [mode, client, region = *region, whole](int w, int h) {
        const PixelRect part = uprightRect(region, whole.isValid() ? whole : QSize(w, h));
        const GifView shown = gifViewOf(mode, client, region.rect.width(), region.rect.height());
        const QSize out = turnedSize(QSize(shown.outWidth, shown.outHeight), region.quarterTurns);
        return GifView{part.x, part.y, part.width, part.height, std::min(out.width(), part.width),
                       std::min(out.height(), part.height)};
    };
}

} // namespace

QImage toQImage(Image&& image)
{
    auto* owned = new std::vector<std::uint32_t>(std::move(image.pixels));
    QImage q(reinterpret_cast<const uchar*>(owned->data()), image.width, image.height, image.width * 4,
             image.hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32,
             [](void* p) { delete static_cast<std::vector<std::uint32_t>*>(p); }, owned);
    return q;
}

// The worker's link to the box: the box clears `owner` (under the lock) when
// it no longer wants the result, so the worker never posts to a box that is
// gone.
struct PictureBox::Job {
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    PictureBox* owner = nullptr;
};

struct PictureBox::Outcome {
    QImage image;                       // a still picture
    QSize pictureSize;                  // its own size, also when held reduced
    bool reduced = false;
    QString error;                      // why there is no picture
    std::unique_ptr<GifPlayer> player; // an animation
    bool fullSize = false;              // asked for the full size
    // The still picture resampled for the target it had when the decode
    // began, so that the GUI thread never resamples a huge picture.
    QImage shown;
    QRect shownTarget;

    void prepareShown(QSize client, DisplayMode mode)
    {
        const QRect target = pictureTargetRect(client, pictureSize, int(mode));
        if (mode != DisplayMode::Unscaled && !target.isEmpty() && target.size() != image.size()) {
            shown = image.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            shownTarget = target;
        }
    }
};

namespace {

// Pictures beyond this many pixels are never resampled on the GUI thread.
constexpr qint64 kLargePixels = 1 << 20;

} // namespace

int PictureBox::runningDecodes() { return gRunningDecodes.load(); }

QRect pictureTargetRect(QSize client, QSize picture, int displayMode)
{
    const int cw = client.width(), ch = client.height();
    const int pw = picture.width(), ph = picture.height();
    switch (DisplayMode(displayMode)) {
    case DisplayMode::Unscaled:
        return QRect(0, 0, pw, ph);
    case DisplayMode::Centred: {
        int w = pw, h = ph;
        if (pw > cw || ph > ch) {
            const double factor = std::min(double(cw) / pw, double(ch) / ph);
            w = int(pw * factor);
            h = int(ph * factor);
        }
        return QRect((cw - w) / 2, (ch - h) / 2, w, h);
    }
    default:
        return QRect(0, 0, cw, ch);
    }
}

GifView gifViewOf(DisplayMode mode, QSize client, int w, int h)
{
    if (mode == DisplayMode::Unscaled)
        return GifView{0, 0, std::min(w, client.width()), std::min(h, client.height()), std::min(w, client.width()),
                       std::min(h, client.height())};
    const QRect t = pictureTargetRect(client, QSize(w, h), int(mode));
    return GifView{0, 0, w, h, std::min(t.width(), w), std::min(t.height(), h)};
}

void paintAnimationFrame(QPainter& painter, QSize client, QSize canvas, DisplayMode mode, const Image& frame,
                         const std::optional<Region>& region)
{
    if (frame.width <= 0 || frame.height <= 0)
        return;
    QImage view(reinterpret_cast<const uchar*>(frame.pixels.data()), frame.width, frame.height, frame.width * 4,
                QImage::Format_ARGB32);
    if (region)
        view = turnAndMirror(view, *region);
    // Mode 0 publishes the visible corner in its own size.
    const QRect to = mode == DisplayMode::Unscaled ? QRect(QPoint(0, 0), view.size())
                                                   : pictureTargetRect(client, canvas, int(mode));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(to, view);
}

PictureClient::PictureClient(PictureBox* box)
    : QWidget(box)
    , box_(box)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureClient::post(std::function<void()> call) { rt::postCall(this, std::move(call)); }

bool PictureClient::event(QEvent* event) { return rt::runPostedCall(event) || QWidget::event(event); }

void PictureClient::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    box_->paintPicture(p);
}

namespace {

// Dims what lies outside the circle inscribed in the area it covers.
class RoundPreview : public QWidget {
public:
    explicit RoundPreview(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("roundPreview"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        rt::setScreenOnly(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath outside;
        outside.addRect(rect());
        outside.addEllipse(QRectF(rect()));
        outside.setFillRule(Qt::OddEvenFill);
        p.fillPath(outside, QColor(0, 0, 0, 140));
    }
};

} // namespace

PictureBox::PictureBox(QWidget* parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    client_ = new PictureClient(this);
    client_->setGeometry(1, 1, 183, 183);
}

PictureBox::~PictureBox()
{
    cancelPending();
    cancelDecode();
    stopAnimation();
}

void PictureBox::setRoundPreview(bool on)
{
    if (!roundPreview_) {
        if (!on)
            return;
        roundPreview_ = new RoundPreview(this);
        roundPreview_->setGeometry(client_->geometry());
    }
    roundPreview_->raise();
    roundPreview_->setVisible(on);
}

bool PictureBox::roundPreview() const { return roundPreview_ && !roundPreview_->isHidden(); }

void PictureBox::stopAnimation()
{
    // Frames still queued for the GUI thread belong to this player; the new
    // generation makes them void.
    ++generation_;
    player_.reset(); // asks the thread to stop and waits for it
}

// Tells a worker that its result is no longer wanted: it stops early and
// never posts to the box.
void PictureBox::abandon(std::shared_ptr<Job>& job)
{
    if (!job)
        return;
    job->cancel = true;
    {
        std::lock_guard lock(job->mutex);
        job->owner = nullptr;
    }
    job.reset();
}

void PictureBox::cancelDecode() { abandon(job_); }

void PictureBox::cancelPending() { abandon(pendingJob_); }

void PictureBox::setPicture(const QByteArray& bytes)
{
    clearPicture(bytes);
    startDecode(mode_ != DisplayMode::Stretched);
}

void PictureBox::startPending(std::function<std::function<void(PictureBox&)>(const std::atomic<bool>& cancel)> work)
{
    cancelPending();
    auto job = std::make_shared<Job>();
    job->owner = this;
    pendingJob_ = job;
    startOnDecodePool([job, work = std::move(work)]() mutable {
        std::function<void(PictureBox&)> apply = work(job->cancel);
        std::lock_guard lock(job->mutex);
        if (job->owner && !job->cancel)
            job->owner->client_->post([owner = job->owner, job, apply = std::move(apply)] {
                if (owner->pendingJob_ != job) // abandoned since this was posted
                    return;
                owner->pendingJob_.reset();
                apply(*owner);
                if (!owner->job_)
                    Q_EMIT owner->settled(); // what waited goes on with what the box shows
            });
    });
}

void PictureBox::setPictureFrom(PictureMaker make, std::function<void(const QString& error)> done)
{
    startPending([make = std::move(make), done = std::move(done)](const std::atomic<bool>& cancel) mutable {
        auto made = std::make_shared<MadePicture>(make(cancel));
        return std::function<void(PictureBox&)>([made, done = std::move(done)](PictureBox& box) {
            if (!made->error.isEmpty()) {
                done(made->error); // the box stays as it was
                return;
            }
            done({});
            box.setPicture(made->bytes);
        });
    });
}

void PictureBox::setRegion(std::optional<Region> region, std::function<void(const QString& error)> done)
{
    cancelPending();
    if (region == region_) {
        done({});
        return;
    }
    if (bytes_.isEmpty() || !pictureSize_.isValid() || (decoded_.isNull() && !player_)) {
        done(QStringLiteral("没有可以选取区域的图片。"));
        return;
    }
    if (player_) {
        // Every frame is cut as the player publishes it: nothing to decode.
        showRegion(std::move(region), {});
        done({});
        return;
    }
    const PictureSource source{bytes_, region, pictureSize_};
    const QSize cover = mode_ == DisplayMode::Stretched ? 2 * client_->size() : QSize();
    const QSize client = client_->size();
    const DisplayMode mode = mode_;
    startPending([source, cover, client, mode, done = std::move(done)](const std::atomic<bool>& cancel) mutable {
        auto made = std::make_shared<Outcome>();
        QString error;
        made->image = source.decode(cover, &cancel, &error);
        made->pictureSize = source.shownSize();
        made->reduced = !made->image.isNull() && made->image.size() != made->pictureSize;
        made->error = made->image.isNull() && error.isEmpty() ? QStringLiteral("区域无法解码。") : error;
        if (!made->image.isNull() && !cancel)
            made->prepareShown(client, mode);
        return std::function<void(PictureBox&)>([made, region = source.region, done = std::move(done)](PictureBox& box) {
            if (made->image.isNull()) {
                done(made->error); // the box stays as it was
                return;
            }
            box.showRegion(region, made.get());
            done({});
        });
    });
}

void PictureBox::abandonRegion()
{
    if (!pendingJob_)
        return;
    cancelPending();
    if (!job_)
        Q_EMIT settled();
}

void PictureBox::showRegion(std::optional<Region> region, Outcome* decoded)
{
    cancelDecode(); // a decode of the former view would no longer fit
    region_ = std::move(region);
    if (decoded) {
        decoded_ = decoded->image;
        reduced_ = decoded->reduced;
        scaled_ = decoded->shown;
        scaledKey_ = decoded_.cacheKey();
        scaledRect_ = decoded->shownTarget;
    }
    if (player_) {
        // Refitted at once while the thread rests, so no frame of the
        // former view is painted with the new one's turn.
        player_->stop();
        player_->setView(viewFor(mode_, client_->size(), region_, pictureSize_));
        player_->start();
    }
    // Shown as a newly assigned picture is: nothing a filter painted stays.
    rt::eraseSurface(client_);
    rt::redrawControl(client_);
    Q_EMIT pictureAssigned();
}

void PictureBox::clearPicture(const QByteArray& bytes)
{
    bytes_ = bytes;
    cancelPending(); // a newer picture wins over one still being made
    cancelDecode();
    region_.reset(); // a new picture forgets the chosen square
    stopAnimation();
    decoded_ = QImage();
    whole_ = QImage();
    scaled_ = QImage();
    scaledKey_ = 0;
    pictureSize_ = QSize();
    reduced_ = false;
    animated_ = false;
    error_.clear();
    rt::redrawControl(client_); // the background until the picture is ready
    Q_EMIT pictureAssigned();
}

void PictureBox::startDecode(bool fullSize)
{
    cancelDecode();
    auto job = std::make_shared<Job>();
    job->owner = this;
    job_ = job;
    jobFullSize_ = fullSize;

    // Only the region, if one is chosen, at the scale its display needs.
    DecodeLimits limits = source().limitsFor(fullSize ? QSize() : 2 * client_->size());
    const std::optional<Region> region = region_;
    QByteArray bytes = bytes_;
    const DisplayMode mode = mode_;
    const QSize client = client_->size();
    GifViewFor view = viewFor(mode, client, region, pictureSize_);
    std::function<void()> frameReady = frameCallback();
    std::function<void()> task = [job, limits, region, bytes, mode, client, view = std::move(view),
                                  frameReady = std::move(frameReady), fullSize]() mutable {
        limits.cancel = &job->cancel;
        auto outcome = std::make_shared<Outcome>();
        outcome->fullSize = fullSize;
        const auto data = asSpan(bytes);
        const Format format = recognizeFormat(data);
        DecodeResult still;
        if (format == Format::None) {
            still = DecodeResult::refuse(DecodeError::NotRecognised, "format not recognised");
        } else if (format == Format::Gif) {
            // The first frame is composed once: a still picture takes the
            // canvas, an animation's player goes on from there.
            auto player = std::make_unique<GifPlayer>(std::vector<std::uint8_t>(data.begin(), data.end()),
                                                        std::move(frameReady), std::move(view), &job->cancel);
            if (!player->ok())
                still = DecodeResult::refuse(player->error(), player->errorDetail());
            else if (player->animated())
                outcome->player = std::move(player);
            else if (limits.region)
                still = DecodeResult::accept(cropImage(player->takeStill(), *limits.region));
            else
                still = DecodeResult::accept(player->takeStill());
        } else {
            still = decodePicture(data, decodePngWithQt, limits);
        }
        if (still.ok() && still.image->pixels.empty())
            still = DecodeResult::refuse(DecodeError::BadSize, "region outside the picture");
        if (still.ok()) {
            Image& image = *still.image;
            outcome->reduced = image.fullWidth > 0;
            outcome->pictureSize = outcome->reduced ? QSize(image.fullWidth, image.fullHeight)
                                                    : QSize(image.width, image.height);
            outcome->image = toQImage(std::move(image));
            if (region) {
                outcome->image = turnAndMirror(outcome->image, *region);
                outcome->pictureSize = turnedSize(outcome->pictureSize, region->quarterTurns);
            }
            if (!job->cancel)
                outcome->prepareShown(client, mode);
        } else if (!outcome->player) {
            outcome->error = QString::fromStdString(still.detail);
        }
        {
            std::lock_guard lock(job->mutex);
            if (job->owner && !job->cancel)
                job->owner->client_->post([owner = job->owner, job, outcome] {
                    if (owner->job_ == job) // not replaced since this was posted
                        owner->finishDecode(*outcome);
                });
        }
        outcome.reset(); // a cancelled result goes here, off the GUI thread
        // So does all the task holds (the frame callback's guard of the
        // client among it), see startOnDecodePool.
    };
    startOnDecodePool(std::move(task));
}

void PictureBox::finishDecode(Outcome& outcome)
{
    job_.reset();
    if (outcome.player) {
        player_ = std::move(outcome.player);
        animated_ = true;
        pictureSize_ = QSize(player_->canvasWidth(), player_->canvasHeight());
        player_->start();
        // The mode may have changed meanwhile.
        player_->setView(viewFor(mode_, client_->size(), region_, pictureSize_));
    } else if (!outcome.image.isNull()) {
        reduced_ = outcome.reduced;
        if (!region_) { // with a region, the whole picture stays as it was
            pictureSize_ = outcome.pictureSize;
            whole_ = outcome.image;
        }
        decoded_ = outcome.image;
        scaled_ = outcome.shown;
        scaledKey_ = decoded_.cacheKey();
        scaledRect_ = outcome.shownTarget;
    } else {
        decoded_ = QImage();
        pictureSize_ = QSize();
        reduced_ = false;
        error_ = outcome.error;
    }
    rt::redrawControl(client_);
    // Display mode 0 or 2 chosen while a reduced decode ran needs the full size.
    if (reduced_ && mode_ != DisplayMode::Stretched && !outcome.fullSize) {
        startDecode(true);
        return;
    }
    Q_EMIT settled();
}

int PictureBox::shownFrame() const { return player_ ? player_->shown().frameIndex : -1; }

std::uint64_t PictureBox::shownFrames() const { return player_ ? player_->shown().count : 0; }

QImage PictureBox::decodedPicture() const
{
    if (player_) {
        const Image frame = player_->image();
        return QImage(reinterpret_cast<const uchar*>(frame.pixels.data()), frame.width, frame.height, frame.width * 4,
                      QImage::Format_ARGB32).copy();
    }
    return decoded_;
}

void PictureBox::setDisplayMode(int mode)
{
    const auto next = DisplayMode(std::clamp(mode, int(DisplayMode::Unscaled), int(DisplayMode::Centred)));
    if (next == mode_)
        return;
    mode_ = next;
    if (player_) {
        player_->start();
        player_->setView(viewFor(mode_, client_->size(), region_, pictureSize_)); // fitted on the player's thread
    }
    if (!bytes_.isEmpty()) {
        if (reduced_ && mode_ != DisplayMode::Stretched && !(job_ && jobFullSize_))
            startDecode(true); // the reduced picture shows until the full size is ready
        else if (job_ && jobFullSize_ && mode_ == DisplayMode::Stretched && !reduced_ && decoded_.isNull() && !player_)
            startDecode(false); // a first decode not yet done: the reduced scale serves
    }
    rt::redrawControl(client_);
    client_->repaint();
}

std::optional<rt::Value> PictureBox::hostProperty(rt::Property p, int) const
{
    if (p == rt::Property::Picture)
        return bytes_;
    if (p == rt::Property::DisplayMode)
        return int(mode_);
    return std::nullopt;
}

bool PictureBox::setHostProperty(rt::Property p, int, const rt::Value& v)
{
    if (p == rt::Property::Picture) {
        const auto* bytes = std::get_if<QByteArray>(&v);
        setPicture(bytes ? *bytes : QByteArray());
        return true;
    }
    if (p == rt::Property::DisplayMode) {
        setDisplayMode(rt::toInt(v));
        return true;
    }
    return false;
}

std::function<void()> PictureBox::frameCallback()
{
    const quint64 generation = generation_;
    QPointer<PictureClient> client = client_;
    return [this, client, generation] {
        // On the player thread: only post. Each frame covers the whole box,
        // so it erases what a filter painted there. The player is stopped
        // before the box goes, so the box is still there when this runs.
        client_->post([this, client, generation] {
            if (!client || generation != generation_)
                return;
            rt::eraseSurface(client);
            client->update();
        });
    };
}

const QImage& PictureBox::scaledFor(const QImage& source, QRect target)
{
    if (target.size() == source.size())
        return source;
    if (scaledKey_ != source.cacheKey() || scaledRect_ != target || scaled_.isNull()) {
        scaled_ = source.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaledKey_ = source.cacheKey();
        scaledRect_ = target;
    }
    return scaled_;
}

void PictureBox::paintPicture(QPainter& painter)
{
    painter.fillRect(client_->rect(), palette().color(QPalette::Button));
    if (player_) {
        // The animation's current frame, fitted by the player and lent
        // under its lock.
        player_->start();
        player_->withImage([&](const Image& frame) {
            paintAnimationFrame(painter, client_->size(), shownSize(), mode_, frame, region_);
        });
        return;
    }
    const QImage& source = decoded_;
    if (source.isNull())
        return;
    const QRect target = pictureTargetRect(client_->size(), shownSize(), int(mode_));
    if (target.isEmpty())
        return;
    const bool prepared = scaledKey_ == source.cacheKey() && scaledRect_ == target && !scaled_.isNull();
    if (!prepared && target.size() != source.size()
        && (!client_->rect().contains(target) || qint64(source.width()) * source.height() > kLargePixels)) {
        // Larger than the client area (a reduced picture in mode 0 until its
        // full size is ready), or a huge picture in a mode it was not
        // prepared for: sampled where it shows, never resampled whole here.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(target), source, QRectF(source.rect()));
        return;
    }
    painter.drawImage(target.topLeft(), scaledFor(source, target));
}

} // namespace picture

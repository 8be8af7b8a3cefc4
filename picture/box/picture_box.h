#pragma once
// The picture box: keeps the bytes of the picture assigned to it, decodes
// them once on a worker thread, and paints the decoded picture in its client
// area in one of three display modes. The overlay lies on the client area as
// a child, and the filters paint onto the client area's painted-on layer.
//
// Decoding never holds up the window: the box shows its background until the
// picture is ready, a newer assignment or the box's end cancels a decode in
// flight without waiting for it, and a large JPEG shown stretched is decoded
// at the reduced DCT scale that still covers twice the client area (the
// full size follows from the kept bytes when display mode 0 or 2 needs it).

#include "picture/decoders/image.h"
#include "picture/box/picture_source.h"
#include "picture/gif/gif_player.h"
#include "runtime/controls.h"

#include <QByteArray>
#include <QFrame>
#include <QImage>
#include <atomic>
#include <functional>
#include <memory>

namespace picture {

class PictureBox;

// The 183 x 183 area inside the box's one-pixel border.
class PictureClient : public QWidget {
    Q_OBJECT
public:
    explicit PictureClient(PictureBox* box);

    // Runs `call` on the client's thread, from any thread: decode results
    // and animation frames arrive this way. Nothing runs once the client
    // is gone.
    void post(std::function<void()> call);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    PictureBox* box_;
};

enum class DisplayMode { Unscaled = 0, Stretched = 1, Centred = 2 };

// Where a picture of `picture` size lands in a `client` area.
QRect pictureTargetRect(QSize client, QSize picture, int displayMode);

// What an animation's player publishes for a box of `client` size in
// `mode`: the part of the canvas that shows, at most at the size it shows.
GifView gifViewOf(DisplayMode mode, QSize client, int canvasWidth, int canvasHeight);

// Hands decoded pixels to a QImage without copying them.
QImage toQImage(Image&& image);

// Draws a published animation frame (of a canvas of `canvas` size) into a
// client area of `client` size, as the box shows it.
// With a region, the frame is its part of the canvas, upright: it is
// turned and mirrored as the region says, and `canvas` is the region's size.
void paintAnimationFrame(QPainter& painter, QSize client, QSize canvas, DisplayMode mode, const Image& frame,
                         const std::optional<Region>& region = std::nullopt);

class PictureBox : public QFrame, public rt::PropertyHost {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);
    ~PictureBox() override;

    QWidget* client() const { return client_; }

    // Keeps a copy of the bytes, stops a playing animation and waits for it,
    // cancels a decode in flight, shows the background and hands the decode
    // to a worker; settled() follows once the picture is shown. Empty,
    // unrecognised or undecodable bytes leave an empty box.
    void setPicture(const QByteArray& bytes);
    const QByteArray& picture() const { return bytes_; }
    // The kept bytes with the region chosen of them, to decode again on
    // any thread at the scale a render needs.
    PictureSource source() const { return {bytes_, region_, pictureSize_}; }
    const std::optional<Region>& region() const { return region_; }
    // As setPicture, for bytes that take work to make (a pasted picture
    // turned into a file): `make` runs on the decode worker while the box
    // goes on showing what it shows. Made, `done` gets an empty text and
    // then the bytes become the box's picture as setPicture makes them; when
    // `make` fails, the box stays exactly as it was and `done` gets the
    // reason. A newer picture, or a newer setPictureFrom, abandons it (its
    // `done` is never called). decoding() is true meanwhile, so what waits
    // for the picture waits for it too.
    struct MadePicture {
        QByteArray bytes;
        QString error; // why there are no bytes
    };
    using PictureMaker = std::function<MadePicture(const std::atomic<bool>& cancel)>;
    void setPictureFrom(PictureMaker make, std::function<void(const QString& error)> done);
    // True from an assignment (or a change of display mode that needs the
    // full size) until the decoded picture is in place.
    bool decoding() const { return job_ != nullptr || pendingJob_ != nullptr; }

    // Shows only `region` of the picture (none: the whole picture), turned
    // and mirrored as it says, in the display mode, as a newly assigned
    // picture shows (what filters painted is gone, pictureAssigned() is
    // emitted). A still picture's region is decoded again from the kept
    // bytes on the worker, at the scale the box needs, while the box goes
    // on showing what it shows; an animation cuts every frame. `done` gets
    // an empty text once the region shows, or the reason it cannot, and
    // then the box stays as it was. A newer picture, region or paste
    // abandons it (its `done` is never called); decoding() is true
    // meanwhile. A new picture forgets the region.
    void setRegion(std::optional<Region> region, std::function<void(const QString& error)> done);
    // Abandons a region still being decoded; the box stays as it is.
    void abandonRegion();
    // The whole still picture, upright, as it was decoded for the box (at
    // a reduced scale for a large JPEG), also while a region shows; null
    // for an animation or while there is none.
    const QImage& wholePicture() const { return whole_; }
    // The decoded picture, null when there is none (yet): for an animation
    // the frame last published, as shown.
    QImage decodedPicture() const;
    // The picture's own size, also while it is held at a reduced scale.
    QSize pictureSize() const { return pictureSize_; }
    // The size of what the box shows at full scale: the region's, or the
    // picture's own.
    QSize shownSize() const { return region_ ? region_->rect.size() : pictureSize_; }
    bool isAnimated() const { return animated_; }
    // A picture shows (decoded, or an animation playing).
    bool hasPicture() const { return !decoded_.isNull() || player_ != nullptr; }
    // For an animation: the place in the file of the frame shown last, and
    // how many frames have been shown; -1 and 0 for a still picture.
    int shownFrame() const;
    std::uint64_t shownFrames() const;
    // Why the last assignment left the box empty (empty when it did not).
    const QString& lastError() const { return error_; }

    // The round preview: the area outside the circle inscribed in the
    // client area dimmed, as messaging clients cut avatars. On the screen
    // only (no filter, save or copy holds it); it stays while pictures
    // change.
    void setRoundPreview(bool on);
    bool roundPreview() const;

    // Clamped into 0..2; a change repaints at once.
    void setDisplayMode(int mode);
    int displayMode() const { return int(mode_); }

    std::optional<rt::Value> hostProperty(rt::Property p, int member) const override;
    // Decodes still running on a worker, cancelled ones included, in this
    // process.
    static int runningDecodes();
    bool setHostProperty(rt::Property p, int member, const rt::Value& v) override;

    // Draws the current picture (or the animation's current frame) into
    // the client area.
    void paintPicture(QPainter& painter);

Q_SIGNALS:
    // A new picture was assigned (its decode begins).
    void pictureAssigned();
    // The picture last assigned is decoded (or refused) and shown.
    void settled();

private:
    struct Job;
    struct Outcome;
    void stopAnimation();
    static void abandon(std::shared_ptr<Job>& job);
    void cancelDecode();
    void cancelPending();
    // Runs `work` on the decode worker as the pending job (abandoning the
    // one before); what it hands back runs on the GUI thread if the job is
    // still pending then, and settled() follows unless a decode runs.
    void startPending(std::function<std::function<void(PictureBox&)>(const std::atomic<bool>& cancel)> work);
    void clearPicture(const QByteArray& bytes);
    void showRegion(std::optional<Region> region, Outcome* decoded);
    void startDecode(bool fullSize);
    void finishDecode(Outcome& outcome);
    std::function<void()> frameCallback();
    const QImage& scaledFor(const QImage& source, QRect target);

    PictureClient* client_ = nullptr;
    QWidget* roundPreview_ = nullptr; // made on first use
    QByteArray bytes_;
    QImage decoded_;
    QImage whole_; // the whole picture, while decoded_ may hold a region of it
    QString error_;
    bool animated_ = false;
    DisplayMode mode_ = DisplayMode::Stretched;

    // A picture scaled for the current target, so a repaint never rescales.
    QImage scaled_;
    qint64 scaledKey_ = 0;
    QRect scaledRect_;

    QSize pictureSize_;
    std::optional<Region> region_; // the chosen square; none: the whole picture
    bool reduced_ = false; // decoded_ is smaller than the picture's own size

    std::shared_ptr<Job> job_; // the decode in flight, shared with its worker
    std::shared_ptr<Job> pendingJob_; // a picture being made (setPictureFrom) or a region decoded (setRegion)
    bool jobFullSize_ = false;

    std::unique_ptr<GifPlayer> player_;
    quint64 generation_ = 0; // one per assigned picture
    friend class PictureClient;
};

} // namespace picture

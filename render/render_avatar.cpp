/*
 * Draws an avatar scene at a requested size on any thread. renderAvatar checks the size and lays
 * the scene out. It then wraps the picture in a painter callback: the composed canvas of the shown
 * frame for an animation, or a decode covering only what shows for a still. frameAt stretches the
 * captured box into the base image. drawClient paints the background, the picture, the overlay and
 * the filters into a separate client image, which is then drawn onto the base at the client
 * corner. A cancel flag is polled between steps, and failures come back as a SaveError.
 */
#include "render/render_avatar.h"

#include "picture/gif/gif_composer.h"
#include "picture/gif/gif_player.h"
#include "render/scaled_filters.h"

#include <QPicture>
#include <algorithm>
#include <new>
#include <vector>
#include <span>

namespace render {

namespace {

using picture::DisplayMode;
using picture::SaveError;

// A null flag never stops. A relaxed load is enough because only the flag itself is read.
bool stopped(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

bool stretchedOver(const AvatarScene& scene)
{
    // With a chosen region, or in Stretched mode, the picture fills the whole client area whatever
    // its own proportions.
    return scene.source.region || scene.mode == DisplayMode::Stretched;
}

// Where a still picture lands in the client area of the render, and which
// of its pixels show there (its visible corner in mode 0; all of it
// otherwise).
struct StillPlace {
    QRect target;
    QRect shown; // in the picture's own pixels; empty: all of it
};

StillPlace stillPlace(const AvatarScene& scene, const SceneLayout& layout)
{
    const QSize client = scene.client.size();
    if (stretchedOver(scene))
        return {QRect(QPoint(0, 0), layout.client.size()), {}};
    const QSize own = scene.source.shownSize();
    if (scene.mode == DisplayMode::Unscaled) {
        // Unscaled keeps the picture's top-left corner, clipped to the client area. Example: a
        // 300×200 picture in a 256×256 client shows 256×200.
        const QRect visible(0, 0, std::min(own.width(), client.width()), std::min(own.height(), client.height()));
        return {scaledRect(visible, layout), visible};
    }
    // The other modes place the picture in the box's own client area first, then scale that
    // rectangle into the render.
    return {scaledRect(picture::pictureTargetRect(client, own, int(scene.mode)), layout), {}};
}

// What the decode must still cover: the box's own rule at its own size (so
// the pixels are the very ones it shows), the target elsewhere; mode 0
// shows the picture's own pixels and needs them all.
QSize coverFor(const AvatarScene& scene, const SceneLayout& layout, const StillPlace& place)
{
    // Unscaled draws pixels one for one from the picture, so no cover size is asked for.
    if (!place.shown.isEmpty())
        return {};
    if (layout.ownSize() && scene.heldFullSize && !scene.source.region)
        return {};
    if (stretchedOver(scene))
        return place.target.size().expandedTo(2 * scene.client.size());
    return place.target.size();
}

void paintStill(QPainter& painter, const QImage& decoded, const StillPlace& place)
{
    if (place.target.isEmpty() || decoded.isNull())
        return;
    const QImage part = place.shown.isEmpty() ? decoded : decoded.copy(place.shown);
    // The part is drawn as is when it already matches the target. Otherwise it is smooth-scaled to
    // the target, ignoring aspect ratio.
    if (part.size() == place.target.size())
        painter.drawImage(place.target.topLeft(), part);
    else
        painter.drawImage(place.target.topLeft(),
                          part.scaled(place.target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QImage viewOf(const picture::Image& image)
{
    // The QImage borrows the pixel buffer without copying it, so the picture::Image must outlive
    // it or be copied first, as paintCanvas does with copy().
    return QImage(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height, image.width * 4,
                  QImage::Format_ARGB32);
}

// The canvas of frame `index` of the animation (the first when the file
// has fewer), composed from the start; empty when cancelled or unreadable.
picture::Image composedFrame(const QByteArray& gif, int index, const std::atomic<bool>* cancel)
{
    picture::GifComposer composer(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(gif.constData()), std::size_t(gif.size())));
    composer.setCancel(cancel);
    // Composing always starts from the first frame. For index 0 the loop never runs.
    if (!composer.next())
        return {};
    while (composer.frameIndex() != index) {
        if (!composer.next())
            return {};
        // When the composer returns to frame 0, the index is past the end, and that first frame is
        // returned.
        if (composer.frameIndex() == 0) // went round: no such frame
            break;
    }
    return composer.takeImage();
}

void replayOverlay(QPainter& painter, const AvatarScene& scene, const SceneLayout& layout)
{
    for (const OverlayPiece& piece : scene.overlay) {
        QPicture picture;
        // Each render decodes its own QPicture from the stored bytes. Pieces that fail to decode
        // are skipped.
        picture.setData(piece.paint.constData(), uint(piece.paint.size()));
        if (picture.isNull())
            continue;
        painter.save();
        if (!layout.ownSize()) {
            // Scaling comes before the translate, so the piece's box-pixel place is scaled too.
            // The clip is in the piece's own coordinates.
            painter.scale(layout.kx, layout.ky);
            painter.setRenderHint(QPainter::SmoothPixmapTransform); // images in it (a gradient's tiles)
        }
        painter.translate(piece.place.topLeft());
        painter.setClipRect(QRect(QPoint(0, 0), piece.place.size()), Qt::IntersectClip);
        painter.drawPicture(0, 0, picture);
        painter.restore();
    }
}

} // namespace

QImage frameAt(const AvatarScene& scene, const SceneLayout& layout)
{
    const QImage own = scene.frame.convertToFormat(QImage::Format_RGB32);
    // At the capture's own size it is returned as is, giving the box's pixels exactly.
    if (own.isNull() || own.size() == layout.size)
        return own;
    QImage out(layout.size, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    const qint64 W = own.width(), H = own.height(), w = out.width(), h = out.height();
    std::vector<int> columns(static_cast<std::size_t>(w));
    for (qint64 x = 0; x < w; ++x)
        columns[std::size_t(x)] = int(std::min(W - 1, (2 * x + 1) * W / (2 * w)));
    for (qint64 y = 0; y < h; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(own.constScanLine(int(std::min(H - 1, (2 * y + 1) * H / (2 * h)))));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(int(y)));
        for (qint64 x = 0; x < w; ++x)
            to[x] = from[columns[std::size_t(x)]];
    }
    return out;
}

QImage drawClient(const AvatarScene& scene, const SceneLayout& layout,
                  const std::function<void(QPainter&)>& paintPicture, const std::atomic<bool>* cancel)
{
    QImage client(layout.client.size(), QImage::Format_RGB32);
    // A failed allocation gives a null image, which renderAvatar reports as OutOfMemory.
    if (client.isNull())
        return client;
    // The fill goes first, so whatever the picture leaves uncovered shows the box's background
    // colour.
    client.fill(scene.background);
    {
        QPainter painter(&client);
        if (paintPicture)
            paintPicture(painter);
        replayOverlay(painter, scene, layout);
    }
    // Filters run in click order, after the overlay, so the text is filtered too. Any one that
    // stops makes the whole client null.
    for (filters::FilterKind kind : scene.filters)
        if (!applyFilterScaled(kind, client, layout.kx, layout.ky, cancel))
            return {};
    if (stopped(cancel))
        return {};
    return client;
}

void paintCanvas(QPainter& painter, const AvatarScene& scene, const SceneLayout& layout, const picture::Image& canvas)
{
    if (canvas.width <= 0 || canvas.height <= 0)
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (const auto& region = scene.source.region) {
        const picture::PixelRect r = picture::uprightRect(*region, QSize(canvas.width, canvas.height));
        // The region is cut from a copy of the canvas, turned upright, then stretched over the
        // whole client area.
        const QImage part = picture::turnAndMirror(viewOf(canvas).copy(r.x, r.y, r.width, r.height), *region);
        if (!part.isNull())
            painter.drawImage(QPoint(0, 0), part.scaled(layout.client.size(), Qt::IgnoreAspectRatio,
                                                        Qt::SmoothTransformation));
        return;
    }
    // As the box shows it (picture::paintAnimationFrame), at the layout:
    // the part that shows, shrunk by the player's averaging to at most the
    // size it shows at, then drawn there.
    const QSize client = scene.client.size();
    QRect target;
    picture::GifView view;
    if (scene.mode == DisplayMode::Unscaled) {
        const QRect visible(0, 0, std::min(canvas.width, client.width()), std::min(canvas.height, client.height()));
        target = scaledRect(visible, layout);
        view = {0, 0, visible.width(), visible.height(), 0, 0};
    } else {
        target = scaledRect(picture::pictureTargetRect(client, QSize(canvas.width, canvas.height), int(scene.mode)),
                            layout);
        view = {0, 0, canvas.width, canvas.height, 0, 0};
    }
    if (target.isEmpty())
        return;
    // The output size is capped at the view's own size, so fitView only shrinks. A larger target
    // is reached by drawImage scaling the result. Example: an 80×80 view into a 160×160 target is
    // fitted at 80×80, then drawn twice as large.
    view.outWidth = std::min(target.width(), view.width);
    view.outHeight = std::min(target.height(), view.height);
    const picture::Image fitted = picture::fitView(canvas, view);
    painter.drawImage(target, viewOf(fitted));
}

picture::Avatar renderAvatar(const AvatarScene& scene, QSize size, const std::atomic<bool>* cancel)
{
    // The size is checked before anything is allocated.
    if (size.width() <= 0 || size.height() <= 0)
        return {{}, SaveError::SizeNotPositive};
    if (!picture::dimensionsAllowed(size.width(), size.height()))
        return {{}, SaveError::SizeTooLarge};
    // Any null result counts as Cancelled when the flag is set, and as OutOfMemory otherwise.
    const auto failed = [cancel] {
        return picture::Avatar{{}, stopped(cancel) ? SaveError::Cancelled : SaveError::OutOfMemory};
    };
    try {
        const SceneLayout layout = layoutAt(scene, size);
        std::function<void(QPainter&)> paintPicture;
        QImage decoded;
        picture::Image canvas;
        if (scene.hasPicture() && scene.animated) {
            canvas = composedFrame(scene.source.bytes, scene.shownFrame, cancel);
            // The callback holds canvas by reference. It is only called inside this try block,
            // while the local is still alive.
            paintPicture = [&](QPainter& p) { paintCanvas(p, scene, layout, canvas); };
        } else if (scene.hasPicture()) {
            const StillPlace place = stillPlace(scene, layout);
            decoded = scene.source.decode(coverFor(scene, layout, place), cancel);
            // Here decoded is held by reference and place by value, for the same reason.
            paintPicture = [&decoded, place](QPainter& p) { paintStill(p, decoded, place); };
        }
        if (stopped(cancel))
            return failed();
        QImage avatar = frameAt(scene, layout);
        if (avatar.isNull())
            return failed();
        // With an empty client area, the render is the stretched frame alone.
        if (!layout.client.isEmpty()) {
            const QImage client = drawClient(scene, layout, paintPicture, cancel);
            if (client.isNull())
                return failed();
            // The temporary painter ends with this statement, so avatar is finished before it is
            // moved out.
            QPainter(&avatar).drawImage(layout.client.topLeft(), client);
        }
        return {std::move(avatar), SaveError::None};
    } catch (const std::bad_alloc&) {
        return failed();
    }
}

} // namespace render

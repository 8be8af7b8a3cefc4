/*
 * Exports a picture box's animated GIF as an animated GIF that looks as the box shows it.
 * boxLookOf takes a snapshot on the GUI thread: the captured box image, the client rectangle, the
 * background colour, the display mode and the visible child widgets rendered into a transparent
 * overlay. exportAnimation then walks one pass of the source through a GifComposer, and
 * composeBoxFrame builds each frame from that snapshot. Each frame is stretched to the requested
 * size and handed to a GifWriter. One cancel flag is shared by the composer, the writer and the
 * loop, so any of them can end the export.
 */
#include "picture/box/animation_export.h"

#include "picture/gif/gif_composer.h"
#include "picture/gif/gif_writer.h"
#include "picture/save/save_as.h"
#include "runtime/surface.h"

#include <QPainter>
#include <algorithm>
#include <span>

namespace picture {

BoxLook boxLookOf(PictureBox& box)
{
    BoxLook look;
    QWidget* client = box.client();
    look.box = rt::captureSurface(&box);
    look.client = client->geometry();
    look.background = box.palette().color(QPalette::Button);
    look.mode = DisplayMode(box.displayMode());
    look.overlay = QImage(client->size(), QImage::Format_ARGB32_Premultiplied);
    look.overlay.setDevicePixelRatio(1.0);
    look.overlay.fill(Qt::transparent);
    for (QObject* o : client->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // Hidden widgets and the painted-on layer are left out, so filter output is never frozen
        // into every frame.
        if (!w || w->isHidden() || qobject_cast<rt::PaintedLayer*>(w))
            continue;
        w->render(&look.overlay, w->pos(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    return look;
}

QImage composeBoxFrame(const Image& canvas, const BoxLook& look, const std::function<void(QImage&)>& filters)
{
    const QSize clientSize = look.client.size();
    // The canvas is first cut down to the view the display mode needs, then painted as the box
    // paints a live frame.
    const GifView view = gifViewOf(look.mode, clientSize, canvas.width, canvas.height);
    const Image fitted = fitView(canvas, view);
    QImage client(clientSize, QImage::Format_RGB32);
    client.fill(look.background);
    {
        QPainter p(&client);
        paintAnimationFrame(p, clientSize, QSize(canvas.width, canvas.height), look.mode, fitted);
        // The overlay goes on after the frame so the text lies on top. The filters run after both,
        // so they act on the text as well.
        p.drawImage(0, 0, look.overlay);
    }
    if (filters)
        filters(client);
    QImage whole = look.box.convertToFormat(QImage::Format_RGB32);
    {
        QPainter p(&whole);
        // Only the client area is replaced; the border and the rest of the box come from the
        // captured image.
        p.drawImage(look.client.topLeft(), client);
    }
    return whole;
}

Encoded exportAnimation(const AnimationRequest& request, const std::atomic<bool>& cancel,
                        const std::function<void(int)>& progress)
{
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(request.gif.constData()),
                                              std::size_t(request.gif.size()));
    const GifFacts facts = readGifFacts(bytes);
    if (facts.images > kMaxExportedFrames)
        return Encoded::failed(SaveError::TooManyFrames);
    // At least 1, so the progress division never divides by zero. With 3 frames the reports are
    // 33, 66 and min(99, 100) = 99.
    const int expected = std::max(1, facts.images);
    GifComposer composer(bytes);
    composer.setCancel(&cancel);
    GifWriter writer(request.size.width(), request.size.height(), facts.loopCount, &cancel);
    const EncodeControl control{&cancel, {}};
    int frames = 0;
    while (composer.next()) {
        // The composer starts again at frame 0 after the last frame, which ends the pass.
        if (composer.frameIndex() == 0 && frames > 0)
            break; // one whole pass
        if (cancel)
            return Encoded::failed(SaveError::Cancelled);
        // The blocks may hold more images than could be counted before.
        if (++frames > kMaxExportedFrames)
            return Encoded::failed(SaveError::TooManyFrames);
        QImage frame = composeBoxFrame(composer.image(), request.look, request.filters);
        if (frame.size() != request.size)
            frame = frame.scaled(request.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!addGifFrame(writer, frame, composer.delayMs()))
            return Encoded::failed(cancel ? SaveError::Cancelled : SaveError::OutOfMemory);
        if (progress)
            progress(std::min(99, frames * 100 / expected));
    }
    return finishGif(writer, control);
}

} // namespace picture

/*
 * Turns the animated GIF behind a scene into a new animated GIF at the save size. exportAnimation
 * checks the size and catches bad_alloc; exportFrames reads the source's facts, refuses too many
 * frames, and draws the still parts of the avatar once. It then copies that frame for each
 * composed source frame, paints the client area with the composed image over it, and adds the
 * result to the GifWriter with the source's delay while reporting progress. The cancel flag is
 * checked for each frame and is also passed to the composer, the client drawing and the writer.
 */
#include "render/animation_export.h"

#include "picture/gif/gif_composer.h"
#include "picture/gif/gif_writer.h"
#include "picture/save/save_as.h"
#include "render/render_avatar.h"

#include <QPainter>
#include <algorithm>
#include <new>
#include <span>

namespace render {

using picture::Encoded;
using picture::SaveError;

namespace {

Encoded exportFrames(const AvatarScene& scene, QSize size, const std::atomic<bool>& cancel,
                     const std::function<void(int)>& progress)
{
    const QByteArray& gif = scene.source.bytes;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(gif.constData()),
                                              std::size_t(gif.size()));
    const picture::GifFacts facts = picture::readGifFacts(bytes);
    // Refused before any frame is drawn or encoded, when the file's own count already shows too
    // many.
    if (facts.images > kMaxExportedFrames)
        return Encoded::failed(SaveError::TooManyFrames);
    // The max with 1 keeps the progress division away from zero when the facts count no images.
    const int expected = std::max(1, facts.images);
    const SceneLayout layout = layoutAt(scene, size);
    // The border and everything outside the client area depend only on the layout, so they are
    // drawn once and copied for each frame.
    const QImage frame = frameAt(scene, layout);
    if (frame.isNull())
        return Encoded::failed(SaveError::OutOfMemory);
    picture::GifComposer composer(bytes);
    composer.setCancel(&cancel);
    picture::GifWriter writer(size.width(), size.height(), facts.loopCount, &cancel);
    int frames = 0;
    while (composer.next()) {
        // The composer starts again at index 0 after its last frame; stopping there encodes
        // exactly one pass of the animation.
        if (composer.frameIndex() == 0 && frames > 0)
            break; // one whole pass
        if (cancel)
            return Encoded::failed(SaveError::Cancelled);
        // The blocks may hold more images than could be counted before.
        if (++frames > kMaxExportedFrames)
            return Encoded::failed(SaveError::TooManyFrames);
        QImage whole = frame.copy();
        if (!layout.client.isEmpty()) {
            const QImage client = drawClient(
                scene, layout, [&](QPainter& p) { paintCanvas(p, scene, layout, composer.image()); }, &cancel);
            if (client.isNull())
                return Encoded::failed(cancel ? SaveError::Cancelled : SaveError::OutOfMemory);
            QPainter(&whole).drawImage(layout.client.topLeft(), client);
        }
        if (!picture::addGifFrame(writer, whole, composer.delayMs()))
            return Encoded::failed(cancel ? SaveError::Cancelled : SaveError::OutOfMemory);
        if (progress)
            progress(std::min(99, frames * 100 / expected));
    }
    // The writer's finish gets the cancel flag but no progress callback, since frame progress has
    // already been reported.
    return picture::finishGif(writer, {&cancel, {}});
}

} // namespace

Encoded exportAnimation(const AvatarScene& scene, QSize size, const std::atomic<bool>& cancel,
                        const std::function<void(int)>& progress)
{
    // Checked before anything is decoded or allocated.
    if (size.width() <= 0 || size.height() <= 0)
        return Encoded::failed(SaveError::SizeNotPositive);
    if (!picture::dimensionsAllowed(size.width(), size.height()))
        return Encoded::failed(SaveError::SizeTooLarge);
    try {
        return exportFrames(scene, size, cancel, progress);
    } catch (const std::bad_alloc&) {
        return Encoded::failed(SaveError::OutOfMemory);
    }
}

} // namespace render

/*
 * Runs GifComposer over the bytes, either once for the first image and whether more follows, or
 * repeatedly to count frames, capped at 64 frames and two passes.
 */
#include "tests/support/gif_reading.h"

#include "picture/gif/gif_composer.h"

namespace picture {

GifPicture decodeGif(std::span<const std::uint8_t> bytes)
{
    GifComposer composer(bytes);
    if (!composer.next())
        return {DecodeResult::refuse(composer.error(), composer.errorDetail()), false};
    const bool animated = composer.moreFollows();
    return {DecodeResult::accept(composer.takeImage()), animated};
}

int composeGifFrames(std::span<const std::uint8_t> bytes)
{
    GifComposer composer(bytes);
    int frames = 0;
    int passes = 0;
    while (frames < 64 && composer.next()) {
        // A return to frame 0 starts a pass; the third ends the count without adding that frame.
        if (composer.frameIndex() == 0 && ++passes > 2)
            break;
        ++frames;
    }
    return frames;
}

} // namespace picture

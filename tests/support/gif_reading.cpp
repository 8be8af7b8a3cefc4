#include "tests/support/gif_reading.h"

#include "picture/gif/gif_composer.h"

namespace gif {

GifPicture decodeGif(std::span<const std::uint8_t> bytes)
{
    Composer composer(bytes);
    if (!composer.next())
        return {pic::DecodeResult::refuse(composer.error()), false};
    const bool animated = composer.moreFollows();
    return {pic::DecodeResult::accept(composer.takeImage()), animated};
}

int composeFrames(std::span<const std::uint8_t> bytes)
{
    Composer composer(bytes);
    int frames = 0;
    int passes = 0;
    while (frames < 64 && composer.next()) {
        if (composer.frameIndex() == 0 && ++passes > 2)
            break;
        ++frames;
    }
    return frames;
}

} // namespace gif

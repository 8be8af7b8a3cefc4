#pragma once
// The GIF reader seen whole, as the tests, the fuzz targets and the
// benchmarks look at it: the first image of a file and whether more follow,
// and every frame of an animation in one call. The program itself reads GIF
// files through the player (picture/gif/gif_player.h).

#include "picture/decoders/image.h"

#include <cstdint>
#include <span>

namespace picture {

struct GifPicture {
    // The first image composed at its position on a transparent image of the
    // logical screen's size (see GifComposer), or the refusal when no image of
    // the file can be read.
    DecodeResult first;
    // True when an image or an extension block follows the first image; a
    // file that ends, breaks off or holds anything else after it is still.
    bool animated = false;
};

GifPicture decodeGif(std::span<const std::uint8_t> bytes);

// Composes the animation the way the player does, frame by frame through
// two passes (at most 64 frames), and returns how many frames it produced:
// the whole reading path in one call, for the fuzz target.
int composeGifFrames(std::span<const std::uint8_t> bytes);

} // namespace picture

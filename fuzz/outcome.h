#pragma once
// What a fuzz target's call answered, in one word: "accepted", or the name of
// the refusal's picture::DecodeError ("Truncated"); for the animation
// composer, the number of frames it produced. The replayer compares it with
// the regressions' expectation files (regressions/<name>.expect).

#include "picture/decoders/image.h"
#include "tests/support/gif_reading.h"

#include <string>

namespace fuzz {

inline std::string outcomeOf(const picture::DecodeResult& r)
{
    return r.ok() ? "accepted" : picture::decodeErrorName(r.error);
}

inline std::string outcomeOf(const picture::GifPicture& g)
{
    return outcomeOf(g.first);
}

inline std::string outcomeOf(int frames)
{
    return std::to_string(frames) + "-frames";
}

} // namespace fuzz

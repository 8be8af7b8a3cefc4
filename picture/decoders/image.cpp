#include "picture/decoders/image.h"

#include <algorithm>
#include <ostream>

namespace picture {

bool anyTransparent(const Image& image)
{
    return std::any_of(image.pixels.begin(), image.pixels.end(), [](std::uint32_t p) { return (p >> 24) != 0xFF; });
}

const char* decodeErrorName(DecodeError error)
{
    switch (error) {
    case DecodeError::None: return "None";
    case DecodeError::NotRecognised: return "NotRecognised";
    case DecodeError::Truncated: return "Truncated";
    case DecodeError::Unsupported: return "Unsupported";
    case DecodeError::BadSize: return "BadSize";
    case DecodeError::Damaged: return "Damaged";
    case DecodeError::NoImage: return "NoImage";
    case DecodeError::TooMuchWork: return "TooMuchWork";
    case DecodeError::Cancelled: return "Cancelled";
    }
    return "?";
}

std::ostream& operator<<(std::ostream& out, DecodeError error)
{
    return out << decodeErrorName(error);
}

} // namespace picture

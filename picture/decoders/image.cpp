/*
 * Plain helpers over Image: a transparency test, a clipped crop that copies row by row, and the
 * enumerator names of DecodeError for logs and tests.
 */
#include "picture/decoders/image.h"

#include <algorithm>
#include <ostream>

namespace picture {

bool anyTransparent(const Image& image)
{
    // An empty picture gives false.
    return std::any_of(image.pixels.begin(), image.pixels.end(), [](std::uint32_t p) { return (p >> 24) != 0xFF; });
}

Image cropImage(const Image& image, const PixelRect& rect)
{
    // The ends are summed in 64 bits and clamped to the picture. Example: x = -5 with width 10 on
    // an 8-wide picture gives x0 = 0 and x1 = 5.
    const int x0 = std::clamp(rect.x, 0, image.width), y0 = std::clamp(rect.y, 0, image.height);
    const int x1 = int(std::clamp<std::int64_t>(std::int64_t(rect.x) + rect.width, x0, image.width));
    const int y1 = int(std::clamp<std::int64_t>(std::int64_t(rect.y) + rect.height, y0, image.height));
    Image out;
    if (x1 <= x0 || y1 <= y0)
        return out;
    out.width = x1 - x0;
    out.height = y1 - y0;
    out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
    for (int y = y0; y < y1; ++y) {
        const auto from = image.pixels.begin() + std::ptrdiff_t(y) * image.width + x0;
        std::copy(from, from + out.width, out.pixels.begin() + std::ptrdiff_t(y - y0) * out.width);
    }
    // When the source has no alpha the crop is not scanned; otherwise only the cut part is tested.
    out.hasAlpha = image.hasAlpha && anyTransparent(out);
    return out;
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
    // Reached only for a value outside the enumerators.
    return "?";
}

std::ostream& operator<<(std::ostream& out, DecodeError error)
{
    return out << decodeErrorName(error);
}

} // namespace picture

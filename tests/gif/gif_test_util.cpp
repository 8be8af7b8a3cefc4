/*
 * Loads files from the source tree named by TP_SOURCE_DIR and checks composed canvases as text.
 * Both checks return an empty string when nothing is wrong, so a test can compare the result with
 * "" and see the description when it fails.
 */
#include "tests/gif/gif_test_util.h"

#include <fstream>
#include <iterator>

namespace picture::test {

std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file leaves the stream failed, so the iterator range is empty and
    // the result is an empty vector, which callers test for.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> fixture(const std::string& name)
{
    return readFile(std::string(TP_SOURCE_DIR) + "/tests/gif/fixtures/" + name);
}

std::string suitePath(const std::string& name)
{
    return std::string(TP_SOURCE_DIR) + "/tests/corpora/gif-test-suite/gifs/" + name;
}

std::string outsideChanged(const GifComposer& composer, const picture::Image& previous)
{
    const picture::Image& now = composer.image();
    // The sizes must match before both pixel vectors are indexed with the same offset.
    if (now.width != previous.width || now.height != previous.height)
        return "size changed";
    // The area is half-open: x0 and y0 are inclusive, x1 and y1 exclusive, so an area with x0 ==
    // x1 counts every pixel as outside.
    const GifComposer::Area& a = composer.changed();
    int count = 0;
    for (int y = 0; y < now.height; ++y)
        for (int x = 0; x < now.width; ++x) {
            const bool inside = x >= a.x0 && x < a.x1 && y >= a.y0 && y < a.y1;
            // Pixels are stored row after row with no padding; with width 40, pixel (3, 2) is at
            // 2*40 + 3 = 83.
            const std::size_t i = std::size_t(y) * std::size_t(now.width) + std::size_t(x);
            if (!inside && now.pixels[i] != previous.pixels[i])
                ++count;
        }
    return count ? std::to_string(count) + " pixels changed outside the changed area" : "";
}

std::string letters(const picture::Image& image)
{
    std::string out;
    for (std::uint32_t p : image.pixels) {
        switch (p) {
        case 0xFFFF0000u: out += 'R'; break;
        case 0xFF00FF00u: out += 'G'; break;
        case 0xFF0000FFu: out += 'B'; break;
        case 0xFFFFFFFFu: out += 'W'; break;
        case 0xFF000000u: out += 'K'; break;
        // Only the five exact opaque values above get a letter; alpha 0 gives '.' whatever the
        // colour bits, and every other value, half-transparent ones included, gives '?'.
        default: out += (p >> 24) == 0 ? '.' : '?';
        }
    }
    return out;
}

} // namespace picture::test

/*
 * Runs a filter over a client area drawn kx × ky times larger than the box shows it. Per-pixel
 * filters, and a blur whose factors round to 1, go to filters::applyFilter unchanged. A larger
 * blur runs spreadBlur, the box's 3 × 3 blur with neighbours dx and dy apart. boxAverage then
 * follows with a dx × dy running mean in each direction. The cancel flag is checked before and
 * after each filter, and every 64 columns inside the blur.
 */
#include "render/scaled_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace render {

namespace {

bool stopped(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// filters::Blur with its neighbours `dx` and `dy` pixels apart: x outer,
// y inner, in place, white outside, the sum of nine divided by ten.
bool spreadBlur(QImage& image, int dx, int dy, const std::atomic<bool>* cancel)
{
    const int w = image.width(), h = image.height();
    auto* bits = reinterpret_cast<std::uint32_t*>(image.bits());
    const std::ptrdiff_t stride = image.bytesPerLine() / 4;
    for (int x = 0; x < w; ++x) {
        // Cancellation is polled once every 64 columns, not on every pixel.
        if (x % 64 == 0 && stopped(cancel))
            return false;
        // The pass works in place: columns to the left are already blurred when they are read as
        // neighbours.
        const int xs[3] = {x - dx, x, x + dx};
        for (int y = 0; y < h; ++y) {
            const int ys[3] = {y - dy, y, y + dy};
            int r = 0, g = 0, b = 0;
            for (int yy : ys)
                for (int xx : xs) {
                    if (xx < 0 || yy < 0 || xx >= w || yy >= h) {
                        // Neighbours outside the image count as white.
                        r += 255, g += 255, b += 255;
                        continue;
                    }
                    const std::uint32_t p = bits[yy * stride + xx];
                    r += int((p >> 16) & 0xFF), g += int((p >> 8) & 0xFF), b += int(p & 0xFF);
                }
            // Dividing the sum of nine by ten darkens the image: an all-white area becomes 9 × 255
            // / 10 = 229. Alpha is set opaque.
            bits[y * stride + x] = 0xFF000000u | (std::uint32_t(r / 10) << 16) | (std::uint32_t(g / 10) << 8)
                                 | std::uint32_t(b / 10);
        }
    }
    return true;
}

// One direction of a box average `n` pixels wide over `count` pixels
// `step` words apart: the mean of the pixels of the window that lie inside.
void boxLine(std::uint32_t* line, int count, std::ptrdiff_t step, int n, std::vector<std::uint32_t>& scratch)
{
    // The line is copied first, because its pixels are overwritten while the window still needs
    // their old values.
    scratch.resize(std::size_t(count));
    for (int i = 0; i < count; ++i)
        scratch[std::size_t(i)] = line[i * step];
    // At pixel i the window runs from i − before to i + after. Example: n = 4 gives before 1 and
    // after 2, so i−1 through i+2.
    const int before = (n - 1) / 2, after = n / 2;
    int r = 0, g = 0, b = 0, inside = 0;
    const auto add = [&](int i, int sign) {
        const std::uint32_t p = scratch[std::size_t(i)];
        r += sign * int((p >> 16) & 0xFF), g += sign * int((p >> 8) & 0xFF), b += sign * int(p & 0xFF);
        inside += sign;
    };
    for (int i = 0; i < std::min(after, count); ++i)
        add(i, 1);
    for (int i = 0; i < count; ++i) {
        if (i + after < count)
            add(i + after, 1);
        if (i - before - 1 >= 0)
            add(i - before - 1, -1);
        // At least pixel i is always inside, so inside is never zero. Near the edges fewer pixels
        // are averaged, with rounding to nearest.
        line[i * step] = 0xFF000000u | (std::uint32_t((r + inside / 2) / inside) << 16)
                       | (std::uint32_t((g + inside / 2) / inside) << 8) | std::uint32_t((b + inside / 2) / inside);
    }
}

void boxAverage(QImage& image, int nx, int ny)
{
    const int w = image.width(), h = image.height();
    auto* bits = reinterpret_cast<std::uint32_t*>(image.bits());
    const std::ptrdiff_t stride = image.bytesPerLine() / 4;
    std::vector<std::uint32_t> scratch;
    // Rows are averaged first, then columns, on the rows' results.
    if (nx > 1)
        for (int y = 0; y < h; ++y)
            boxLine(bits + y * stride, w, 1, nx, scratch);
    if (ny > 1)
        for (int x = 0; x < w; ++x)
            boxLine(bits + x, h, stride, ny, scratch);
}

} // namespace

bool applyFilterScaled(filters::FilterKind kind, QImage& image, double kx, double ky, const std::atomic<bool>* cancel)
{
    if (stopped(cancel))
        return false;
    // Factors are rounded, with a minimum of 1: kx 1.4 gives 1, and 1.5 gives 2.
    const int dx = std::max(1, int(std::lround(kx))), dy = std::max(1, int(std::lround(ky)));
    if (kind != filters::FilterKind::Blur || (dx == 1 && dy == 1)) {
        filters::applyFilter(kind, image);
        return !stopped(cancel);
    }
    // spreadBlur and boxAverage read and write 32-bit RGB32 words, so the image is converted
    // first.
    if (image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    if (image.isNull() || !spreadBlur(image, dx, dy, cancel))
        return false;
    // The box average runs only after the whole spread blur has finished.
    boxAverage(image, dx, dy);
    return !stopped(cancel);
}

} // namespace render

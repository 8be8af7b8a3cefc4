#include "picture/gif/quantizer.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <thread>

using namespace picture;

namespace {

int squared(std::uint32_t a, std::uint32_t b)
{
    int sum = 0;
    for (int shift : {0, 8, 16}) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        sum += d * d;
    }
    return sum;
}

// A white band across the top quarter, over a gradient from white to navy.
std::vector<std::uint32_t> whiteBandOverGradient(int w, int h)
{
    std::vector<std::uint32_t> px(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double t = double(x) / double(w - 1), u = double(y) / double(h - 1);
            const auto r = std::uint32_t(255 - 255 * t), g = std::uint32_t(255 - 200 * t - 55 * u),
                       b = std::uint32_t(255 - 127 * u);
            px[std::size_t(y * w + x)] = y < h / 4 ? 0xFFFFFFu : (r << 16 | g << 8 | b);
        }
    return px;
}

// Every colour of a w x h picture its own, spread over the whole cube.
std::vector<std::uint32_t> busy(int w, int h)
{
    std::vector<std::uint32_t> px(std::size_t(w) * std::size_t(h));
    std::uint32_t state = 12345;
    for (std::uint32_t& p : px) {
        state = state * 1664525u + 1013904223u;
        p = state >> 8;
    }
    return px;
}

} // namespace

TEST(Quantizer, FewColoursComeBackExactly)
{
    const struct {
        int colours, maxColours;
    } cases[] = {{1, 256}, {3, 256}, {255, 255}, {256, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colours);
        std::vector<std::uint32_t> px;
        for (int i = 0; i < 3 * c.colours; ++i)
            px.push_back(i % c.colours == 0 ? 0xFFFFFFFFu : 0xFF000000u | std::uint32_t(i % c.colours) * 0x010305u);
        const QuantizedPixels q = quantizePixels(px, {}, c.maxColours);
        ASSERT_EQ(q.palette.size(), std::size_t(c.colours));
        ASSERT_EQ(q.indices.size(), px.size());
        for (std::size_t i = 0; i < px.size(); ++i)
            ASSERT_EQ(q.palette[q.indices[i]], px[i] & 0xFFFFFFu) << i;
        EXPECT_EQ(q.squaredError, 0);
    }
}

TEST(Quantizer, WhiteStaysWhiteAmongManyColours)
{
    constexpr int w = 160, h = 120;
    const std::vector<std::uint32_t> px = whiteBandOverGradient(w, h);
    ASSERT_GT(std::set<std::uint32_t>(px.begin(), px.end()).size(), 256u);
    for (int colours : {256, 255, 16}) {
        SCOPED_TRACE(colours);
        const QuantizedPixels q = quantizePixels(px, {}, colours);
        EXPECT_LE(q.palette.size(), std::size_t(colours));
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(q.palette[q.indices[std::size_t(x)]], 0xFFFFFFu) << x;
    }
}

// Every pixel gets the entry nearest to it (the lowest index among equally
// near ones), on the quantiser's own table and on a given one.
TEST(Quantizer, EveryPixelGetsItsNearestEntry)
{
    const std::vector<std::uint32_t> px = busy(120, 100);
    const auto check = [&](const QuantizedPixels& q) {
        double error = 0;
        for (std::size_t i = 0; i < px.size(); ++i) {
            int best = INT_MAX, bestAt = -1;
            for (std::size_t e = 0; e < q.palette.size(); ++e)
                if (squared(px[i], q.palette[e]) < best)
                    best = squared(px[i], q.palette[e]), bestAt = int(e);
            ASSERT_EQ(int(q.indices[i]), bestAt) << "pixel " << i;
            error += best;
        }
        EXPECT_EQ(q.squaredError, error);
    };
    check(quantizePixels(px, {}, 256));
    check(quantizePixels(px, {}, 7));
    // A table with equally near entries (the same colour twice, colours
    // one step apart either side of the pixels' values).
    std::vector<std::uint32_t> table = {0x808080, 0x7F7F7F, 0x818181, 0x808080, 0xFF0000, 0x00FF00, 0x0000FF};
    for (int i = 0; i < 40; ++i)
        table.push_back(std::uint32_t(i) * 0x061B2Fu & 0xFFFFFFu);
    check(mapToPalette(px, {}, table));
    check(mapToPalette(px, {}, std::vector<std::uint32_t>(table.rbegin(), table.rend())));
}

TEST(Quantizer, SkippedPixelsChooseNoColour)
{
    std::vector<std::uint32_t> px = busy(64, 64);
    std::vector<std::uint8_t> skip(px.size(), 0);
    for (std::size_t i = 0; i < px.size(); i += 2)
        px[i] = 0xFF00FF, skip[i] = 1;
    const QuantizedPixels q = quantizePixels(px, skip, 255);
    EXPECT_EQ(q.shown, px.size() / 2);
    for (std::size_t i = 0; i < px.size(); i += 2)
        ASSERT_EQ(q.indices[i], 0);
    // The skipped pixels' colour is nowhere near the rest: no entry is pulled to it.
    for (std::uint32_t e : q.palette)
        EXPECT_GT(squared(e, 0xFF00FF), 0);
    const QuantizedPixels none = quantizePixels(px, std::vector<std::uint8_t>(px.size(), 1), 255);
    EXPECT_TRUE(none.palette.empty());
    EXPECT_EQ(none.shown, 0u);
}

// A smooth picture of far more colours than entries: at least a decibel
// better than giflib's median cut on five bits a channel (each pixel on
// that table's nearest entry).
TEST(Quantizer, SmoothGradientsBeatFiveBitMedianCut)
{
    constexpr int w = 200, h = 150;
    std::vector<std::uint32_t> px(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[std::size_t(y * w + x)] = std::uint32_t(x * 255 / (w - 1)) << 16 | std::uint32_t(y * 255 / (h - 1)) << 8
                                       | std::uint32_t((x + y) * 255 / (w + h - 2));
    std::vector<GifByteType> r, g, b, index(px.size());
    for (std::uint32_t p : px)
        r.push_back(GifByteType(p >> 16)), g.push_back(GifByteType(p >> 8)), b.push_back(GifByteType(p));
    std::vector<GifColorType> map(256);
    int size = 256;
    ASSERT_EQ(GifQuantizeBuffer(unsigned(px.size()), 1, &size, r.data(), g.data(), b.data(), index.data(), map.data()),
              GIF_OK);
    std::vector<std::uint32_t> theirs;
    for (int i = 0; i < size; ++i)
        theirs.push_back(std::uint32_t(map[std::size_t(i)].Red) << 16 | std::uint32_t(map[std::size_t(i)].Green) << 8
                         | map[std::size_t(i)].Blue);
    const auto psnr = [&](const QuantizedPixels& q) {
        return 10 * std::log10(255.0 * 255.0 * 3 * double(px.size()) / q.squaredError);
    };
    EXPECT_GT(psnr(quantizePixels(px, {}, 256)), psnr(mapToPalette(px, {}, theirs)) + 1.0);
}

// The same table for the same pixels, also while another thread
// quantises them at the same time.
TEST(Quantizer, SameTableOnTwoThreadsAsAlone)
{
    const std::vector<std::uint32_t> px = whiteBandOverGradient(150, 120);
    std::vector<std::uint32_t> noisy = busy(150, 120);
    const QuantizedPixels alone = quantizePixels(px, {}, 255);
    const QuantizedPixels aloneNoisy = quantizePixels(noisy, {}, 256);
    QuantizedPixels a, b;
    std::thread first([&] { a = quantizePixels(px, {}, 255); });
    std::thread second([&] { b = quantizePixels(noisy, {}, 256); });
    first.join();
    second.join();
    EXPECT_EQ(a.palette, alone.palette);
    EXPECT_EQ(a.indices, alone.indices);
    EXPECT_EQ(b.palette, aloneNoisy.palette);
    EXPECT_EQ(b.indices, aloneNoisy.indices);
}

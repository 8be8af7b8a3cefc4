#include "picture/gif/gif_composer.h"
#include "picture/gif/gif_writer.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>

using namespace picture;

namespace {

struct Frame {
    std::vector<std::uint32_t> pixels;
    int delayMs;
};

struct ReadBack {
    std::vector<Frame> frames;
};

// Every frame of one pass, as the program's own reader composes it.
ReadBack readBack(const std::vector<std::uint8_t>& bytes)
{
    ReadBack r;
    GifComposer composer(bytes);
    while (composer.next()) {
        if (composer.frameIndex() == 0 && !r.frames.empty())
            break; // the pass starts again
        r.frames.push_back({composer.image().pixels, composer.delayMs()});
        if (r.frames.size() > 100)
            break;
    }
    return r;
}

double meanDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16})
            sum += std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF));
    return a.empty() ? 0 : sum / double(3 * a.size());
}

int largestDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16})
            worst = std::max(worst, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
    return worst;
}

constexpr int W = 40, H = 30;

std::vector<std::uint32_t> solid(std::uint32_t c) { return std::vector<std::uint32_t>(W * H, c); }

// Far more than 256 colours: every pixel its own.
std::vector<std::uint32_t> gradient()
{
    std::vector<std::uint32_t> px(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            px[std::size_t(y * W + x)] = 0xFF000000u | std::uint32_t(x * 6) << 16 | std::uint32_t(y * 8) << 8
                                       | std::uint32_t((x + y) * 3);
    return px;
}

} // namespace

TEST(GifWriter, FramesDelaysAndLoopCountComeBack)
{
    std::vector<std::uint32_t> square = solid(0xFFC01020u);
    for (int y = 5; y < 12; ++y)
        for (int x = 20; x < 30; ++x)
            square[std::size_t(y * W + x)] = 0xFF2040E0u;
    const std::vector<Frame> frames = {
        {solid(0xFFC01020u), 100}, {square, 50}, {square, 70}, {gradient(), 2000}, {solid(0xFF00FF00u), 30}};

    GifWriter writer(W, H, 3);
    for (const Frame& f : frames)
        ASSERT_TRUE(writer.addFrame(f.pixels, f.delayMs));
    const std::vector<std::uint8_t> file = writer.finish();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF89a");

    const GifFacts facts = readGifFacts(file);
    EXPECT_EQ(facts.images, 5);
    ASSERT_TRUE(facts.loopCount.has_value());
    EXPECT_EQ(*facts.loopCount, 3);

    const ReadBack back = readBack(file);
    ASSERT_EQ(back.frames.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.frames[i].delayMs, frames[i].delayMs);
        for (std::uint32_t p : back.frames[i].pixels)
            ASSERT_EQ(p >> 24, 0xFFu) << "every pixel shows";
        // Few colours come back exactly; the gradient within the quantizer's error.
        const int worst = largestDifference(back.frames[i].pixels, frames[i].pixels);
        if (i == 3) {
            // 1200 colours into 256 by median cut, each mapped to its nearest entry.
            EXPECT_LE(worst, 32);
            EXPECT_LE(meanDifference(back.frames[i].pixels, frames[i].pixels), 6.0);
        } else
            EXPECT_EQ(worst, 0);
    }
}

TEST(GifWriter, UnchangedPixelsAreLeftOutAndAStillFrameIsOne)
{
    GifWriter full(W, H, std::nullopt);
    ASSERT_TRUE(full.addFrame(gradient(), 100));
    const std::vector<std::uint8_t> still = full.finish();
    ASSERT_FALSE(still.empty());
    EXPECT_EQ(readGifFacts(still).images, 1);
    EXPECT_FALSE(readGifFacts(still).loopCount.has_value());
    EXPECT_EQ(readBack(still).frames.size(), 1u);

    // A small change on a busy picture costs a small frame.
    std::vector<std::uint32_t> dot = gradient();
    dot[std::size_t(15 * W + 20)] = 0xFFFFFFFFu;
    GifWriter two(W, H, 0);
    ASSERT_TRUE(two.addFrame(gradient(), 100));
    ASSERT_TRUE(two.addFrame(dot, 100));
    ASSERT_TRUE(two.addFrame(dot, 100)); // nothing changed at all
    const std::vector<std::uint8_t> file = two.finish();
    ASSERT_FALSE(file.empty());
    EXPECT_LT(file.size(), still.size() + 100);
    const ReadBack back = readBack(file);
    ASSERT_EQ(back.frames.size(), 3u);
    EXPECT_EQ(back.frames[1].pixels[std::size_t(15 * W + 20)], 0xFFFFFFFFu);
    EXPECT_EQ(back.frames[2].pixels, back.frames[1].pixels);
    EXPECT_EQ(*readGifFacts(file).loopCount, 0);
}

TEST(GifWriter, RefusesWhatItCannotWrite)
{
    GifWriter none(0, 10, std::nullopt);
    EXPECT_FALSE(none.addFrame(std::vector<std::uint32_t>(), 10));
    EXPECT_TRUE(none.finish().empty());

    GifWriter wrongSize(W, H, std::nullopt);
    EXPECT_FALSE(wrongSize.addFrame(std::vector<std::uint32_t>(10), 10));
    EXPECT_TRUE(wrongSize.finish().empty());

    GifWriter empty(W, H, std::nullopt);
    EXPECT_TRUE(empty.finish().empty()); // no frame, no file
}

TEST(GifFacts, WalksBlocksWithoutTrustingThem)
{
    GifWriter writer(W, H, 7);
    ASSERT_TRUE(writer.addFrame(solid(0xFF112233u), 10));
    ASSERT_TRUE(writer.addFrame(solid(0xFF332211u), 10));
    const std::vector<std::uint8_t> file = writer.finish();
    // Every prefix walks without reading past its end.
    for (std::size_t n = 0; n <= file.size(); ++n) {
        const GifFacts f = readGifFacts(std::span(file.data(), n));
        EXPECT_LE(f.images, 2);
    }
    EXPECT_EQ(readGifFacts(file).images, 2);
    EXPECT_EQ(readGifFacts(std::span<const std::uint8_t>()).images, 0);
}

// A region of a JPEG decoded alone, against the whole picture decoded, cut
// and, for a reduced scale, scaled down by Qt to the same size.

#include "tests/decoders/jpeg_encode.h"
#include "tests/decoders/test_util.h"

#include <gtest/gtest.h>

#include <QImage>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using picture::DecodeError;
using picture::DecodeLimits;
using picture::DecodeResult;
using picture::Image;
using picture::PixelRect;
using testutil::JpegBytes;

// The mean absolute difference of each of red, green and blue.
std::array<double, 3> meanDifference(const Image& a, const Image& b)
{
    std::array<double, 3> sum{};
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        for (int c = 0; c < 3; ++c)
            sum[c] += std::abs(int((a.pixels[i] >> (8 * c)) & 255) - int((b.pixels[i] >> (8 * c)) & 255));
    for (double& s : sum)
        s /= double(std::max<std::size_t>(a.pixels.size(), 1));
    return sum;
}

// The part `rect` of the whole picture, smoothly scaled by Qt to w x h.
Image reference(const Image& whole, const PixelRect& rect, int w, int h)
{
    const Image cut = picture::cropImage(whole, rect);
    if (cut.width == w && cut.height == h)
        return cut;
    const QImage q(reinterpret_cast<const uchar*>(cut.pixels.data()), cut.width, cut.height,
                   cut.width * 4, QImage::Format_ARGB32);
    return testutil::fromQImage(q.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// Checks a region's decode against the whole picture's: `rect` is the
// region already clipped to the picture, `eighths` the DCT scale expected.
void expectMatchesWhole(const DecodeResult& part, const Image& whole, const PixelRect& rect, int eighths,
                        double tolerance = 2.0)
{
    ASSERT_TRUE(part.ok()) << part.detail;
    const Image& img = *part.image;
    // Within a pixel of the region's size at the scale: each end of it is
    // rounded to the nearest pixel of the scaled picture.
    EXPECT_LE(std::abs(img.width * 8 - rect.width * eighths), 8) << img.width << " wide";
    EXPECT_LE(std::abs(img.height * 8 - rect.height * eighths), 8) << img.height << " high";
    EXPECT_EQ(img.fullWidth, eighths < 8 ? rect.width : 0);
    EXPECT_EQ(img.fullHeight, eighths < 8 ? rect.height : 0);
    EXPECT_FALSE(img.hasAlpha);
    ASSERT_EQ(img.pixels.size(), std::size_t(img.width) * img.height);
    const std::array<double, 3> d = meanDifference(img, reference(whole, rect, img.width, img.height));
    EXPECT_LE(d[2], tolerance) << "red";
    EXPECT_LE(d[1], tolerance) << "green";
    EXPECT_LE(d[0], tolerance) << "blue";
}

// The region's decode is the whole picture decoded at the same scale and
// cut: closely (libjpeg upsamples the colours of the first block column it
// decodes without their left neighbours), at full size exactly where the
// region lies, at a reduced one within two pixels of it: each end is rounded
// to the scaled picture's pixels in the stored orientation, where libjpeg
// puts the scaled picture's partial last row and column, which the EXIF
// orientation may move to the top or the left.
void expectCutFromWholeAtItsScale(const Image& part, const JpegBytes& file, const PixelRect& rect, int eighths,
                                  int uprightW, int uprightH)
{
    const DecodeResult whole = picture::decodeJpeg(
        file, {.coverWidth = (uprightW * eighths + 7) / 8, .coverHeight = (uprightH * eighths + 7) / 8, .region = {}});
    ASSERT_TRUE(whole.ok()) << whole.detail;
    const int slack = eighths < 8 ? 2 : 0;
    double best = 255;
    for (int dy = -slack; dy <= slack; ++dy)
        for (int dx = -slack; dx <= slack; ++dx) {
            const PixelRect at{(rect.x * eighths + 4) / 8 + dx, (rect.y * eighths + 4) / 8 + dy, part.width,
                               part.height};
            const Image cut = picture::cropImage(*whole.image, at);
            if (cut.width != part.width || cut.height != part.height)
                continue;
            const std::array<double, 3> d = meanDifference(part, cut);
            best = std::min(best, std::max({d[0], d[1], d[2]}));
        }
    EXPECT_LE(best, 0.5);
}

// The region clipped to a picture of w x h.
PixelRect clipped(PixelRect r, int w, int h)
{
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.width, w), y1 = std::min(r.y + r.height, h);
    return {x0, y0, x1 - x0, y1 - y0};
}

TEST(JpegRegion, MatchesTheWholePictureCutInEveryOrientation)
{
    // Stored 203 x 141 (neither a whole number of 16-pixel blocks): upright
    // 203 x 141, or 141 x 203 when the EXIF orientation turns it.
    constexpr int kW = 203, kH = 141;
    struct Case {
        const char* what;
        int x, y, w, h;
        bool fromRight, fromBottom; // x or y counted from that edge of the upright picture
        int eighths;                // the scale the cover asks for; 0: no cover
    } cases[] = {
        {"top left, on block boundaries", 0, 0, 48, 32, false, false, 0},
        {"odd offsets", 13, 7, 61, 45, false, false, 8},
        {"bottom right corner", 37, 23, 37, 23, true, true, 0},
        {"1/8", 21, 19, 96, 80, false, false, 1},
        {"2/8", 5, 3, 120, 88, false, false, 2},
        {"3/8 at the right edge", 67, 9, 67, 100, true, false, 3},
        {"4/8 at the bottom edge", 11, 64, 72, 64, false, true, 4},
        {"5/8", 30, 27, 101, 77, false, false, 5},
        {"6/8, larger than the picture", -50, -50, 1000, 1000, false, false, 6},
        {"7/8 partly above and left of it", -9, -5, 80, 60, false, false, 7},
        {"partly beyond the bottom right", 20, 10, 50, 40, true, true, 0},
        {"one pixel", 100, 77, 1, 1, false, false, 0},
    };
    const JpegBytes samples = testutil::photoSamples(kW, kH);
    for (bool progressive : {false, true})
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const JpegBytes file = testutil::encode(
                kW, kH, samples,
                {.progressive = progressive, .quality = 90, .app1 = testutil::exifBlock(orientation, false)});
            const DecodeResult whole = picture::decodeJpeg(file);
            ASSERT_TRUE(whole.ok()) << whole.detail;
            const int W = whole.image->width, H = whole.image->height;
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.what) + ", orientation " + std::to_string(orientation)
                             + (progressive ? ", progressive" : ", baseline"));
                const PixelRect asked{c.fromRight ? W - c.x : c.x, c.fromBottom ? H - c.y : c.y, c.w, c.h};
                const PixelRect rect = clipped(asked, W, H);
                DecodeLimits limits{.region = asked};
                if (c.eighths > 0) {
                    // Met at that scale but not one eighth below it.
                    limits.coverWidth = std::max(1, rect.width * c.eighths / 8 - 1);
                    limits.coverHeight = std::max(1, rect.height * c.eighths / 8 - 1);
                }
                const DecodeResult part = picture::decodeJpeg(file, limits);
                expectMatchesWhole(part, *whole.image, rect, c.eighths > 0 ? c.eighths : 8);
                if (part.ok())
                    expectCutFromWholeAtItsScale(*part.image, file, rect, c.eighths > 0 ? c.eighths : 8, W, H);
            }
        }
}

TEST(JpegRegion, GreyAndCmykRegionsMatchTheWholePicture)
{
    constexpr int kW = 150, kH = 110;
    const JpegBytes rgb = testutil::photoSamples(kW, kH, 7);
    JpegBytes grey, cmyk;
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        grey.push_back(rgb[i + 1]);
        for (std::uint8_t v : {rgb[i], rgb[i + 1], rgb[i + 2], std::uint8_t(255 - rgb[i + 2] / 2)})
            cmyk.push_back(v);
    }
    const struct {
        const char* what;
        JpegBytes file;
    } files[] = {
        {"grey", testutil::encode(kW, kH, grey, {.space = JCS_GRAYSCALE, .components = 1, .quality = 90, .app1 = {}})},
        {"CMYK, Adobe", testutil::encode(kW, kH, cmyk, {.space = JCS_CMYK, .components = 4, .quality = 90, .app1 = {}})},
        {"CMYK, plain",
         testutil::encode(kW, kH, cmyk, {.space = JCS_CMYK, .components = 4, .adobeMarker = false, .quality = 90, .app1 = {}})},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        ASSERT_FALSE(f.file.empty());
        const DecodeResult whole = picture::decodeJpeg(f.file);
        ASSERT_TRUE(whole.ok()) << whole.detail;
        for (auto [rect, eighths] : {std::pair{PixelRect{11, 5, 97, 83}, 8}, {PixelRect{43, 21, 107, 89}, 4}}) {
            const DecodeLimits limits{.coverWidth = eighths < 8 ? rect.width / 2 - 1 : 0,
                                      .coverHeight = eighths < 8 ? rect.height / 2 - 1 : 0,
                                      .region = rect};
            expectMatchesWhole(picture::decodeJpeg(f.file, limits), *whole.image, rect, eighths);
        }
    }
}

TEST(JpegRegion, RegionOffThePictureIsRefused)
{
    const JpegBytes file = testutil::encode(64, 48, testutil::photoSamples(64, 48), {.quality = 90, .app1 = testutil::exifBlock(6, true)});
    // Upright the picture is 48 x 64.
    for (const PixelRect& r : {PixelRect{48, 0, 10, 10}, PixelRect{-20, 5, 20, 10}, PixelRect{0, 64, 48, 1},
                               PixelRect{0, -1, 48, 1}, PixelRect{5, 5, 0, 10}, PixelRect{5, 5, 10, -3},
                               PixelRect{2147483000, 0, 2000, 10}}) {
        SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x"
                     + std::to_string(r.height));
        for (const DecodeResult& res :
             {picture::decodeJpeg(file, {.region = r}), picture::decodePicture(file, {}, {.region = r})}) {
            EXPECT_FALSE(res.ok());
            EXPECT_EQ(res.error, DecodeError::BadSize) << res.detail;
        }
    }
    // Overlapping by a single pixel is a region of one pixel.
    const DecodeResult corner = picture::decodePicture(file, {}, {.region = PixelRect{47, 63, 10, 10}});
    ASSERT_TRUE(corner.ok()) << corner.detail;
    EXPECT_EQ(corner.image->width, 1);
    EXPECT_EQ(corner.image->height, 1);
}

// ---- a large picture --------------------------------------------------------

constexpr int kLargeW = 6000, kLargeH = 4000;

const JpegBytes& largeJpeg(bool progressive)
{
    static JpegBytes files[2];
    JpegBytes& f = files[progressive];
    if (f.empty())
        f = testutil::encode(kLargeW, kLargeH, testutil::photoSamples(kLargeW, kLargeH, 3),
                             {.progressive = progressive, .quality = 90, .app1 = {}});
    return f;
}

TEST(JpegRegion, LargePictureRegionAtTheScaleItNeeds)
{
    const JpegBytes& file = largeJpeg(false);
    ASSERT_FALSE(file.empty());
    const DecodeResult whole = picture::decodeJpeg(file);
    ASSERT_TRUE(whole.ok()) << whole.detail;
    // 2000 x 2000 for a 366 x 366 cover: 2/8 (500 x 500) is the first to cover it.
    const PixelRect rect{1501, 1003, 2000, 2000};
    const DecodeResult part = picture::decodePicture(file, {}, {.coverWidth = 366, .coverHeight = 366, .region = rect});
    expectMatchesWhole(part, *whole.image, rect, 2);
    // The bottom right corner at full size.
    const PixelRect corner{kLargeW - 333, kLargeH - 250, 333, 250};
    expectMatchesWhole(picture::decodePicture(file, {}, {.region = corner}), *whole.image, corner, 8);
}

TEST(JpegRegion, CancelledRegionDecodeIsRefused)
{
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const JpegBytes& file = largeJpeg(progressive);
        std::atomic<bool> cancel{true};
        // Near the bottom: the rows above it are skipped before any is read.
        const DecodeLimits limits{.cancel = &cancel, .region = PixelRect{2000, 3700, 256, 256}};
        const DecodeResult r = picture::decodeJpeg(file, limits);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, DecodeError::Cancelled) << r.detail;
        cancel = false;
        const DecodeResult done = picture::decodeJpeg(file, limits);
        ASSERT_TRUE(done.ok()) << done.detail;
        EXPECT_EQ(done.image->width, 256);
        EXPECT_EQ(done.image->height, 256);
    }
}

} // namespace

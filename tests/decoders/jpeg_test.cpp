// JPEG decoding: the public test pictures against libjpeg-turbo's own djpeg,
// and pictures encoded here with libjpeg for colour spaces, orientation and
// hostile structure.

#include "tests/decoders/jpeg_encode.h"
#include "tests/decoders/test_util.h"
#include "tests/picture/hostile_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// ---- reference: djpeg's PNM output ---------------------------------------

// Runs djpeg on a file and reads its PPM/PGM output; nullopt when djpeg
// refuses the file.
std::optional<picture::Image> djpeg(const fs::path& file)
{
    // Standard error is discarded, so djpeg's warnings do not mix into the test log; only the PNM
    // on stdout is read.
    const std::string cmd = "djpeg -pnm '" + file.string() + "' 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    Bytes out;
    std::uint8_t buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
        out.insert(out.end(), buf, buf + n);
    // A non-zero pclose status means djpeg failed or was killed. Requiring two bytes keeps out[1]
    // in range when reading the magic number.
    if (pclose(pipe) != 0 || out.size() < 2)
        return std::nullopt;
    // "P5" or "P6", width, height, maxval, one whitespace, samples.
    std::size_t pos = 2;
    auto number = [&] {
        while (pos < out.size() && std::isspace(out[pos]))
            ++pos;
        int v = 0;
        while (pos < out.size() && std::isdigit(out[pos]))
            v = v * 10 + (out[pos++] - '0');
        return v;
    };
    // The second magic byte distinguishes P5 (one grey sample per pixel) from P6 (three samples).
    const bool grey = out[1] == '5';
    picture::Image img;
    img.width = number();
    img.height = number();
    // The maxval is read and discarded; 8-bit output is assumed.
    number();
    // This skips exactly the single whitespace byte after maxval. Calling number() again could
    // skip sample bytes that happen to equal a space or newline code, such as a grey level of 10
    // or 32.
    ++pos;
    const std::size_t channels = grey ? 1 : 3;
    // Output too short for width times height times channels is treated as a refusal, so the loop
    // below never reads past the buffer.
    if (out.size() - pos < std::size_t(img.width) * img.height * channels)
        return std::nullopt;
    for (std::size_t i = 0; i < std::size_t(img.width) * img.height; ++i, pos += channels) {
        // For grey output the same sample is used as R, G and B, giving a neutral pixel.
        const std::uint32_t r = out[pos], g = out[pos + (grey ? 0 : 1)], b = out[pos + (grey ? 0 : 2)];
        // The pixel is packed as opaque ARGB, which is the layout compareImages checks against the
        // decoder's pixels.
        img.pixels.push_back(0xFF000000u | (r << 16) | (g << 8) | b);
    }
    return img;
}

TEST(JpegCorpus, MatchesDjpeg)
{
    const fs::path dir = testutil::sourceDir() / "tests/corpora/jpeg";
    struct Case {
        const char* file;
        bool accept;
        picture::DecodeError error = picture::DecodeError::None;
    } cases[] = {
        {"testorig.jpg", true},   // baseline
        {"testimgint.jpg", true}, // progressive
        {"testimgari.jpg", true}, // arithmetic coding
        {"monkey12.jpg", false, picture::DecodeError::Unsupported}, // 12-bit samples: not for the 8-bit library
    };
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir))
        files += e.path().extension() == ".jpg";
    // Counting every .jpg in the corpus directory makes a newly added picture fail here until it
    // gets a row in cases.
    EXPECT_EQ(files, 4) << "a new corpus file needs a row here";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto bytes = testutil::readFile(dir / c.file);
        // Recognition is asserted first, so a failure points at the format check rather than at
        // decoding.
        ASSERT_EQ(picture::recognizeFormat(bytes), picture::Format::Jpeg);
        const picture::DecodeResult r = picture::decodePicture(bytes);
        ASSERT_EQ(r.ok(), c.accept) << r.detail;
        if (!c.accept) {
            EXPECT_EQ(r.error, c.error) << r.detail;
            continue;
        }
        const auto ref = djpeg(dir / c.file);
        ASSERT_TRUE(ref.has_value()) << "djpeg failed";
        // compareImages returns an empty string when sizes and all pixels match, otherwise a
        // description of the first difference.
        EXPECT_EQ(testutil::compareImages(*r.image, *ref), "");
        EXPECT_FALSE(r.image->hasAlpha);
    }
}

// ---- encoding test pictures with libjpeg ----------------------------------

using testutil::encode;
using testutil::EncodeOptions;
using testutil::exifBlock;

// Returns the largest absolute difference over the four bytes, alpha included. For example,
// 0xFF7F7F7F against 0xFF828080 gives 3.
std::uint32_t channelDistance(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t d = 0;
    for (int shift : {0, 8, 16, 24})
        d = std::max<std::uint32_t>(d, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
    return d;
}

TEST(Jpeg, GreyscaleGivesGreyPixels)
{
    const int w = 24, h = 16;
    Bytes grey(w * h);
    for (int i = 0; i < w * h; ++i)
        grey[i] = std::uint8_t(i * 7);
    const Bytes file = encode(w, h, grey, {.space = JCS_GRAYSCALE, .components = 1, .app1 = {}});
    const picture::DecodeResult r = picture::decodeJpeg(file);
    ASSERT_TRUE(r.ok()) << r.detail;
    ASSERT_EQ(r.image->width, w);
    ASSERT_EQ(r.image->height, h);
    // Grey levels as libjpeg itself decodes them, to R = G = B.
    const fs::path tmp = fs::temp_directory_path() / "tp_decoders_grey.jpg";
    // The ofstream is a temporary and is destroyed at the end of this statement, which flushes and
    // closes the file before djpeg reads it.
    std::ofstream(tmp, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    const auto ref = djpeg(tmp);
    fs::remove(tmp);
    ASSERT_TRUE(ref.has_value());
    EXPECT_EQ(testutil::compareImages(*r.image, *ref), "");
}

// CMYK pictures of flat ink patches, stored plainly or inverted (as files
// with an Adobe marker are, by Photoshop's convention), come out as RGB.
TEST(Jpeg, CmykShownAsRgb)
{
    struct Patch {
        std::uint8_t c, m, y, k;
        std::uint32_t rgb;
    } patches[] = {
        {255, 0, 0, 0, 0xFF00FFFF},   {0, 255, 0, 0, 0xFFFF00FF},       {0, 0, 255, 0, 0xFFFFFF00},
        {0, 0, 0, 255, 0xFF000000},   {0, 0, 0, 0, 0xFFFFFFFF},         {0, 0, 0, 128, 0xFF7F7F7F},
    };
    // Each patch is 8 pixels wide, one JPEG block, so patch i covers columns 8i to 8i+7 of an
    // 8-row picture.
    const int n = int(std::size(patches)), w = 8 * n, h = 8;
    for (bool adobe : {true, false}) {
        SCOPED_TRACE(adobe ? "Adobe, inverted" : "no Adobe marker, plain");
        Bytes samples;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Patch& p = patches[x / 8];
                for (std::uint8_t v : {p.c, p.m, p.y, p.k})
                    samples.push_back(adobe ? std::uint8_t(255 - v) : v);
            }
        const Bytes file = encode(w, h, samples, {.space = JCS_CMYK, .components = 4, .adobeMarker = adobe, .app1 = {}});
        ASSERT_FALSE(file.empty());
        const picture::DecodeResult r = picture::decodeJpeg(file);
        ASSERT_TRUE(r.ok()) << r.detail;
        for (int i = 0; i < n; ++i)
            EXPECT_LE(channelDistance(r.image->pixels[8 * i + 4 + 4 * w], patches[i].rgb), 3u) << "patch " << i;
    }
}

// ---- EXIF orientation ------------------------------------------------------

// 32 x 16, four flat quadrants: red, green / blue, white.
constexpr std::uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF;
Bytes quadrants()
{
    Bytes s;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const std::uint32_t p = y < 8 ? (x < 16 ? R : G) : (x < 16 ? B : W);
            // Each pixel becomes three bytes, R then G then B, the sample layout encode is given
            // here with its default options.
            s.insert(s.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
        }
    return s;
}

TEST(Jpeg, ExifOrientationStandsThePictureUpright)
{
    struct Case {
        int orientation;
        int width, height;
        std::uint32_t topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {1, 32, 16, R, G, B, W}, {2, 32, 16, G, R, W, B}, {3, 32, 16, W, B, G, R}, {4, 32, 16, B, W, R, G},
        {5, 16, 32, R, B, G, W}, {6, 16, 32, B, R, W, G}, {7, 16, 32, W, G, B, R}, {8, 16, 32, G, W, R, B},
    };
    // The same stored picture is reused for every orientation; only the EXIF block differs between
    // cases.
    const Bytes samples = quadrants();
    // Both TIFF byte orders are tried, so the orientation reader must honour the II and MM headers
    // alike.
    for (bool bigEndian : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.orientation) + (bigEndian ? " MM" : " II"));
            const Bytes file = encode(32, 16, samples, {.app1 = exifBlock(c.orientation, bigEndian)});
            const picture::DecodeResult r = picture::decodeJpeg(file);
            ASSERT_TRUE(r.ok()) << r.detail;
            const picture::Image& img = *r.image;
            // Orientations 5 to 8 involve a quarter turn, so the expected width and height swap to
            // 16 by 32.
            ASSERT_EQ(img.width, c.width);
            ASSERT_EQ(img.height, c.height);
            // Pixels are row-major in the output image, so pixel (x, y) sits at y times width plus
            // x.
            auto at = [&](int x, int y) { return img.pixels[std::size_t(y) * img.width + x]; };
            // Sampling 2 pixels in from each edge stays well inside an 8-pixel quadrant. The
            // tolerance of 8 allows for JPEG error in the flat colour.
            EXPECT_LE(channelDistance(at(2, 2), c.topLeft), 8u);
            EXPECT_LE(channelDistance(at(img.width - 3, 2), c.topRight), 8u);
            EXPECT_LE(channelDistance(at(2, img.height - 3), c.bottomLeft), 8u);
            EXPECT_LE(channelDistance(at(img.width - 3, img.height - 3), c.bottomRight), 8u);
        }
}

TEST(Jpeg, BrokenExifIsIgnored)
{
    const Bytes samples = quadrants();
    std::vector<Bytes> blocks = {
        exifBlock(9, false),                    // out of range
        exifBlock(0, true),                     // out of range
        exifBlock(6, false, 4),                 // wrong type
        {'E', 'x', 'i', 'f', 0, 0, 'I', 'I'},   // cut short
        {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0x7F}, // IFD far away
        {'X', 'M', 'P', 0, 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0},
    };
    Bytes manyEntries = exifBlock(6, false);
    // Offset 6 skips the "Exif" header and its two zero bytes. Eight more skip the TIFF header,
    // which reaches the two-byte entry count of IFD0, set here to 0xFFFF.
    manyEntries[6 + 8] = 0xFF; // IFD0 claims 65535 entries
    manyEntries[6 + 9] = 0xFF;
    // Every prefix length of that block is tried, so the entry count and the IFD are cut off at
    // each possible byte without any orientation entry being complete.
    for (std::size_t cut = 6; cut < 6 + 8 + 2 + 24; ++cut) // short of the orientation entry
        blocks.emplace_back(manyEntries.begin(), manyEntries.begin() + cut);
    for (const Bytes& app1 : blocks) {
        const picture::DecodeResult r = picture::decodeJpeg(encode(32, 16, samples, {.app1 = app1}));
        ASSERT_TRUE(r.ok()) << r.detail;
        // A width of 32 shows that no rotation was applied, since a quarter turn would give 16.
        EXPECT_EQ(r.image->width, 32);
    }
}

// ---- hostile structure -----------------------------------------------------

constexpr std::size_t kNotFound = std::size_t(-1);

// Returns the offset of the 0xFF byte of the first match, or of the last match when last is set,
// and kNotFound when there is none.
std::size_t findMarker(const Bytes& b, std::uint8_t marker, std::size_t from = 0, bool last = false)
{
    std::size_t found = kNotFound;
    for (std::size_t i = from; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == marker) {
            found = i;
            if (!last)
                break;
        }
    return found;
}

TEST(Jpeg, AbsurdScanCountIsRefused)
{
    Bytes samples(64 * 64 * 3);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::uint8_t(i * 31 + i / 190);
    // Progressive encoding gives several scans, so the last SOS found below belongs to a
    // refinement scan that can be repeated.
    const Bytes file = encode(64, 64, samples, {.progressive = true, .app1 = {}});
    ASSERT_TRUE(picture::decodeJpeg(file).ok());
    // Repeat the last scan: each copy is a scan the library must process.
    const std::size_t sos = findMarker(file, 0xDA, 0, true), eoi = findMarker(file, 0xD9, sos);
    ASSERT_NE(sos, kNotFound);
    ASSERT_NE(eoi, kNotFound);
    auto repeated = [&](int copies) {
        // The prefix up to EOI already contains the last scan once, so repeated(n) yields n + 1
        // copies of it.
        Bytes out(file.begin(), file.begin() + eoi);
        for (int i = 0; i < copies; ++i)
            out.insert(out.end(), file.begin() + sos, file.begin() + eoi);
        out.insert(out.end(), file.begin() + eoi, file.end());
        return out;
    };
    // Twenty extra copies must still decode, which shows that the limit is not hit by modest
    // repetition.
    EXPECT_TRUE(picture::decodeJpeg(repeated(20)).ok());
    // Going 50 past kMaxJpegScans must be refused as TooMuchWork rather than as damage.
    const picture::DecodeResult r = picture::decodeJpeg(repeated(picture::kMaxJpegScans + 50));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, picture::DecodeError::TooMuchWork) << r.detail;
}

// Writes new dimensions into the first SOF0/SOF2 segment.
Bytes withSize(Bytes b, unsigned w, unsigned h)
{
    // The SOF segment is FF, marker code, a two-byte length and a precision byte. Height is then
    // big-endian at offsets 5 and 6, and width at 7 and 8, which is what gets overwritten.
    std::size_t sof = findMarker(b, 0xC0);
    if (sof == kNotFound)
        sof = findMarker(b, 0xC2);
    b[sof + 5] = std::uint8_t(h >> 8); b[sof + 6] = std::uint8_t(h);
    // Width 20000, for example, is written as 0x4E then 0x20.
    b[sof + 7] = std::uint8_t(w >> 8); b[sof + 8] = std::uint8_t(w);
    return b;
}

TEST(Jpeg, SizesTheFileCannotHoldAreRefused)
{
    const Bytes samples(16 * 16 * 3, 128);
    // A flat grey 16 by 16 picture gives a file of a few hundred bytes, far too little data for
    // the sizes written into its header below.
    const Bytes small = encode(16, 16, samples);
    ASSERT_TRUE(picture::decodeJpeg(small).ok());
    // Within the picture limits, but a few hundred bytes cannot hold them.
    for (auto [w, h] : {std::pair{20000u, 6000u}, {65535u, 1900u}, {8000u, 8000u}}) {
        const picture::DecodeResult r = picture::decodeJpeg(withSize(small, w, h));
        EXPECT_FALSE(r.ok()) << w << "x" << h;
    }
    // Beyond the limits whatever the file holds.
    EXPECT_FALSE(picture::decodeJpeg(withSize(small, 65535, 65535)).ok());
    // A zero in either dimension must be refused even though the rest of the file is intact.
    EXPECT_FALSE(picture::decodeJpeg(withSize(small, 0, 16)).ok());
    EXPECT_FALSE(picture::decodeJpeg(withSize(small, 16, 0)).ok());
}

TEST(Jpeg, DamagedFilesAreRefusedOrDecodedWhole)
{
    const auto bytes = testutil::readFile(testutil::sourceDir() / "tests/corpora/jpeg/testorig.jpg");
    ASSERT_FALSE(bytes.empty());
    // Prefixes are taken every 97 bytes, starting with the empty one. Any prefix the decoder
    // accepts must still have a full pixel buffer, and any refusal must carry an error code.
    for (std::size_t n = 0; n < bytes.size(); n += 97) {
        const picture::DecodeResult r = picture::decodeJpeg(std::span(bytes.data(), n));
        if (r.ok())
            EXPECT_EQ(r.image->pixels.size(), std::size_t(r.image->width) * r.image->height);
        else
            EXPECT_NE(r.error, picture::DecodeError::None);
    }
    // The start-of-image alone, or followed by rubbish.
    EXPECT_FALSE(picture::decodeJpeg(Bytes{0xFF, 0xD8}).ok());
    // An image with SOI and EOI but no frame header must be refused; the trailing zeros must not
    // be mistaken for content.
    EXPECT_FALSE(picture::decodeJpeg(Bytes{0xFF, 0xD8, 0xFF, 0xD9, 0, 0}).ok());
    EXPECT_FALSE(picture::decodeJpeg(Bytes{}).ok());
}

} // namespace

// ---- work bounded by what is shown -------------------------------------------

TEST(Jpeg, DecodedAtTheSmallestScaleThatCoversWhatIsShown)
{
    // Covering 366 x 366 (twice the picture box): the smallest M/8 whose
    // output reaches it in both directions; pictures that do not exceed it
    // come at full size with the very same pixels.
    const struct { int w, h; bool progressive; int outW, outH; } cases[] = {
        {6000, 4000, false, 750, 500},  // 1/8
        {1600, 1200, false, 600, 450},  // 3/8: 2/8 gives 300 rows
        {2000, 800, true, 1000, 400},   // 4/8
        {700, 500, false, 525, 375},    // 6/8
        {732, 732, false, 366, 366},    // 4/8 exactly
        {400, 380, false, 400, 380},    // 8/8: nothing smaller covers it
        {300, 200, false, 300, 200},
        {200, 5000, true, 200, 5000},   // narrower than the cover: full size
    };
    // Where a case expects reduction, the checks below only hold if the chosen M/8 is the smallest
    // whose output reaches 366 in both directions. For 700 by 500, 5/8 gives 312 rows, so 6/8 (525
    // by 375) is needed.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Bytes samples(std::size_t(c.w) * c.h * 3);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = std::uint8_t((i / 3 % c.w) * 255 / c.w + (i % 3) * 40);
        const Bytes file = encode(c.w, c.h, samples, {.progressive = c.progressive, .app1 = {}});
        const picture::DecodeResult reduced = picture::decodeJpeg(file, {.coverWidth = 366, .coverHeight = 366, .region = {}});
        ASSERT_TRUE(reduced.ok()) << reduced.detail;
        EXPECT_EQ(reduced.image->width, c.outW);
        EXPECT_EQ(reduced.image->height, c.outH);
        const picture::DecodeResult full = picture::decodeJpeg(file);
        ASSERT_TRUE(full.ok());
        // When the output equals the stored width no reduction took place: the pixels must match a
        // plain decode and fullWidth stays 0. Otherwise fullWidth and fullHeight report the stored
        // size.
        if (c.outW == c.w) {
            EXPECT_EQ(reduced.image->pixels, full.image->pixels);
            EXPECT_EQ(reduced.image->fullWidth, 0);
        } else {
            EXPECT_EQ(reduced.image->fullWidth, c.w);
            EXPECT_EQ(reduced.image->fullHeight, c.h);
        }
    }
}

TEST(Jpeg, QuarterTurnedPicturesCoverInTheirUprightOrientation)
{
    // Stored 2000 x 800, turned right by its EXIF orientation: upright it is
    // 800 x 2000, and 4/8 (400 x 1000) is the first to cover 366 x 366.
    static const std::uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                        0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    Bytes samples(2000 * 800 * 3, 90);
    const Bytes file = encode(2000, 800, samples, {.app1 = Bytes(std::begin(exif), std::end(exif))});
    // The cover test is applied to the upright 800 by 2000 size, not the stored 2000 by 800.
    const picture::DecodeResult r = picture::decodeJpeg(file, {.coverWidth = 366, .coverHeight = 366, .region = {}});
    ASSERT_TRUE(r.ok()) << r.detail;
    EXPECT_EQ(r.image->width, 400);
    EXPECT_EQ(r.image->height, 1000);
    // The full size is likewise reported in upright orientation.
    EXPECT_EQ(r.image->fullWidth, 800);
    EXPECT_EQ(r.image->fullHeight, 2000);
}

TEST(Jpeg, ProgressiveWorkBudget)
{
    // Real progressive files, libjpeg's own script, open; a scan repeated
    // until its passes exceed the budget is refused, well before the scan cap.
    Bytes samples(1024 * 768 * 3);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::uint8_t(i * 7 + i / 3000);
    // A real progressive file, with libjpeg's standard scan sequence, must stay within the budget.
    EXPECT_TRUE(picture::decodeJpeg(encode(1024, 768, samples, {.progressive = true, .app1 = {}})).ok());
    // Repetitions just under kMaxJpegBlockPasses are accepted and just over it refused, which pins
    // the budget at its limit.
    EXPECT_TRUE(picture::decodeJpeg(hostile::repeatedAcScans(512, picture::kMaxJpegBlockPasses - 2)).ok());
    const picture::DecodeResult r = picture::decodeJpeg(hostile::repeatedAcScans(512, picture::kMaxJpegBlockPasses + 5));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, picture::DecodeError::TooMuchWork) << r.detail;
}

TEST(Jpeg, CancelledDecodeIsRefused)
{
    Bytes samples(640 * 480 * 3, 77);
    const Bytes file = encode(640, 480, samples);
    // The flag is already set before decoding starts, so the decoder must notice it during its own
    // work.
    std::atomic<bool> cancel{true};
    const picture::DecodeResult r = picture::decodeJpeg(file, {.cancel = &cancel, .region = {}});
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, picture::DecodeError::Cancelled) << r.detail;
    // The same file decodes once the flag is cleared, which shows the refusal came from
    // cancellation and not from the file.
    cancel = false;
    EXPECT_TRUE(picture::decodeJpeg(file, {.cancel = &cancel, .region = {}}).ok());
}

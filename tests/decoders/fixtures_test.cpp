// Our own small BMP, ICO, CUR and PCX files (made by make_fixtures.py), each
// with the picture it was made from, or "refused" and the reason
// (picture::DecodeError's name), in NAME.expect.

#include "tests/decoders/test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>

namespace {

namespace fs = std::filesystem;

fs::path fixturesDir() { return testutil::sourceDir() / "tests/decoders/fixtures"; }

// What NAME.expect says: the picture, or no picture and why.
struct Expectation {
    std::optional<picture::Image> image;
    std::string refusal; // the DecodeError's name when there is no image
};

Expectation readExpectation(const fs::path& p)
{
    std::ifstream in(p);
    std::string first;
    in >> first;
    if (first == "refused") {
        std::string why;
        in >> why;
        return {std::nullopt, why};
    }
    picture::Image img;
    img.width = std::stoi(first);
    in >> img.height;
    std::string word;
    while (in >> word)
        img.pixels.push_back(std::uint32_t(std::stoul(word, nullptr, 16)));
    return {std::move(img), {}};
}

TEST(Fixtures, DecodeAsMade)
{
    int count = 0;
    for (const auto& entry : fs::directory_iterator(fixturesDir())) {
        const fs::path file = entry.path();
        if (file.extension() == ".expect")
            continue;
        SCOPED_TRACE(file.filename().string());
        ++count;
        fs::path expectFile = file;
        expectFile.replace_extension(".expect");
        ASSERT_TRUE(fs::exists(expectFile));
        const Expectation expected = readExpectation(expectFile);
        const auto& want = expected.image;
        const auto bytes = testutil::readFile(file);
        ASSERT_NE(picture::recognizeFormat(bytes), picture::Format::None);
        const picture::DecodeResult r = picture::decodePicture(bytes, testutil::qtPng);
        ASSERT_EQ(r.ok(), want.has_value()) << r.detail;
        if (!want) {
            EXPECT_NE(r.error, picture::DecodeError::None);
            EXPECT_EQ(picture::decodeErrorName(r.error), expected.refusal) << r.detail;
            continue;
        }
        ASSERT_EQ(want->pixels.size(), std::size_t(want->width) * want->height) << "bad .expect file";
        EXPECT_EQ(testutil::compareImages(*r.image, *want), "");
        const bool transparent = std::any_of(want->pixels.begin(), want->pixels.end(),
                                             [](std::uint32_t p) { return p >> 24 != 0xFF; });
        EXPECT_EQ(r.image->hasAlpha, transparent);
    }
    EXPECT_GT(count, 40);
}

TEST(Fixtures, FormatsAsRecognised)
{
    const std::pair<const char*, picture::Format> cases[] = {
        {"ico_24_mask.ico", picture::Format::Ico},   {"cur_24_mask.cur", picture::Format::Cur},
        {"pcx_256.pcx", picture::Format::Pcx256},    {"pcx_rgb24.pcx", picture::Format::Pcx256},
        {"pcx_mono.pcx", picture::Format::PcxMono},  {"bmp_24_top_down.bmp", picture::Format::Bmp},
    };
    for (const auto& [name, format] : cases)
        EXPECT_EQ(picture::recognizeFormat(testutil::readFile(fixturesDir() / name)), format) << name;
}

TEST(Icon, PngImageNeedsTheHook)
{
    const auto bytes = testutil::readFile(fixturesDir() / "ico_png.ico");
    const picture::DecodeResult without = picture::decodeIcon(bytes);
    EXPECT_FALSE(without.ok());
    EXPECT_EQ(without.error, picture::DecodeError::Unsupported);

    // The hook gets exactly the embedded PNG, from its signature on.
    std::size_t seen = 0;
    const picture::DecodeResult with = picture::decodeIcon(bytes, [&](std::span<const std::uint8_t> png) {
        seen = png.size();
        EXPECT_EQ(png[0], 0x89);
        EXPECT_EQ(png[1], 'P');
        return testutil::qtPng(png);
    });
    EXPECT_TRUE(with.ok()) << with.detail;
    EXPECT_EQ(seen, bytes.size() - 6 - 16);
}

TEST(Icon, HookAnsweringNonsenseIsRefused)
{
    const auto bytes = testutil::readFile(fixturesDir() / "ico_png.ico");
    const picture::DecodeResult r = picture::decodeIcon(bytes, [](std::span<const std::uint8_t>) {
        picture::Image bad;
        bad.width = 100;
        bad.height = 100; // and no pixels
        return picture::DecodeResult::accept(std::move(bad));
    });
    EXPECT_FALSE(r.ok());
}

// Cutting a valid file anywhere never crashes, and a file whose pixels are
// cut short is refused rather than shown with made-up pixels.
TEST(Fixtures, EveryPrefixOfAcceptedFilesIsSafe)
{
    for (const char* name : {"bmp_4_odd_width.bmp", "bmp_24_v5_header.bmp", "ico_choice_32x16.ico",
                             "ico_24_mask.ico", "cur_24_mask.cur", "pcx_256.pcx", "pcx_rgb24.pcx", "pcx_mono.pcx"}) {
        SCOPED_TRACE(name);
        const auto bytes = testutil::readFile(fixturesDir() / name);
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            const std::span<const std::uint8_t> prefix(bytes.data(), n);
            const picture::DecodeResult r = picture::decodePicture(prefix, testutil::qtPng);
            if (r.ok()) {
                EXPECT_EQ(r.image->pixels.size(), std::size_t(r.image->width) * r.image->height);
            }
        }
    }
    // BMP: every prefix short of the last row's pixels is refused.
    const auto bmp = testutil::readFile(fixturesDir() / "bmp_24_bottom_up.bmp");
    for (std::size_t n = 0; n + 3 < bmp.size(); ++n)
        EXPECT_FALSE(picture::decodeBmp(std::span(bmp.data(), n)).ok()) << n;
}

} // namespace

// Every still-picture decoder gives up once its caller cancels, and only
// then: the same files decode with a flag that stays clear.
TEST(DecodePicture, CancelledDecodesAreRefused)
{
    const char* files[] = {"bmp_24_bottom_up.bmp", "ico_24_mask.ico", "cur_24_mask.cur", "pcx_256.pcx"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const auto bytes = testutil::readFile(testutil::sourceDir() / "tests/decoders/fixtures" / name);
        ASSERT_FALSE(bytes.empty());
        std::atomic<bool> cancel{false};
        EXPECT_TRUE(picture::decodePicture(bytes, {}, {.cancel = &cancel}).ok());
        cancel = true;
        const picture::DecodeResult r = picture::decodePicture(bytes, {}, {.cancel = &cancel});
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, picture::DecodeError::Cancelled) << r.detail;
    }
}

/*
 * Checks format recognition and the refusals of decodePicture against a table of short byte
 * prefixes. Each row holds a name, the bytes and the format recognizeFormat must report. The first
 * test runs the whole table. The second shows that bytes after the sixth change nothing. The third
 * feeds the rows expected as None back through decodePicture, which must refuse them as
 * NotRecognised. It also shows that a recognised GIF is refused as Unsupported.
 */
#include "picture/decoders/decoders.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The name is streamed into each failure message, so a failing row is named in the test output.
struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    picture::Format format;
};

// The rows show that the signature must be complete within six bytes: five-byte BMP and JPEG
// prefixes give None. ICO and CUR rows with a zero image count are rejected, while a count held
// only in the high byte is accepted. GIF versions other than 87a and 89a give None.
const std::vector<Case> kCases = {
    {"bmp", {'B', 'M', 0, 0, 0, 0}, picture::Format::Bmp},
    {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}, picture::Format::Jpeg},
    {"ico", {0, 0, 1, 0, 1, 0}, picture::Format::Ico},
    {"ico count high byte", {0, 0, 1, 0, 0, 1}, picture::Format::Ico},
    {"ico without images", {0, 0, 1, 0, 0, 0}, picture::Format::None},
    {"cur", {0, 0, 2, 0, 3, 0}, picture::Format::Cur},
    {"cur without images", {0, 0, 2, 0, 0, 0}, picture::Format::None},
    {"gif87a", {'G', 'I', 'F', '8', '7', 'a'}, picture::Format::Gif},
    {"gif89a", {'G', 'I', 'F', '8', '9', 'a', 1, 0}, picture::Format::Gif},
    {"gif88a", {'G', 'I', 'F', '8', '8', 'a'}, picture::Format::None},
    {"gif89b", {'G', 'I', 'F', '8', '9', 'b'}, picture::Format::None},
    {"pcx 256 version 0", {0x0A, 0, 1, 8, 0, 0}, picture::Format::Pcx256},
    {"pcx 256 version 5", {0x0A, 5, 1, 8, 0, 0}, picture::Format::Pcx256},
    {"pcx 256 version 6", {0x0A, 6, 1, 8, 0, 0}, picture::Format::None},
    {"pcx 256 not rle", {0x0A, 5, 0, 8, 0, 0}, picture::Format::None},
    {"pcx mono", {0x0A, 3, 1, 1, 0, 0}, picture::Format::PcxMono},
    {"pcx mono version 5", {0x0A, 5, 1, 1, 0, 0}, picture::Format::None},
    {"pcx 4 bits", {0x0A, 3, 1, 4, 0, 0}, picture::Format::None},
    {"png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, picture::Format::None},
    {"five bytes of bmp", {'B', 'M', 0, 0, 0}, picture::Format::None},
    {"five bytes of jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0}, picture::Format::None},
    {"empty", {}, picture::Format::None},
    {"text", {'h', 'e', 'l', 'l', 'o', '!'}, picture::Format::None},
};

TEST(RecognizeFormat, FirstSixBytesDecide)
{
    for (const Case& c : kCases)
        EXPECT_EQ(picture::recognizeFormat(c.bytes), c.format) << c.name;
}

TEST(RecognizeFormat, LaterBytesPlayNoPart)
{
    // A BMP signature followed by a whole PNG still counts as BMP, and a PNG
    // stays unrecognised whatever follows.
    std::vector<std::uint8_t> b = {'B', 'M', 0, 0, 0, 0, 0x89, 'P', 'N', 'G'};
    // The PNG signature in bytes 7 to 10 is ignored because the BMP signature in the first six
    // bytes already decides the format.
    EXPECT_EQ(picture::recognizeFormat(b), picture::Format::Bmp);
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 'B', 'M', 0xFF, 0xD8};
    // The BMP and JPEG signatures appear here only after the sixth byte, so they cannot rescue an
    // unrecognised PNG.
    EXPECT_EQ(picture::recognizeFormat(png), picture::Format::None);
}

TEST(DecodePicture, RefusesWhatItDoesNotDecode)
{
    // This is a well-formed GIF prefix that recognizeFormat accepts, so the refusal must come from
    // the decoder side as Unsupported and not as NotRecognised.
    const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    const picture::DecodeResult r = picture::decodePicture(gif);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, picture::DecodeError::Unsupported);

    // Every row the table expects as None must also be refused by decodePicture, and with
    // NotRecognised rather than Damaged or another error.
    for (const Case& c : kCases)
        if (c.format == picture::Format::None) {
            const picture::DecodeResult none = picture::decodePicture(c.bytes);
            EXPECT_FALSE(none.ok()) << c.name;
            EXPECT_EQ(none.error, picture::DecodeError::NotRecognised) << c.name;
        }
}

} // namespace

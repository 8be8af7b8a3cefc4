// Every file of the BMP Suite's good, questionable and bad folders, with the
// verdict and reference rendering listed in bmpsuite_expected.tsv.

#include "tests/decoders/test_util.h"

#include <gtest/gtest.h>

#include <QImage>

#include <map>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

struct Expectation {
    bool accept = false;
    std::string refusal;   // the DecodeError's name when the file is refused
    std::string reference; // empty: none
};

fs::path suiteDir() { return testutil::sourceDir() / "tests/corpora/bmpsuite"; }

// Reads whitespace-separated columns (file, verdict, reference) and skips blank and '#' lines. Any
// verdict other than "accept" is kept as the refusal name, and a reference of "-" becomes none. A
// repeated file name keeps its last row, and a table that cannot be opened gives an empty map.
std::map<std::string, Expectation> readExpectations()
{
    std::map<std::string, Expectation> table;
    std::ifstream in(testutil::sourceDir() / "tests/decoders/bmpsuite_expected.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string file, verdict, reference;
        // Columns missing from a short line stay empty, so "g/a.bmp accept" has no reference.
        fields >> file >> verdict >> reference;
        const bool accept = verdict == "accept";
        table[file] = {accept, accept ? "" : verdict, reference == "-" ? "" : reference};
    }
    return table;
}

TEST(BmpSuite, TableCoversEverySuiteFile)
{
    const auto table = readExpectations();
    std::set<std::string> onDisk;
    // Keys are "folder/name", the same form the table lists, so the two sets compare directly.
    for (const char* dir : {"g", "q", "b"})
        for (const auto& entry : fs::directory_iterator(suiteDir() / dir))
            onDisk.insert(std::string(dir) + "/" + entry.path().filename().string());
    std::set<std::string> listed;
    for (const auto& [file, _] : table)
        listed.insert(file);
    EXPECT_EQ(onDisk, listed);
    // An empty folder and an empty table would still be equal sets; this count catches that case.
    EXPECT_GT(onDisk.size(), 80u);
}

TEST(BmpSuite, VerdictsAndPixels)
{
    for (const auto& [file, want] : readExpectations()) {
        SCOPED_TRACE(file);
        const auto bytes = testutil::readFile(suiteDir() / file);
        ASSERT_FALSE(bytes.empty());
        ASSERT_EQ(picture::recognizeFormat(bytes), picture::Format::Bmp);
        const picture::DecodeResult r = picture::decodePicture(bytes);
        ASSERT_EQ(r.ok(), want.accept) << r.detail;
        if (!r.ok()) {
            EXPECT_NE(r.error, picture::DecodeError::None);
            EXPECT_EQ(picture::decodeErrorName(r.error), want.refusal) << r.detail;
            continue;
        }
        EXPECT_EQ(r.image->pixels.size(), std::size_t(r.image->width) * r.image->height);
        EXPECT_FALSE(r.image->hasAlpha);
        if (want.reference.empty())
            continue;
        // The reference rendering is loaded by Qt from the suite's html folder, and compareImages
        // must report no difference.
        const QImage ref(QString::fromStdString((suiteDir() / "html" / want.reference).string()));
        ASSERT_FALSE(ref.isNull()) << want.reference;
        EXPECT_EQ(testutil::compareImages(*r.image, testutil::fromQImage(ref)), "");
    }
}

// The suite's file with indices beyond its 101-entry table: those pixels
// are black, the others come from the table, and nothing past it is read.
TEST(BmpSuite, IndicesBeyondTheTableAreBlack)
{
    const auto bytes = testutil::readFile(suiteDir() / "b/pal8badindex.bmp");
    const picture::DecodeResult r = picture::decodeBmp(bytes);
    ASSERT_TRUE(r.ok()) << r.detail;
    // The pixel data offset is read from bytes 10 and 11 of the file header, little-endian; only
    // its low 16 bits are used.
    const std::size_t offset = bytes[10] | (bytes[11] << 8);
    // Rows of 8-bit indices are padded to a multiple of 4 bytes; for example, a width of 127 gives
    // a stride of 128.
    const int w = r.image->width, h = r.image->height, stride = (w + 3) / 4 * 4;
    int beyond = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are stored bottom-up, so picture row y is stored row h-1-y.
            const unsigned index = bytes[offset + std::size_t(h - 1 - y) * stride + x];
            const std::uint32_t got = r.image->pixels[std::size_t(y) * w + x];
            if (index >= 101) {
                ++beyond;
                EXPECT_EQ(got, 0xFF000000u);
            } else {
                // The table starts after the 14-byte file header and the 40-byte info header. Each
                // entry is blue, green, red and a spare byte, so index 2 begins at byte 62.
                const std::size_t e = 54 + 4 * index;
                EXPECT_EQ(got, 0xFF000000u | (bytes[e + 2] << 16) | (bytes[e + 1] << 8) | bytes[e]);
            }
        }
    // This fails if the file has no out-of-range index, which would leave the black case untested.
    EXPECT_GT(beyond, 0);
}

} // namespace

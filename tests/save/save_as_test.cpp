/*
 * Tests save as against the fixed save's picture. The checks cover how a confirmed name and the
 * chosen filter settle the final path and format, and that BMP, PNG and JPEG hold the pixels
 * snapshotWindow produces. They also cover the JPEG quantisation tables and size limits,
 * cancellation between encoder bands, and that failures leave an existing file alone. The local
 * helpers decode PNG and JPEG back to RGB32 images, and they walk JPEG marker segments by hand to
 * read sampling factors and quantisation tables. Copying to the clipboard is checked against the
 * same snapshot.
 */
#include "picture/save/save_as.h"
#include "tests/save/save_fixture.h"

#include "picture/decoders/decoders.h"
#include "picture/save/jpeg_writer.h"
#include "runtime/files.h"
#include "runtime/text.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <span>

using namespace picture;
using namespace picture::test;

namespace {

// A view over the array's bytes without copying. It is valid only while b lives and is not
// modified.
std::span<const std::uint8_t> asSpan(const QByteArray& b)
{
    return {reinterpret_cast<const std::uint8_t*>(b.constData()), std::size_t(b.size())};
}

QImage readPng(const QByteArray& bytes)
{
    // QBuffer needs a non-const array, hence the copy. The result is converted to RGB32 so it can
    // compare equal to expected, which has that format.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// Through the program's own JPEG decoder, which reads what libjpeg-turbo reads.
QImage readJpeg(const QByteArray& bytes)
{
    // A failed decode gives a null image, which then fails the size assertion in the caller.
    DecodeResult r = decodeJpeg(asSpan(bytes));
    if (!r.ok())
        return {};
    QImage out(r.image->width, r.image->height, QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.setPixel(x, y, r.image->pixels[std::size_t(y) * out.width() + x] | 0xFF000000u);
    return out;
}

// The sampling factors of every component, from the frame header.
QList<int> jpegSampling(const QByteArray& j)
{
    // Starts past the two-byte start-of-image marker. Each segment is 0xFF, a marker byte and a
    // big-endian length that counts itself but not the marker, so the next segment starts at i + 2
    // + length.
    for (qsizetype i = 2; i + 9 < j.size();) {
        if (std::uint8_t(j[i]) != 0xFF)
            return {};
        const int marker = std::uint8_t(j[i + 1]);
        const int length = (std::uint8_t(j[i + 2]) << 8) | std::uint8_t(j[i + 3]);
        // In a frame header the component count is at i + 9, and each component takes three bytes
        // (id, sampling, table), so its sampling byte is at i + 11 + 3c. A value of 0x11 means one
        // horizontal by one vertical.
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            QList<int> factors;
            const int components = std::uint8_t(j[i + 9]);
            for (int c = 0; c < components && i + 12 + 3 * c < j.size(); ++c)
                factors << std::uint8_t(j[i + 11 + 3 * c]);
            return factors;
        }
        i += 2 + length;
    }
    return {};
}

// Iterates over a's size, so b must be at least as large. Returns the largest absolute difference
// of any single channel at any pixel.
int largestDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

} // namespace

TEST(SaveAsChoice, TheExtensionDecidesAndNoNameLies)
{
    // A known extension in the confirmed name decides the format, whatever filter was chosen, and
    // its case is kept as typed. No extension, or a bare trailing dot, gets the chosen format's
    // lowercase extension. Any other extension, such as .tiff or .v2, stays and .png is appended.
    // A dot in a folder name does not count as an extension.
    const struct {
        const char* confirmed;
        AvatarFormat chosen;
        const char* path;
        AvatarFormat format;
    } cases[] = {
        {"/d/a.png", AvatarFormat::Jpeg, "/d/a.png", AvatarFormat::Png},
        {"/d/a.JPG", AvatarFormat::Png, "/d/a.JPG", AvatarFormat::Jpeg},
        {"/d/a.jpeg", AvatarFormat::Bmp, "/d/a.jpeg", AvatarFormat::Jpeg},
        {"/d/a.Bmp", AvatarFormat::Png, "/d/a.Bmp", AvatarFormat::Bmp},
        {"/d/a", AvatarFormat::Jpeg, "/d/a.jpg", AvatarFormat::Jpeg},
        {"/d/a", AvatarFormat::Bmp, "/d/a.bmp", AvatarFormat::Bmp},
        {"/d/a.", AvatarFormat::Png, "/d/a.png", AvatarFormat::Png},
        {"/d/a.GIF", AvatarFormat::Jpeg, "/d/a.GIF", AvatarFormat::Gif},
        {"/d/a", AvatarFormat::Gif, "/d/a.gif", AvatarFormat::Gif},
        {"/d/a.tiff", AvatarFormat::Jpeg, "/d/a.tiff.png", AvatarFormat::Png},
        {"/d/avatar.v2", AvatarFormat::Bmp, "/d/avatar.v2.png", AvatarFormat::Png},
        {"/d.x/处理后的图片(TamselPelorin)", AvatarFormat::Png, "/d.x/处理后的图片(TamselPelorin).png", AvatarFormat::Png},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.confirmed);
        const SaveAsChoice c = resolveSaveAsChoice(QString::fromUtf8(k.confirmed), k.chosen);
        EXPECT_EQ(c.path, QString::fromUtf8(k.path));
        EXPECT_EQ(c.format, k.format);
    }
    // Four filters, as many as the formats these cases cover.
    EXPECT_EQ(saveAsNameFilters().size(), 4);
    // This is the stem the last case keeps intact, brackets and all.
    EXPECT_EQ(savedFileStem(), QStringLiteral("处理后的图片(TamselPelorin)"));
}

TEST(SaveAs, EachFormatHoldsTheFixedSavesPicture)
{
    TestBox box;
    QTemporaryDir dir;
    // Zero and negative sizes go unchanged to both the snapshot and the save, so each format must
    // match whatever the fixed save makes of them.
    for (auto [w, h] : {std::pair{0, 0}, {100, 60}, {-50, 300}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        // The fixed save's BMP bytes are the reference for all three formats.
        const Snapshot fixed = snapshotWindow(&box.frame, w, h);
        ASSERT_TRUE(fixed.ok());
        const QImage expected = QImage::fromData(fixed.bytes, "BMP").convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(expected.isNull());

        const QString bmp = dir.filePath(QStringLiteral("a.bmp"));
        ASSERT_EQ(saveAvatarAs(&box.frame, w, h, {bmp, AvatarFormat::Bmp}), SaveError::None);
        EXPECT_EQ(rt::readFileBytes(bmp), fixed.bytes); // byte for byte

        const QString png = dir.filePath(QStringLiteral("a.png"));
        ASSERT_EQ(saveAvatarAs(&box.frame, w, h, {png, AvatarFormat::Png}), SaveError::None);
        const QByteArray pngBytes = rt::readFileBytes(png);
        EXPECT_TRUE(pngBytes.startsWith("\x89PNG"));
        // PNG is lossless, so the decoded pixels must equal the reference exactly.
        EXPECT_EQ(readPng(pngBytes), expected); // pixel for pixel

        const QString jpg = dir.filePath(QStringLiteral("a.jpg"));
        ASSERT_EQ(saveAvatarAs(&box.frame, w, h, {jpg, AvatarFormat::Jpeg}), SaveError::None);
        const QByteArray jpgBytes = rt::readFileBytes(jpg);
        // A JPEG starts with the start-of-image marker FF D8, followed by the FF of the next
        // marker.
        EXPECT_TRUE(jpgBytes.startsWith("\xFF\xD8\xFF"));
        EXPECT_EQ(jpegSampling(jpgBytes), (QList<int>{0x11, 0x11, 0x11})); // no chroma subsampling
        const QImage jpeg = readJpeg(jpgBytes);
        // Sizes are asserted first because largestDifference reads b at a's coordinates.
        ASSERT_EQ(jpeg.size(), expected.size());
        // Quality 92 at full chroma: every channel of every pixel close,
        // also at the sharp edges between the quadrants and the border.
        EXPECT_LE(largestDifference(jpeg, expected), 48);
    }
}

// The quantisation tables of a file, in the order stored (zig-zag).
QList<QList<int>> jpegTables(const QByteArray& j)
{
    // Stops at start of scan (0xDA), where entropy-coded data begins. A DQT segment (0xDB) may
    // hold several 65-byte tables, each one precision-and-id byte followed by 64 entries, which is
    // what k = 1..64 reads.
    QList<QList<int>> tables;
    for (qsizetype i = 2; i + 4 < j.size();) {
        if (std::uint8_t(j[i]) != 0xFF)
            break;
        const int marker = std::uint8_t(j[i + 1]);
        const int length = (std::uint8_t(j[i + 2]) << 8) | std::uint8_t(j[i + 3]);
        if (marker == 0xDA)
            break;
        if (marker == 0xDB)
            for (qsizetype t = i + 4; t + 65 <= i + 2 + length && t + 65 <= j.size(); t += 65) {
                QList<int> table;
                for (int k = 1; k <= 64; ++k)
                    table << std::uint8_t(j[t + k]);
                tables << table;
            }
        i += 2 + length;
    }
    return tables;
}

TEST(SaveAs, JpegQualityAndLimits)
{
    QImage stripes(64, 64, QImage::Format_RGB32);
    // Two-pixel-wide columns alternating red and blue give sharp colour edges for the encoder.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            stripes.setPixel(x, y, (x / 2) % 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    // Quality 92 is the standard tables scaled by (200 - 2 x 92) %: the first
    // luminance entry 16 becomes 3, the first chrominance entry 17 becomes 3,
    // the largest 99 becomes 16; quality 10 gives 80, 85 and 255.
    const struct {
        int quality;
        int luminanceDc, chrominanceDc, largest;
    } cases[] = {{kJpegQuality, 3, 3, 16}, {10, 80, 85, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        const Encoded jpeg = encodeJpeg(stripes, c.quality);
        ASSERT_TRUE(jpeg.ok());
        const QList<QList<int>> tables = jpegTables(jpeg.bytes);
        // The luminance table comes first and chrominance second; entry 0 of each is the DC
        // coefficient.
        ASSERT_EQ(tables.size(), 2);
        EXPECT_EQ(tables[0][0], c.luminanceDc);
        EXPECT_EQ(tables[1][0], c.chrominanceDc);
        EXPECT_EQ(*std::max_element(tables[1].begin(), tables[1].end()), c.largest);
        EXPECT_EQ(readJpeg(jpeg.bytes).size(), stripes.size());
    }

    // JPEG stores at most 65500 pixels a side: one more is refused as too
    // large for the format, before anything is encoded.
    const QImage widest(kMaxJpegSide, 1, QImage::Format_RGB32);
    // A side of exactly the limit is still encoded.
    EXPECT_TRUE(encodeJpeg(widest).ok());
    for (QSize side : {QSize(kMaxJpegSide + 1, 1), QSize(1, kMaxJpegSide + 1)})
        EXPECT_EQ(encodeJpeg(QImage(side, QImage::Format_RGB32)).error, SaveError::TooLargeForFormat);
    // A null image is reported as out of memory, not as too large.
    EXPECT_EQ(encodeJpeg(QImage()).error, SaveError::OutOfMemory);
    EXPECT_FALSE(encodeAvatar(QImage(), AvatarFormat::Png).ok());
}

// Every encoder looks at the cancel between bands: cancelled in its first
// band, it encodes no further band, and nothing is written.
TEST(SaveAs, AnEncoderCancelledInItsFirstBandStopsThere)
{
    const QImage noise = noiseImage(640);
    QTemporaryDir dir;
    for (AvatarFormat format : {AvatarFormat::Png, AvatarFormat::Jpeg, AvatarFormat::Bmp, AvatarFormat::Gif}) {
        SCOPED_TRACE(int(format));
        int bands = 0;
        // A null cancel pointer and a counting callback measure how many bands a whole encode
        // takes.
        const Encoded whole = encodeAvatar(noise, format, {nullptr, [&](int) { ++bands; }});
        ASSERT_TRUE(whole.ok());
        ASSERT_GT(bands, 2); // the image takes several bands

        std::atomic<bool> cancel{false};
        bands = 0;
        // The callback sets cancel during the first band, so the encoder must notice it before
        // starting the second.
        const Encoded stopped = encodeAvatar(noise, format, {&cancel, [&](int) {
                                                                  ++bands;
                                                                  cancel = true;
                                                              }});
        EXPECT_EQ(bands, 1);
        EXPECT_EQ(stopped.error, SaveError::Cancelled);
        const QString path = dir.filePath(QStringLiteral("cancelled"));
        // A cancelled result passes through writeEncoded as Cancelled and creates no file.
        EXPECT_EQ(writeEncoded(path, stopped), SaveError::Cancelled);
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

TEST(SaveAs, FailuresAreTheFixedSavesAndKeepTheOldFile)
{
    TestBox box;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.png"));
    ASSERT_TRUE(rt::writeFileBytes(path, {QByteArray("old")}));
    // The oversize request is refused and leaves the old bytes in place; the next call then
    // overwrites them.
    EXPECT_EQ(saveAvatarAs(&box.frame, 100000, 100000, {path, AvatarFormat::Png}), SaveError::SizeTooLarge);
    EXPECT_EQ(saveAvatarAs(&box.frame, -1, 0, {path, AvatarFormat::Png}), SaveError::None); // 10 %: 19 x 185
    EXPECT_NE(rt::readFileBytes(path), QByteArray("old"));
    // The old content is restored so the next check can show that a missing picture box leaves it
    // untouched.
    ASSERT_TRUE(rt::writeFileBytes(path, {QByteArray("old")}));
    EXPECT_EQ(saveAvatarAs(nullptr, 0, 0, {path, AvatarFormat::Jpeg}), SaveError::NoPictureBox);
    EXPECT_EQ(rt::readFileBytes(path), QByteArray("old"));

    const QString inMissingFolder = dir.filePath(QStringLiteral("no such folder/a.png"));
    // The missing folder is not created, so no file appears at that path.
    EXPECT_EQ(saveAvatarAs(&box.frame, 0, 0, {inMissingFolder, AvatarFormat::Png}), SaveError::FolderMissing);
    EXPECT_FALSE(QFileInfo::exists(inMissingFolder));
    EXPECT_TRUE(saveAsErrorText(SaveError::FolderMissing, inMissingFolder).contains(QStringLiteral("a.png")));
    EXPECT_TRUE(saveAsErrorText(SaveError::WriteFailed, inMissingFolder).contains(QStringLiteral("a.png")));
    // The size message does not depend on the path, so save as shows the same text as the fixed
    // save.
    EXPECT_EQ(saveAsErrorText(SaveError::SizeTooLarge, path), saveErrorText(SaveError::SizeTooLarge));
}

TEST(SaveAs, NeverTouchesTheFixedFile)
{
    // HOME points at a fresh folder, so target() is the fixed save's file on that desktop,
    // prefilled here with known bytes.
    FakeHome home;
    TestBox box;
    ASSERT_TRUE(rt::writeFileBytes(home.target(), {QByteArray("fixed")}));
    // A name in the same folder that shares the fixed file's stem but ends in .png.
    const QString path = home.desktop() + savedFileStem() + QStringLiteral(".png");
    ASSERT_EQ(saveAvatarAs(&box.frame, 0, 0, resolveSaveAsChoice(path, AvatarFormat::Png)), SaveError::None);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(rt::readFileBytes(home.target()), QByteArray("fixed"));
}

TEST(CopyAvatar, TheClipboardGetsTheFixedSavesPicture)
{
    TestBox box;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Empty fields and a negative height go through rt::textToInteger, which turns an empty text
    // into 0.
    for (auto [w, h] : {std::pair{"", ""}, {"100", "-50"}}) {
        SCOPED_TRACE(std::string(w) + " x " + h);
        QLineEdit width(QString::fromLatin1(w)), height(QString::fromLatin1(h));
        // Cleared first so an image left over from an earlier step cannot satisfy the comparison.
        clipboard->clear();
        ASSERT_EQ(copyAvatar({&box.frame, &width, &height}), SaveError::None);
        // The reference is built from the same parsed field values the copy used.
        const Snapshot fixed = snapshotWindow(&box.frame, rt::textToInteger(width.text()), rt::textToInteger(height.text()));
        EXPECT_EQ(clipboard->image().convertToFormat(QImage::Format_RGB32),
                  QImage::fromData(fixed.bytes, "BMP").convertToFormat(QImage::Format_RGB32));
    }

    // A size the save refuses: its message, and the clipboard as it was.
    clipboard->setText(QStringLiteral("kept"));
    QLineEdit width(QStringLiteral("100000")), height(QStringLiteral("100000"));
    MessageCatcher message;
    // Armed before the call, so its timer fires while the message box is open.
    message.arm();
    EXPECT_EQ(copyAvatar({&box.frame, &width, &height}), SaveError::SizeTooLarge);
    EXPECT_EQ(message.seen, 1);
    EXPECT_EQ(message.text, saveErrorText(SaveError::SizeTooLarge));
    EXPECT_EQ(message.caption, QStringLiteral("错误"));
    // The refused copy leaves the clipboard's text and puts no image there.
    EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));
    EXPECT_TRUE(clipboard->image().isNull());
}

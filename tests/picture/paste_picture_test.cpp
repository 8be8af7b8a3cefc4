#include "picture/box/paste_picture.h"

#include "picture/box/picture_box.h"
#include "runtime/surface.h"
#include "tests/picture/settle.h"

#include <QBuffer>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace picture;
using picture::test::encode;

namespace {

QImage filled(int w, int h, QColor colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    image.fill(colour);
    return image;
}

// The BMP a paste hands to the box, decoded again.
QImage pasted(const ClipboardPicture& picture)
{
    const std::atomic<bool> cancel{false};
    const QByteArray bmp = pastedPictureFile(picture, cancel);
    if (bmp.isEmpty())
        return {};
    EXPECT_TRUE(bmp.startsWith("BM"));
    return QImage::fromData(bmp, "BMP").convertToFormat(QImage::Format_RGB32);
}

// A PNG whose header claims a size far beyond the limits; its data is a
// single pixel's worth.
QByteArray hugePngHeader()
{
    QByteArray png = encode(filled(1, 1, Qt::red), "PNG");
    // IHDR's width and height follow the signature (8), length (4) and type (4).
    const char side[4] = {0x00, 0x01, char(0x86), char(0xA0)}; // 100000
    png.replace(16, 4, side, 4);
    png.replace(20, 4, side, 4);
    return png;
}

struct PasteIntoBox : test::ShownBox {};

} // namespace

TEST(ClipboardPicture, AFileFirstThenPngThenOtherKindsThenADecodedPicture)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("copied.bmp"));
    ASSERT_TRUE(filled(4, 4, Qt::red).save(file, "BMP"));
    const QByteArray png = encode(filled(4, 4, Qt::green), "PNG");
    const QByteArray bmp = encode(filled(4, 4, Qt::blue), "BMP");

    QMimeData all;
    all.setUrls({QUrl::fromLocalFile(file)});
    all.setData(QStringLiteral("image/bmp"), bmp);
    all.setData(QStringLiteral("image/png"), png);
    EXPECT_EQ(clipboardPicture(&all).file, file);

    QMimeData twoKinds;
    twoKinds.setData(QStringLiteral("image/bmp"), bmp);
    twoKinds.setData(QStringLiteral("image/png"), png);
    EXPECT_EQ(clipboardPicture(&twoKinds).encoded, png);

    QMimeData bmpOnly;
    bmpOnly.setData(QStringLiteral("image/bmp"), bmp);
    EXPECT_EQ(clipboardPicture(&bmpOnly).encoded, bmp);

    QMimeData decoded;
    decoded.setImageData(filled(4, 4, Qt::yellow));
    const ClipboardPicture d = clipboardPicture(&decoded);
    EXPECT_TRUE(d.file.isEmpty());
    EXPECT_FALSE(d.encoded.isEmpty() && d.image.isNull());

    // A remote address or a folder is no file to open; text is no picture.
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.org/a.png")), QUrl::fromLocalFile(dir.path())});
    QMimeData text;
    text.setText(QStringLiteral("a caption"));
    const QMimeData* nothing[] = {&remote, &text, nullptr};
    for (const QMimeData* none : nothing) {
        EXPECT_TRUE(clipboardPicture(none).isEmpty());
        EXPECT_FALSE(canPastePicture(none));
    }
    const QMimeData* something[] = {&all, &twoKinds, &bmpOnly, &decoded};
    for (const QMimeData* some : something)
        EXPECT_TRUE(canPastePicture(some));
}

TEST(PastedPictureFile, DecodedFlattenedScaledAndLimited)
{
    // Pixels come through exactly.
    QImage quadrants(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            quadrants.setPixel(x, y, x < 20 ? (y < 15 ? 0xFFFF0000 : 0xFF00FF00) : (y < 15 ? 0xFF0000FF : 0xFF123456));
    EXPECT_EQ(pasted({{}, encode(quadrants, "PNG"), {}}), quadrants);
    EXPECT_EQ(pasted({{}, {}, quadrants}), quadrants);

    // Transparency lies over white.
    QImage half = filled(8, 8, Qt::transparent, QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            half.setPixel(x, y, 0xFF000080);
    const QImage flat = pasted({{}, encode(half, "PNG"), {}});
    ASSERT_EQ(flat.size(), QSize(8, 8));
    EXPECT_EQ(flat.pixel(1, 1), 0xFF000080u);
    EXPECT_EQ(flat.pixel(6, 6), 0xFFFFFFFFu);

    // A large picture is scaled down to the pasted side, in proportion.
    const QImage wide = pasted({{}, encode(filled(3000, 1500, Qt::cyan), "PNG"), {}});
    EXPECT_EQ(wide.size(), QSize(kPastedSide, kPastedSide / 2));

    // Refused: a header beyond the limits (before any pixel is allocated),
    // bytes that are no picture, nothing at all, a cancelled paste.
    EXPECT_TRUE(pasted({{}, hugePngHeader(), {}}).isNull());
    EXPECT_TRUE(pasted({{}, QByteArray("not a picture at all"), {}}).isNull());
    EXPECT_TRUE(pasted({}).isNull());
    const std::atomic<bool> cancelled{true};
    EXPECT_TRUE(pastedPictureFile({{}, encode(quadrants, "PNG"), {}}, cancelled).isEmpty());
}

TEST_F(PasteIntoBox, PasteShowsThePictureStretchedAndEmptiesThePath)
{
    QLineEdit path(QStringLiteral("/some/earlier/picture.jpg"));
    FileDialogControl dialog(&window);
    dialog.fileName = path.text();
    const OpenTargets targets{&dialog, &path, box, &window};
    box->setDisplayMode(2);

    QMimeData data;
    data.setData(QStringLiteral("image/png"), encode(filled(10, 20, QColor(200, 40, 90)), "PNG"));
    pastePicture(targets, &data);
    EXPECT_TRUE(path.text().isEmpty());
    EXPECT_EQ(dialog.fileName, QStringLiteral("/some/earlier/picture.jpg")); // the dialog still opens there
    EXPECT_TRUE(box->decoding());
    ASSERT_TRUE(test::settled(*box));
    EXPECT_EQ(box->displayMode(), 1);
    EXPECT_EQ(box->pictureSize(), QSize(10, 20));
    EXPECT_TRUE(box->picture().startsWith("BM")); // the box keeps the file it was given
    const QImage shown = rt::captureSurface(box->client());
    EXPECT_EQ(shown.pixel(5, 5), qRgb(200, 40, 90));
    EXPECT_EQ(shown.pixel(177, 177), qRgb(200, 40, 90));

    // A copied file opens as a dropped one: its path shows.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("blue.bmp"));
    ASSERT_TRUE(filled(4, 4, Qt::blue).save(file, "BMP"));
    QMimeData copied;
    copied.setUrls({QUrl::fromLocalFile(file)});
    pastePicture(targets, &copied);
    EXPECT_EQ(path.text(), file);
    EXPECT_EQ(dialog.fileName, file);
    ASSERT_TRUE(test::settled(*box));
    EXPECT_EQ(rt::captureSurface(box->client()).pixel(90, 90), qRgb(0, 0, 255));

    // Nothing to paste changes nothing.
    QMimeData text;
    text.setText(QStringLiteral("words"));
    pastePicture(targets, &text);
    EXPECT_EQ(path.text(), file);
    EXPECT_FALSE(box->decoding());
}

TEST_F(PasteIntoBox, ANewerPictureCancelsAPasteInFlight)
{
    QLineEdit path;
    FileDialogControl dialog(&window);
    const OpenTargets targets{&dialog, &path, box, &window};
    QMimeData data;
    data.setData(QStringLiteral("image/png"), encode(filled(2000, 2000, Qt::red), "PNG"));
    pastePicture(targets, &data);
    const QByteArray bmp = encode(filled(8, 8, Qt::green), "BMP");
    box->setPicture(bmp);
    ASSERT_TRUE(test::settled(*box));
    EXPECT_EQ(box->picture(), bmp);
    EXPECT_EQ(rt::captureSurface(box->client()).pixel(90, 90), qRgb(0, 255, 0));
}

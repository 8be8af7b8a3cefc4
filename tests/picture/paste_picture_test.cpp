#include "picture/box/paste_picture.h"

#include "picture/box/picture_box.h"
#include "runtime/surface.h"
#include "tests/picture/settle.h"

#include "tests/save/save_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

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
    const PictureBox::MadePicture made = pastedPictureFile(picture, cancel);
    EXPECT_EQ(made.bytes.isEmpty(), !made.error.isEmpty()); // bytes, or why there are none
    const QByteArray& bmp = made.bytes;
    if (bmp.isEmpty())
        return {};
    EXPECT_TRUE(bmp.startsWith("BM"));
    return QImage::fromData(bmp, "BMP").convertToFormat(QImage::Format_RGB32);
}

// PNG's chunk checksum: CRC-32 over the chunk's type and data.
quint32 pngCrc(const char* data, qsizetype size)
{
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= std::uint8_t(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A valid PNG whose header claims a size far beyond the limits; its data
// is a single pixel's worth.
QByteArray hugePngHeader()
{
    QByteArray png = encode(filled(1, 1, Qt::red), "PNG");
    // IHDR's width and height follow the signature (8), length (4) and type (4).
    const char side[4] = {0x00, 0x01, char(0x86), char(0xA0)}; // 100000
    png.replace(16, 4, side, 4);
    png.replace(20, 4, side, 4);
    const quint32 crc = pngCrc(png.constData() + 12, 4 + 13); // type and data
    const char stored[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
    png.replace(29, 4, stored, 4);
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

// JPEG bytes are taken under either name they come by, the MIME type or the
// Windows clipboard format, and the program's own decoder reads them.
TEST(ClipboardPicture, JpegUnderItsMimeTypeOrItsWindowsClipboardName)
{
    const QByteArray jpeg = encode(filled(16, 12, QColor(0x20, 0xA0, 0x40)), "JPEG");
    for (const char* format : {"image/jpeg", "application/x-qt-windows-mime;value=\"JFIF\""}) {
        SCOPED_TRACE(format);
        QMimeData offered;
        offered.setData(QString::fromLatin1(format), jpeg);
        EXPECT_TRUE(canPastePicture(&offered));
        const ClipboardPicture picture = clipboardPicture(&offered);
        EXPECT_EQ(picture.encoded, jpeg);
        const QImage image = pasted(picture);
        ASSERT_EQ(image.size(), QSize(16, 12));
        const QRgb centre = image.pixel(8, 6);
        EXPECT_NEAR(qRed(centre), 0x20, 6);
        EXPECT_NEAR(qGreen(centre), 0xA0, 6);
        EXPECT_NEAR(qBlue(centre), 0x40, 6);
    }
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

    // Refused, saying why: a header beyond the limits (before any pixel is
    // allocated), bytes that are no picture or break off, nothing at all.
    const std::atomic<bool> go{false};
    QByteArray noisyPng = encode(quadrants, "PNG").left(33); // signature and header
    for (int i = 0; i < 4000; ++i)
        noisyPng += char((i * 7919) >> 3);
    const struct {
        const char* what;
        ClipboardPicture picture;
        const char* cause;
    } refused[] = {
        {"huge header", {{}, hugePngHeader(), {}}, "太大"},
        {"huge BMP header", {{}, encode(filled(4, 4, Qt::red), "BMP").replace(18, 4, "\xA0\x86\x01\x00", 4), {}}, "太大"},
        {"no picture", {{}, QByteArray("not a picture at all"), {}}, "损坏"},
        {"noise after a PNG header", {{}, noisyPng, {}}, "损坏"},
        {"nothing", {}, "损坏"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        const PictureBox::MadePicture made = pastedPictureFile(r.picture, go);
        EXPECT_TRUE(made.bytes.isEmpty());
        EXPECT_TRUE(made.error.contains(QString::fromUtf8(r.cause))) << made.error.toStdString();
    }
    // A cancelled paste makes nothing and has nothing to say.
    const std::atomic<bool> cancelled{true};
    const PictureBox::MadePicture none = pastedPictureFile({{}, encode(quadrants, "PNG"), {}}, cancelled);
    EXPECT_TRUE(none.bytes.isEmpty());
    EXPECT_TRUE(none.error.isEmpty());
}

// Pictures beyond what Qt reads by default (about 33 million pixels) are
// read within the opening limits, at the scale the paste keeps.
TEST(PastedPictureFile, LargePicturesShowScaled)
{
    QImage large(9000, 8000, QImage::Format_RGB32);
    for (int y = 0; y < large.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(large.scanLine(y));
        std::fill(row, row + large.width(), qRgb(y * 255 / 8000, 90, 200));
    }
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setCompression(1);
        ASSERT_TRUE(writer.write(large));
    }
    const QByteArray jpeg = encode(large, "JPEG");
    large = QImage();
    for (const QByteArray& bytes : {png, jpeg}) {
        const QImage shown = pasted({{}, bytes, {}});
        ASSERT_EQ(shown.size(), QSize(kPastedSide, kPastedSide * 8000 / 9000));
        EXPECT_NEAR(qRed(shown.pixel(500, 800)), 800 * 8000 / 910 * 255 / 8000, 4);
        EXPECT_NEAR(qBlue(shown.pixel(500, 800)), 200, 4);
    }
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
    EXPECT_TRUE(box->decoding());
    ASSERT_TRUE(test::settled(*box));
    EXPECT_TRUE(path.text().isEmpty());
    EXPECT_EQ(dialog.fileName, QStringLiteral("/some/earlier/picture.jpg")); // the dialog still opens there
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

TEST_F(PasteIntoBox, ANewerPictureOrPasteAbandonsAPasteInFlight)
{
    QLineEdit path;
    FileDialogControl dialog(&window);
    const OpenTargets targets{&dialog, &path, box, &window};
    QMimeData large;
    large.setData(QStringLiteral("image/png"), encode(filled(2000, 2000, Qt::red), "PNG"));
    QMimeData small;
    small.setData(QStringLiteral("image/png"), encode(filled(8, 8, Qt::blue), "PNG"));

    // A second paste: the first one's result never reaches the box, however
    // late it comes.
    pastePicture(targets, &large);
    pastePicture(targets, &small);
    ASSERT_TRUE(test::settled(*box));
    ASSERT_TRUE(QTest::qWaitFor([] { return PictureBox::runningDecodes() == 0; }, 60000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(box->pictureSize(), QSize(8, 8));
    EXPECT_EQ(rt::captureSurface(box->client()).pixel(90, 90), qRgb(0, 0, 255));

    // A picture assigned meanwhile wins over the paste.
    pastePicture(targets, &large);
    const QByteArray bmp = encode(filled(8, 8, Qt::green), "BMP");
    box->setPicture(bmp);
    ASSERT_TRUE(test::settled(*box));
    ASSERT_TRUE(QTest::qWaitFor([] { return PictureBox::runningDecodes() == 0; }, 60000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(box->picture(), bmp);
    EXPECT_EQ(rt::captureSurface(box->client()).pixel(90, 90), qRgb(0, 255, 0));
}

// A paste that cannot be shown is refused in a message box, and the box,
// the path box and what a filter painted stay as they were.
TEST_F(PasteIntoBox, ARefusedPasteSaysWhyAndKeepsEverything)
{
    QTemporaryDir dir;
    const QString shownFile = dir.filePath(QStringLiteral("shown.bmp"));
    ASSERT_TRUE(filled(6, 6, Qt::darkCyan).save(shownFile, "BMP"));
    QLineEdit path;
    FileDialogControl dialog(&window);
    const OpenTargets targets{&dialog, &path, box, &window};
    openConfirmedFile(targets, shownFile);
    ASSERT_TRUE(test::settled(*box));
    QImage stroke(20, 20, QImage::Format_ARGB32_Premultiplied);
    stroke.fill(Qt::magenta);
    rt::paintedLayer(box->client()).put(stroke); // as a filter writes back
    const QByteArray picture = box->picture();
    const QImage before = rt::captureSurface(box->client());
    ASSERT_EQ(before.pixel(5, 5), qRgb(255, 0, 255));

    const QString document = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile f(document);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Nothing but words.\n");
    }
    QMimeData noise, copiedDocument, copiedFifo;
    noise.setData(QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(3000, '\x5a'));
    copiedDocument.setUrls({QUrl::fromLocalFile(document)});
    struct Case {
        const char* what;
        const QMimeData* data;
        const char* cause;
    };
    std::vector<Case> cases{{"noise", &noise, "损坏"}, {"a document", &copiedDocument, "notes.txt"}};
#ifdef Q_OS_UNIX
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    copiedFifo.setUrls({QUrl::fromLocalFile(fifo)});
    cases.push_back({"a FIFO", &copiedFifo, "普通文件"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::MessageCatcher message;
        message.arm();
        pastePicture(targets, c.data);
        ASSERT_TRUE(test::settled(*box));
        ASSERT_TRUE(QTest::qWaitFor([&] { return message.seen > 0; }, 60000));
        EXPECT_TRUE(message.text.startsWith(QStringLiteral("无法粘贴图片："))) << message.text.toStdString();
        EXPECT_TRUE(message.text.contains(QString::fromUtf8(c.cause))) << message.text.toStdString();
        EXPECT_EQ(path.text(), shownFile);
        EXPECT_EQ(dialog.fileName, shownFile);
        EXPECT_EQ(box->picture(), picture);
        EXPECT_EQ(rt::captureSurface(box->client()), before); // picture and painted layer alike
    }
}

/*
 * Tests the picture box from end to end. First comes the pure function that places a picture in
 * the client area under three display modes. Then a shown box is fed encoded bytes, and each test
 * waits for the worker decode to settle before it samples pixels of the captured client area. The
 * tests check which byte contents are shown, how the display mode is clamped, and that assigning a
 * picture again erases paint written into the client's layer. They also check when a GIF player
 * redraws, and that a new assignment or deleting the box returns quickly while the player waits on
 * a long frame delay.
 */
#include "picture/box/picture_box.h"
#include "tests/support/gif_builder.h"
#include "runtime/surface.h"
#include "tests/picture/settle.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <set>
#include <QTest>
#include <gtest/gtest.h>

using picture::PictureBox;
using picture::test::encode;
using picture::test::settled;
using picture::test::ShownBox;
using picture::test::quadrants;
using picture::test::shown;

namespace {

// The button colour of the box's palette, which every client pixel no picture covers is expected
// to show.
QRgb face(const PictureBox& box) { return box.palette().color(QPalette::Button).rgb(); }

// A 4 x 4 GIF of two full frames with the given delay in hundredths of a second: every pixel of
// the first uses palette index 0 (red), every pixel of the second uses index 1 (blue).
QByteArray twoFrameGif(int delayHundredths)
{
    picture::GifBuilder b;
    b.screen(4, 4, {{255, 0, 0}, {0, 0, 255}});
    b.control(0, delayHundredths).image({0, 0, 4, 4, std::vector<std::uint8_t>(16, 0)});
    b.control(0, delayHundredths).image({0, 0, 4, 4, std::vector<std::uint8_t>(16, 1)});
    b.trailer();
    return QByteArray(reinterpret_cast<const char*>(b.bytes().data()), qsizetype(b.bytes().size()));
}

} // namespace

TEST(PictureTargetRect, ThreeDisplayModes)
{
    const QSize client(183, 183);
    // Worked centring for 100 x 50: x = (183 - 100) / 2 = 41 and y = (183 - 50) / 2 = 66. For 200
    // x 400 the scale is 183/400, so the width is 91.5, truncated to 91, and x = (183 - 91) / 2 =
    // 46.
    const struct { QSize picture; int mode; QRect expected; } cases[] = {
        {{200, 200}, 0, {0, 0, 200, 200}},  // own size, clipped by the client area
        {{10, 20}, 1, {0, 0, 183, 183}},    // stretched, proportions not kept
        {{4000, 100}, 1, {0, 0, 183, 183}},
        {{100, 50}, 2, {41, 66, 100, 50}},  // centred, integer division
        {{366, 183}, 2, {0, 46, 183, 91}},  // shrunk by min(183/366, 183/183), truncated
        {{200, 400}, 2, {46, 0, 91, 183}},
        {{183, 183}, 2, {0, 0, 183, 183}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(picture::pictureTargetRect(client, c.picture, c.mode), c.expected)
            << c.picture.width() << "x" << c.picture.height() << " mode " << c.mode;
}

TEST_F(ShownBox, AcceptedPicturesFillTheClientArea)
{
    const QImage source = quadrants(40, 60);
    // The tolerance of 40 leaves room for JPEG's lossy colours. The points 10 and 172 fall inside
    // each quadrant of the 183 x 183 stretch.
    for (const char* format : {"BMP", "JPG"}) {
        SCOPED_TRACE(format);
        box->setPicture(encode(source, format));
        ASSERT_TRUE(settled(*box));
        ASSERT_FALSE(box->decodedPicture().isNull()) << box->lastError().toStdString();
        const QImage img = shown(*box);
        ASSERT_EQ(img.size(), QSize(183, 183));
        // Corners of the stretched picture, well inside each quadrant.
        EXPECT_NEAR(qRed(img.pixel(10, 10)), 255, 40);
        EXPECT_NEAR(qGreen(img.pixel(172, 10)), 255, 40);
        EXPECT_NEAR(qBlue(img.pixel(10, 172)), 255, 40);
        // Yellow, the bottom right quadrant, has both red and green at full.
        EXPECT_NEAR(qRed(img.pixel(172, 172)), 255, 40);
        EXPECT_NEAR(qGreen(img.pixel(172, 172)), 255, 40);
    }
}

TEST_F(ShownBox, ContentDecidesNotTheName)
{
    // Only the BMP case decodes. PNG, a short BMP header, empty bytes and a GIF signature followed
    // by junk all leave the box empty.
    const struct { QByteArray bytes; bool shown; } cases[] = {
        {encode(quadrants(8, 8), "PNG"), false},
        {QByteArray("BM\0\0\0", 5), false}, // fewer than six bytes
        {QByteArray(), false},
        {QByteArray("GIF89a-not-really"), false},
        {encode(quadrants(8, 8), "BMP"), true},
    };
    for (const auto& c : cases) {
        box->setPicture(c.bytes);
        ASSERT_TRUE(settled(*box));
        EXPECT_EQ(!box->decodedPicture().isNull(), c.shown);
        if (!c.shown)
            EXPECT_EQ(shown(*box).pixel(90, 90), face(*box));
    }
}

TEST_F(ShownBox, DisplayModeIsClampedAndRepaints)
{
    box->setPicture(encode(quadrants(20, 20), "BMP"));
    ASSERT_TRUE(settled(*box));
    // -5 clamps to mode 0, where the picture keeps its own 20 x 20 size. 7 below clamps to mode 2,
    // which centres the unscaled picture at (183 - 20) / 2 = 81.
    box->setDisplayMode(-5);
    EXPECT_EQ(box->displayMode(), 0);
    QImage img = shown(*box);
    EXPECT_EQ(img.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(25, 25), face(*box)); // beyond the picture's own size
    box->setDisplayMode(7);
    EXPECT_EQ(box->displayMode(), 2);
    img = shown(*box);
    EXPECT_EQ(img.pixel(81 + 2, 81 + 2), qRgb(255, 0, 0)); // centred at (81, 81)
    EXPECT_EQ(img.pixel(80, 80), face(*box));
}

TEST_F(ShownBox, NewPictureErasesWhatAFilterPainted)
{
    box->setPicture(encode(quadrants(20, 20), "BMP"));
    ASSERT_TRUE(settled(*box));
    QImage white(183, 183, QImage::Format_RGB32);
    white.fill(Qt::white);
    // Writes into the painted layer as a filter would, covering the whole client area.
    rt::paintedLayer(box->client()).put(white);
    EXPECT_EQ(shown(*box).pixel(10, 10), qRgb(255, 255, 255));
    box->setPicture(box->picture()); // the same file again decodes again
    ASSERT_TRUE(settled(*box));
    EXPECT_NE(shown(*box).pixel(10, 10), qRgb(255, 255, 255));
}

TEST_F(ShownBox, StillGifHasNoPlayer)
{
    picture::GifBuilder b;
    b.screen(2, 2, {{0, 255, 0}}).image({0, 0, 2, 2, {0, 0, 0, 0}}).trailer();
    box->setPicture(QByteArray(reinterpret_cast<const char*>(b.bytes().data()), qsizetype(b.bytes().size())));
    ASSERT_TRUE(settled(*box));
    EXPECT_FALSE(box->isAnimated());
    EXPECT_EQ(shown(*box).pixel(90, 90), qRgb(0, 255, 0));
    // A filter's output stays: nothing redraws a still picture by itself.
    QImage black(183, 183, QImage::Format_RGB32);
    black.fill(Qt::black);
    rt::paintedLayer(box->client()).put(black);
    // Gives any timer time to fire; the black must still be there afterwards.
    QTest::qWait(200);
    EXPECT_EQ(shown(*box).pixel(90, 90), qRgb(0, 0, 0));
}

TEST_F(ShownBox, AnimatedGifPlaysAndAFilterVanishesWithTheNextFrame)
{
    box->setPicture(twoFrameGif(0)); // delay 0 means 50 ms
    ASSERT_TRUE(settled(*box));
    ASSERT_TRUE(box->isAnimated());
    QTest::qWait(50);
    QImage black(183, 183, QImage::Format_RGB32);
    black.fill(Qt::black);
    // Black is the filter's paint, so any non-black sample proves that a later frame covered it.
    // The loop ends once both frame colours have been seen or after two seconds.
    rt::paintedLayer(box->client()).put(black);
    std::set<QRgb> seen;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 2000 && seen.size() < 2) {
        QTest::qWait(20);
        const QRgb p = shown(*box).pixel(90, 90);
        if (p != qRgb(0, 0, 0))
            seen.insert(p);
    }
    EXPECT_TRUE(seen.count(qRgb(255, 0, 0)));
    EXPECT_TRUE(seen.count(qRgb(0, 0, 255)));
}

TEST_F(ShownBox, NewAssignmentStopsThePlayerPromptly)
{
    box->setPicture(twoFrameGif(1000)); // ten seconds a frame
    ASSERT_TRUE(settled(*box));
    QTest::qWait(100);                  // painted: the player runs and waits
    QElapsedTimer t;
    t.start();
    box->setPicture(encode(quadrants(8, 8), "BMP"));
    // setPicture must not block on the old player, which is waiting out a ten-second frame.
    EXPECT_LT(t.elapsed(), 100);
    ASSERT_TRUE(settled(*box));
    EXPECT_FALSE(box->isAnimated());
    QTest::qWait(100);
    EXPECT_EQ(shown(*box).pixel(10, 10), qRgb(255, 0, 0)); // the new picture, no old frame
}

TEST_F(ShownBox, DestroyingTheBoxStopsThePlayerPromptly)
{
    box->setPicture(twoFrameGif(1000));
    ASSERT_TRUE(settled(*box));
    QTest::qWait(100);
    QElapsedTimer t;
    t.start();
    // Deleting the box must return within 100 ms as well. The fixture pointer is cleared so
    // nothing reaches the deleted object.
    delete box;
    box = nullptr;
    EXPECT_LT(t.elapsed(), 100);
    QTest::qWait(50); // no queued frame touches the deleted box
}

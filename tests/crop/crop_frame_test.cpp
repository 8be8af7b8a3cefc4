// The frame's rules: aspect from the save's sizes, bounds, the smallest
// frame and the longest aspect, zoom about a point, resizing from a handle,
// and a turn or a mirror keeping the same part of the picture.

#include "crop/crop_frame.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace crop;

namespace {

void expectRect(const QRectF& got, const QRectF& want, double slack = 1e-6)
{
    EXPECT_NEAR(got.left(), want.left(), slack);
    EXPECT_NEAR(got.top(), want.top(), slack);
    EXPECT_NEAR(got.width(), want.width(), slack);
    EXPECT_NEAR(got.height(), want.height(), slack);
}

bool onPicture(const QRectF& r, QSize picture)
{
    return r.left() >= -1e-9 && r.top() >= -1e-9 && r.right() <= picture.width() + 1e-9
        && r.bottom() <= picture.height() + 1e-9;
}

} // namespace

TEST(CropFrame, AspectFromTheSavedSizes)
{
    const struct {
        qint64 width, height;
        double aspect;
    } cases[] = {
        {185, 185, 1.0}, {370, 185, 2.0}, {185, 370, 0.5}, {1000, 1, 16.0}, {1, 1000, 1.0 / 16},
        {0, 185, 1.0}, {-5, 185, 1.0}, // sizes the save refuses: square
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(frameAspect(c.width, c.height), c.aspect) << c.width << " x " << c.height;
}

TEST(CropFrame, LargestSmallestAndFitted)
{
    const QSize photo(400, 300);
    expectRect(largestFrame(photo, 1.0), QRectF(50, 0, 300, 300));
    expectRect(largestFrame(photo, 2.0), QRectF(0, 50, 400, 200));
    // The short side keeps at least 16 picture pixels...
    EXPECT_DOUBLE_EQ(smallestWidth(photo, 1.0), 16);
    EXPECT_DOUBLE_EQ(smallestWidth(photo, 2.0), 32);
    EXPECT_DOUBLE_EQ(smallestWidth(photo, 0.5), 16);
    // ... unless the picture has fewer.
    EXPECT_DOUBLE_EQ(smallestWidth(QSize(10, 8), 1.0), 8);

    // A frame of another aspect keeps its centre and area as far as it can.
    const QRectF fitted = fitFrame(QRectF(100, 100, 100, 25), photo, 1.0);
    expectRect(fitted, QRectF(125, 87.5, 50, 50));
    // Too large, or off the picture: the largest frame, moved onto it.
    expectRect(fitFrame(QRectF(-50, -50, 900, 900), photo, 1.0), QRectF(100, 0, 300, 300));
    expectRect(fitFrame(QRectF(390, 290, 20, 20), photo, 1.0), QRectF(380, 280, 20, 20));
}

TEST(CropFrame, MoveStopsAtTheEdges)
{
    const QSize photo(400, 300);
    const QRectF f(10, 10, 100, 100);
    expectRect(moveFrame(f, {5, -3}, photo), QRectF(15, 7, 100, 100));
    expectRect(moveFrame(f, {-50, -50}, photo), QRectF(0, 0, 100, 100));
    expectRect(moveFrame(f, {1000, 1000}, photo), QRectF(300, 200, 100, 100));
}

TEST(CropFrame, ZoomAboutAPointKeepsThatPointAndTheRules)
{
    const QSize photo(400, 300);
    const QRectF f(100, 100, 100, 100);
    // About a point inside: that point stays where it is on the picture.
    const QPointF about(120, 180);
    const QRectF smaller = zoomFrame(f, 0.5, about, photo, 1.0);
    expectRect(smaller, QRectF(110, 140, 50, 50));
    const double u = (about.x() - f.left()) / f.width(), v = (about.y() - f.top()) / f.height();
    EXPECT_NEAR(smaller.left() + u * smaller.width(), about.x(), 1e-9);
    EXPECT_NEAR(smaller.top() + v * smaller.height(), about.y(), 1e-9);
    // About the centre, both ways.
    expectRect(zoomFrame(f, 1.5, f.center(), photo, 1.0), QRectF(75, 75, 150, 150));
    // Never below the smallest nor above the largest frame, always on the picture.
    EXPECT_DOUBLE_EQ(zoomFrame(f, 0.01, f.center(), photo, 1.0).width(), 16);
    const QRectF largest = zoomFrame(f, 100, QPointF(0, 0), photo, 1.0);
    expectRect(largest, QRectF(100, 0, 300, 300));
    EXPECT_TRUE(onPicture(zoomFrame(QRectF(0, 0, 200, 200), 1.4, QPointF(0, 0), photo, 1.0), photo));
}

TEST(CropFrame, ResizeFromAHandleKeepsTheOppositeSideAndTheAspect)
{
    const QSize photo(400, 300);
    const QRectF f(100, 100, 100, 50); // aspect 2
    const struct {
        Handle handle;
        QPointF to;
        QRectF want;
    } cases[] = {
        {Handle::BottomRight, {260, 130}, {100, 100, 160, 80}}, // the farther of the two directions wins
        {Handle::TopLeft, {80, 90}, {80, 90, 120, 60}},
        {Handle::Right, {300, 0}, {100, 75, 200, 100}},          // the middle of the other axis stays
        {Handle::Bottom, {0, 170}, {80, 100, 140, 70}},
        {Handle::BottomRight, {105, 101}, {100, 100, 32, 16}},   // not below the smallest frame
        {Handle::Right, {1000, 0}, {100, 50, 300, 150}},         // held on the picture
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.handle));
        const QRectF r = resizeFrame(f, c.handle, c.to, photo, 2.0);
        expectRect(r, c.want);
        EXPECT_NEAR(r.width() / r.height(), 2.0, 1e-9);
        EXPECT_TRUE(onPicture(r, photo));
    }
}

TEST(CropFrame, ZoomSliderPositionsAreLogarithmic)
{
    const QSize photo(400, 300);
    EXPECT_EQ(zoomPosition(300, photo, 1.0), 0);
    EXPECT_EQ(zoomPosition(16, photo, 1.0), 100);
    EXPECT_NEAR(widthAtZoom(50, photo, 1.0), std::sqrt(300.0 * 16.0), 1e-9);
    for (int p : {0, 17, 50, 83, 100})
        EXPECT_EQ(zoomPosition(widthAtZoom(p, photo, 1.0), photo, 1.0), p);
}

TEST(CropFrame, TurnAndMirrorKeepTheSamePartOfThePicture)
{
    const QSize photo(400, 300);
    const QRectF f(10, 20, 100, 100);
    // Clockwise, picture (x, y) lies at (H - y, x) in the turned picture.
    expectRect(turnFrame(f, photo, true, 1.0), QRectF(180, 10, 100, 100));
    expectRect(turnFrame(f, photo, false, 1.0), QRectF(20, 290, 100, 100));
    // Four turns either way come back.
    QRectF r = f;
    QSize size = photo;
    for (int k = 0; k < 4; ++k, size.transpose())
        r = turnFrame(r, size, true, 1.0);
    expectRect(r, f);
    expectRect(mirrorFrame(f, photo), QRectF(290, 20, 100, 100));
    // A turned frame that does not fit the turned picture is fitted to it.
    const QRectF wide = turnFrame(QRectF(0, 0, 400, 200), QSize(400, 300), true, 2.0);
    EXPECT_TRUE(onPicture(wide, QSize(300, 400)));
    EXPECT_NEAR(wide.width() / wide.height(), 2.0, 1e-9);
}

TEST(CropFrame, RoundedToWholePixelsOnThePicture)
{
    EXPECT_EQ(roundedFrame(QRectF(10.4, 20.6, 100.5, 99.5), QSize(400, 300)), QRect(10, 21, 101, 100));
    EXPECT_EQ(roundedFrame(QRectF(399.6, 0, 16, 16), QSize(400, 300)), QRect(384, 0, 16, 16));
}

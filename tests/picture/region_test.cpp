// A region of the picture chosen as the avatar: the box shows it turned,
// mirrored and stretched, decoded again from the kept bytes; a still and an
// animation alike; a failure keeps the box; a new picture forgets it.

#include "picture/box/picture_box.h"
#include "runtime/surface.h"
#include "tests/picture/settle.h"
#include "tests/support/gif_builder.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <set>
#include <gtest/gtest.h>

using namespace picture;
using picture::test::encode;
using picture::test::settled;
using picture::test::quadrants;
using picture::test::shown;

namespace {

// The colours at the client's four quarters' middles: left top, right top,
// left bottom, right bottom.
std::vector<QRgb> quarters(PictureBox& box)
{
    const QImage s = shown(box);
    return {s.pixel(45, 45), s.pixel(137, 45), s.pixel(45, 137), s.pixel(137, 137)};
}

// Applies a region and waits for the answer.
QString applyRegion(PictureBox& box, std::optional<Region> region)
{
    QString answer = QStringLiteral("<none>");
    box.setRegion(std::move(region), [&](const QString& error) { answer = error; });
    EXPECT_TRUE(settled(box));
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer != QStringLiteral("<none>"); }, 60000));
    return answer;
}

struct RegionBox : test::ShownBox {
    void SetUp() override
    {
        test::ShownBox::SetUp();
        box->setPicture(encode(quadrants(400, 200), "BMP"));
        ASSERT_TRUE(settled(*box));
    }
};

const QRgb R = qRgb(255, 0, 0), G = qRgb(0, 255, 0), B = qRgb(0, 0, 255), Y = qRgb(255, 255, 0);

} // namespace

TEST_F(RegionBox, ShowsTheRegionTurnedMirroredAndStretched)
{
    const struct {
        const char* what;
        Region region;
        std::vector<QRgb> expected;
    } cases[] = {
        {"right half", {0, false, QRect(200, 0, 200, 200)}, {G, G, Y, Y}},
        {"top middle", {0, false, QRect(100, 0, 200, 100)}, {R, G, R, G}},
        // Turned clockwise the picture is 200 x 400; its top square is the
        // left half, blue now on the left.
        {"turned", {1, false, QRect(0, 0, 200, 200)}, {B, R, B, R}},
        {"turned and mirrored", {1, true, QRect(0, 0, 200, 200)}, {R, B, R, B}},
        {"half turn", {2, false, QRect(0, 0, 200, 200)}, {Y, Y, G, G}},
        {"turned back", {3, false, QRect(0, 0, 200, 200)}, {G, Y, G, Y}},
        {"mirrored", {0, true, QRect(0, 0, 200, 200)}, {G, G, Y, Y}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(applyRegion(*box, c.region), QString());
        EXPECT_EQ(box->region(), std::optional<Region>(c.region));
        EXPECT_EQ(box->shownSize(), c.region.rect.size());
        EXPECT_EQ(box->pictureSize(), QSize(400, 200)); // the picture's own size stays
        EXPECT_EQ(quarters(*box), c.expected);
    }
    // The whole picture again.
    EXPECT_EQ(applyRegion(*box, std::nullopt), QString());
    EXPECT_EQ(quarters(*box), (std::vector<QRgb>{R, G, B, Y}));
}

TEST_F(RegionBox, AppliedLikeANewPictureAndForgottenByOne)
{
    QImage stroke(20, 20, QImage::Format_ARGB32_Premultiplied);
    stroke.fill(Qt::magenta);
    rt::paintedLayer(box->client()).put(stroke); // as a filter writes back
    QSignalSpy assigned(box, &PictureBox::pictureAssigned);
    EXPECT_EQ(applyRegion(*box, Region{0, false, QRect(200, 0, 200, 200)}), QString());
    EXPECT_EQ(assigned.size(), 1); // the filters asked for are forgotten
    EXPECT_EQ(shown(*box).pixel(5, 5), G); // the filter's paint is gone

    box->setPicture(encode(quadrants(40, 40), "BMP"));
    ASSERT_TRUE(settled(*box));
    EXPECT_FALSE(box->region().has_value());
    EXPECT_EQ(quarters(*box), (std::vector<QRgb>{R, G, B, Y}));
}

TEST_F(RegionBox, ARegionThatCannotBeShownKeepsTheBox)
{
    const QImage before = shown(*box);
    const QString error = applyRegion(*box, Region{0, false, QRect(500, 300, 50, 50)}); // off the picture
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(box->region().has_value());
    EXPECT_EQ(shown(*box), before);
}

TEST_F(RegionBox, ANewerPictureAbandonsARegionStillDecoding)
{
    bool answered = false;
    box->setRegion(Region{0, false, QRect(200, 0, 200, 200)}, [&](const QString&) { answered = true; });
    EXPECT_TRUE(box->decoding()); // a save clicked now waits
    const QByteArray next = encode(quadrants(8, 8), "BMP");
    box->setPicture(next);
    ASSERT_TRUE(settled(*box));
    ASSERT_TRUE(QTest::qWaitFor([] { return PictureBox::runningDecodes() == 0; }, 60000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
    EXPECT_FALSE(box->region().has_value());
    EXPECT_EQ(box->picture(), next);

    // Abandoned by the dialog: the box stays as it was.
    box->setRegion(Region{0, false, QRect(0, 0, 4, 4)}, [&](const QString&) { answered = true; });
    box->abandonRegion();
    EXPECT_FALSE(box->decoding());
    ASSERT_TRUE(QTest::qWaitFor([] { return PictureBox::runningDecodes() == 0; }, 60000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
    EXPECT_FALSE(box->region().has_value());
}

TEST_F(RegionBox, AnAnimationKeepsPlayingWithEveryFrameCut)
{
    // Two frames of 40 x 20: the left half red, the right half blue, then
    // the left half green, the right half yellow.
    GifBuilder b;
    b.screen(40, 20, {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 0}}).loop();
    std::vector<std::uint8_t> first(800), second(800);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            first[std::size_t(y * 40 + x)] = x < 20 ? 0 : 1;
            second[std::size_t(y * 40 + x)] = x < 20 ? 2 : 3;
        }
    b.control(1, 5).image({0, 0, 40, 20, first, {}});
    b.control(1, 5).image({0, 0, 40, 20, second, {}});
    const auto& gif = b.trailer().bytes();
    box->setPicture(QByteArray(reinterpret_cast<const char*>(gif.data()), qsizetype(gif.size())));
    ASSERT_TRUE(settled(*box));
    ASSERT_TRUE(box->isAnimated());

    EXPECT_EQ(applyRegion(*box, Region{0, false, QRect(20, 0, 20, 20)}), QString()); // the right half
    std::set<QRgb> seen;
    for (int frame : {0, 1}) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->shownFrame() == frame; }, 60000));
        const std::vector<QRgb> q = quarters(*box);
        if (box->shownFrame() != frame)
            continue; // the next frame came during the capture
        EXPECT_EQ(q, std::vector<QRgb>(4, q[0]));
        seen.insert(q[0]);
    }
    EXPECT_EQ(seen, (std::set<QRgb>{B, Y}));
}

#include "render/animation_export.h"
#include "render/render_avatar.h"
#include "tests/render/render_fixture.h"

#include "picture/gif/gif_composer.h"
#include "picture/gif/gif_writer.h"
#include "picture/save/save_as.h"
#include "tests/support/gif_builder.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace render;
using namespace render::test;
using picture::SaveError;

namespace {

// Three frames on a 60 x 40 screen: two halves (red, green), a blue square
// drawn over them, then a yellow square whose area is cleared afterwards;
// 200, 300 and 100 milliseconds; two loops.
QByteArray animation()
{
    const std::vector<picture::GifRgb> palette = {{200, 40, 40}, {40, 160, 60}, {30, 60, 220}, {240, 220, 30}, {0, 0, 0}};
    picture::GifImageBlock halves{0, 0, 60, 40, {}, {}};
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            halves.pixels.push_back(x < 30 ? 0 : 1);
    picture::GifImageBlock square{10, 10, 20, 20, std::vector<std::uint8_t>(400, 2), {}};
    picture::GifImageBlock second{35, 15, 16, 16, {}, {}};
    for (int i = 0; i < 256; ++i)
        second.pixels.push_back(i % 16 < 8 ? 3 : 4); // the right half transparent
    picture::GifBuilder b;
    b.screen(60, 40, palette).loop(2);
    b.control(1, 20).image(halves);
    b.control(1, 30).image(square);
    b.control(2, 10, 4).image(second);
    b.trailer();
    return QByteArray(reinterpret_cast<const char*>(b.bytes().data()), qsizetype(b.bytes().size()));
}

struct Frames {
    std::vector<QImage> images;
    std::vector<int> delays;
};

// The file as the program's own reader plays one pass of it.
Frames readBack(const QByteArray& file)
{
    Frames f;
    picture::GifComposer composer(
        {reinterpret_cast<const std::uint8_t*>(file.constData()), std::size_t(file.size())});
    while (composer.next() && !(composer.frameIndex() == 0 && !f.images.empty()) && f.images.size() < 50) {
        const picture::Image& c = composer.image();
        QImage q(c.width, c.height, QImage::Format_RGB32);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                q.setPixel(x, y, c.pixels[std::size_t(y) * c.width + x] | 0xFF000000u);
        f.images.push_back(q);
        f.delays.push_back(composer.delayMs());
    }
    return f;
}

struct AnimatedBox : SceneBox {
    void SetUp() override
    {
        SceneBox::SetUp();
        addText();
        box->setPicture(animation());
        ASSERT_TRUE(picture::test::settled(*box));
        ASSERT_TRUE(box->isAnimated());
        runner.blurFilter();
        runner.grayFilter();
    }

    // The box while it shows frame `index`, with the filters clicked run
    // again over the client area (the next frame covers what they painted).
    QImage capturedFrame(int index)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            QTest::qWait(5);
            const std::uint64_t count = box->shownFrames();
            if (box->shownFrame() != index)
                continue;
            rt::eraseSurface(box->client());
            QImage shot = rt::captureSurface(box);
            if (box->shownFrames() != count)
                continue; // the next frame came during the capture
            QImage client = shot.copy(box->client()->geometry());
            for (filters::FilterKind kind : runner.applied())
                filters::applyFilter(kind, client);
            QPainter(&shot).drawImage(box->client()->pos(), client);
            return shot;
        }
        return {};
    }

    picture::Encoded exported(const AvatarScene& s, QSize size, std::vector<int>* progress = nullptr)
    {
        const std::atomic<bool> cancel{false};
        return exportAnimation(s, size, cancel, [progress](int p) {
            if (progress)
                progress->push_back(p);
        });
    }
};

} // namespace

TEST_F(AnimatedBox, EveryFrameAsTheBoxShowsItWithTheFilters)
{
    std::vector<int> progress;
    const picture::Encoded file = exported(scene(), QSize(185, 185), &progress);
    ASSERT_TRUE(file.ok());
    const picture::GifFacts facts =
        picture::readGifFacts({reinterpret_cast<const std::uint8_t*>(file.bytes.constData()), std::size_t(file.bytes.size())});
    EXPECT_EQ(facts.images, 3);
    ASSERT_TRUE(facts.loopCount.has_value());
    EXPECT_EQ(*facts.loopCount, 2);
    const Frames back = readBack(file.bytes);
    ASSERT_EQ(back.images.size(), 3u);
    EXPECT_EQ(back.delays, (std::vector<int>{200, 300, 100}));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    ASSERT_FALSE(progress.empty());
    EXPECT_LE(progress.back(), 99);

    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const QImage shown = capturedFrame(k);
        ASSERT_FALSE(shown.isNull()) << "frame " << k << " never showed";
        ASSERT_EQ(back.images[std::size_t(k)].size(), shown.size());
        // The GIF's palette is all that differs.
        const Difference d = difference(back.images[std::size_t(k)], shown);
        EXPECT_LE(d.largest, 32);
        EXPECT_LE(d.mean, 3.0);
    }
}

TEST_F(AnimatedBox, AtALargerSizeEveryFrameIsDrawnThere)
{
    const Frames back = readBack(exported(scene(), QSize(370, 555)).bytes);
    ASSERT_EQ(back.images.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const QImage shown = capturedFrame(k);
        ASSERT_EQ(back.images[std::size_t(k)].size(), QSize(370, 555));
        EXPECT_LE(difference(reduced(back.images[std::size_t(k)], 2, 3), shown).mean, 5.0);
    }
}

// The region, cut from every frame: columns 20..39 of the screen, where
// the red half meets the green one, mirrored; then the blue square's corner.
TEST_F(AnimatedBox, ACroppedAnimationShowsItsRegionInEveryFrame)
{
    runner.cancelFilters();
    AvatarScene s = scene();
    s.overlay.clear();
    s.source.region = picture::Region{0, true, QRect(20, 0, 20, 40)};
    const Frames back = readBack(exported(s, QSize(185, 185)).bytes);
    ASSERT_EQ(back.images.size(), 3u);
    const auto near = [](QRgb p, QRgb q) {
        return std::abs(qRed(p) - qRed(q)) <= 24 && std::abs(qGreen(p) - qGreen(q)) <= 24
            && std::abs(qBlue(p) - qBlue(q)) <= 24;
    };
    const QRgb red = qRgb(200, 40, 40), green = qRgb(40, 160, 60), blue = qRgb(30, 60, 220);
    // Frame 0: mirrored, green on the left, red on the right.
    EXPECT_TRUE(near(back.images[0].pixel(20, 90), green));
    EXPECT_TRUE(near(back.images[0].pixel(160, 90), red));
    // Frame 1: the square covers the region's columns 20..29 (mirrored to
    // the right half) in rows 10..29.
    EXPECT_TRUE(near(back.images[1].pixel(160, 90), blue));
    EXPECT_TRUE(near(back.images[1].pixel(160, 20), red));
    EXPECT_TRUE(near(back.images[1].pixel(20, 90), green));
}

TEST_F(AnimatedBox, CancelledBrokenAndTooLongAnimations)
{
    const AvatarScene s = scene();
    const std::atomic<bool> cancelled{true};
    EXPECT_EQ(exportAnimation(s, QSize(300, 300), cancelled, {}).error, SaveError::Cancelled);
    AvatarScene broken = s;
    broken.source.bytes = QByteArray("GIF89a broken");
    EXPECT_EQ(exported(broken, QSize(185, 185)).error, SaveError::OutOfMemory);
    EXPECT_EQ(exported(s, QSize(70000, 10)).error, SaveError::SizeTooLarge);

    picture::GifBuilder b;
    b.screen(1, 1, {{0, 0, 0}, {255, 255, 255}}).loop();
    for (int k = 0; k <= kMaxExportedFrames; ++k)
        b.control(1, 1).image({0, 0, 1, 1, {std::uint8_t(k % 2)}, {}});
    const std::vector<std::uint8_t>& gif = b.trailer().bytes();
    AvatarScene tooLong = s;
    tooLong.source.bytes = QByteArray(reinterpret_cast<const char*>(gif.data()), qsizetype(gif.size()));
    std::vector<int> progress;
    EXPECT_EQ(exported(tooLong, QSize(185, 185), &progress).error, SaveError::TooManyFrames);
    EXPECT_TRUE(progress.empty());
}

// A still render of an animation shows the frame the box showed.
TEST_F(AnimatedBox, AStillRenderShowsTheFrameShown)
{
    AvatarScene s = scene();
    s.filters.clear();
    s.overlay.clear();
    for (int k : {0, 1}) {
        s.shownFrame = k;
        const picture::Avatar a = renderAvatar(s, QSize(185, 185));
        ASSERT_TRUE(a.ok());
        // The blue square lies at screen (10..29, 10..29): client (30..91, 46..137) stretched.
        const QRgb p = a.image.pixel(60, 90);
        EXPECT_EQ(qBlue(p) > 150, k == 1) << k;
    }
}

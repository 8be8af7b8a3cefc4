/*
 * Checks that exporting the picture box's animation writes a GIF whose frames match what the box
 * shows, with the same filters applied. The fixture builds a three-frame GIF with GifBuilder and
 * loads it into a shown box that has a teal label over its client area. It waits until the box has
 * settled and reports itself animated. The export goes through exportAnimation. readBack decodes
 * the result with the program's own GifComposer. capturedFrame waits for the box to show a given
 * frame, captures it and filters its client area, and difference measures how far the two images
 * are apart. The other tests cover a typed output size, cancellation, a broken file and the
 * frame-count limit.
 */
#include "picture/box/animation_export.h"

#include "filters/filter_canvas.h"
#include "picture/gif/gif_composer.h"
#include "picture/gif/gif_writer.h"
#include "picture/save/save_as.h"
#include "runtime/surface.h"
#include "tests/picture/settle.h"
#include "tests/support/gif_builder.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>
#include <cmath>

using namespace picture;

namespace {

// Three frames on a 60 x 40 screen: two halves, a square drawn over them,
// then a second square whose area is cleared afterwards; 200, 300 and 100
// milliseconds; two loops.
QByteArray animation()
{
    const std::vector<GifRgb> palette = {{200, 40, 40}, {40, 160, 60}, {30, 60, 220}, {240, 220, 30}, {0, 0, 0}};
    // The first frame fills the screen: columns 0 to 29 use index 0 and columns 30 to 59 use index
    // 1.
    GifImageBlock halves{0, 0, 60, 40, {}, {}};
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            halves.pixels.push_back(x < 30 ? 0 : 1);
    // 20 × 20 = 400 pixels, all with index 2.
    GifImageBlock square{10, 10, 20, 20, std::vector<std::uint8_t>(400, 2), {}};
    GifImageBlock second{35, 15, 16, 16, {}, {}};
    // There are 16 × 16 = 256 pixels, and i % 16 is the column. Columns 0 to 7 use index 3 and
    // columns 8 to 15 use index 4.
    for (int i = 0; i < 256; ++i)
        second.pixels.push_back(i % 16 < 8 ? 3 : 4); // the right half transparent
    GifBuilder b;
    b.screen(60, 40, palette).loop(2);
    // The second argument of control is in hundredths of a second, so 20, 30 and 10 become the
    // 200, 300 and 100 ms that the export test expects.
    b.control(1, 20).image(halves);
    b.control(1, 30).image(square);
    b.control(2, 10, 4).image(second);
    b.trailer();
    return QByteArray(reinterpret_cast<const char*>(b.bytes().data()), qsizetype(b.bytes().size()));
}

// The same filter chain, blur then gray, is given to the export and applied to the captured
// frames, so both sides get identical processing.
void blurThenGray(QImage& frame)
{
    filters::applyFilter(filters::FilterKind::Blur, frame);
    filters::applyFilter(filters::FilterKind::Gray, frame);
}

struct Frames {
    std::vector<QImage> images;
    std::vector<int> delays;
};

// The file as the program's own reader plays one pass of it.
Frames readBack(const QByteArray& file)
{
    Frames f;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.constData()),
                                              std::size_t(file.size()));
    GifComposer composer(bytes);
    // The loop stops when the composer has no next frame, or when the frame index returns to 0
    // after at least one frame. That second case is the end of one pass of a looping animation. It
    // also stops at 50 frames, as a guard.
    while (composer.next() && !(composer.frameIndex() == 0 && !f.images.empty()) && f.images.size() < 50) {
        const Image& c = composer.image();
        QImage q(c.width, c.height, QImage::Format_RGB32);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                q.setPixel(x, y, c.pixels[std::size_t(y) * c.width + x] | 0xFF000000u);
        f.images.push_back(q);
        f.delays.push_back(composer.delayMs());
    }
    return f;
}

struct Difference {
    int largest = 0;
    double mean = 0;
};

// Gives the largest difference of any channel and the mean difference per channel over every pixel
// of `a`. Callers assert that both images have the same size.
Difference difference(const QImage& a, const QImage& b)
{
    Difference d;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int v : {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) {
                d.largest = std::max(d.largest, v);
                sum += v;
            }
        }
    d.mean = sum / (3.0 * a.width() * a.height());
    return d;
}

// The QLabel imitates an overlay with teal back colour, white text and "Tamsel" at (0, 140, 183,
// 32), so the box's look includes it.
struct AnimatedBox : test::ShownBox {
    QLabel* overlay = nullptr;
    void SetUp() override
    {
        ShownBox::SetUp();
        overlay = new QLabel(QStringLiteral("Tamsel"), box->client());
        overlay->setGeometry(0, 140, 183, 32);
        overlay->setAutoFillBackground(true);
        QPalette pal = overlay->palette();
        pal.setColor(QPalette::Window, QColor(0, 128, 128));
        pal.setColor(QPalette::WindowText, Qt::white);
        overlay->setPalette(pal);
        overlay->show();
        box->setPicture(animation());
        ASSERT_TRUE(test::settled(*box));
        ASSERT_TRUE(box->isAnimated());
    }

    // The box as shown while it shows frame `index`, with the filters
    // clicked on it then (they go over the client area).
    QImage capturedFrame(int index)
    {
        QElapsedTimer t;
        t.start();
        // The loop polls every 5 ms for up to 60 seconds and returns a null image if the frame
        // never shows.
        while (t.elapsed() < 60000) {
            QTest::qWait(5);
            const std::uint64_t count = box->shownFrames();
            if (box->shownFrame() != index)
                continue;
            QImage shot = rt::captureSurface(box);
            // The frame counter is compared before and after the capture to reject a shot taken
            // while the next frame arrived.
            if (box->shownFrames() != count)
                continue; // the next frame came during the capture
            // Only the client area is filtered, and it is pasted back at the client's position,
            // since the filters act on the client area alone.
            QImage client = shot.copy(box->client()->geometry());
            blurThenGray(client);
            QPainter(&shot).drawImage(box->client()->pos(), client);
            return shot;
        }
        return {};
    }
};

} // namespace

TEST_F(AnimatedBox, ExportHoldsEveryFrameAsTheBoxShowsItWithTheFilters)
{
    std::vector<int> progress;
    // The request holds the picture bytes, the box's look, the filter callback and the output
    // size.
    const AnimationRequest request{box->picture(), boxLookOf(*box), blurThenGray, QSize(185, 185)};
    const std::atomic<bool> cancel{false};
    const Encoded exported = exportAnimation(request, cancel, [&](int p) { progress.push_back(p); });
    ASSERT_TRUE(exported.ok());
    const QByteArray& file = exported.bytes;

    const GifFacts facts = readGifFacts({reinterpret_cast<const std::uint8_t*>(file.constData()), std::size_t(file.size())});
    EXPECT_EQ(facts.images, 3);
    ASSERT_TRUE(facts.loopCount.has_value());
    EXPECT_EQ(*facts.loopCount, 2);
    const Frames back = readBack(file);
    ASSERT_EQ(back.images.size(), 3u);
    EXPECT_EQ(back.delays, (std::vector<int>{200, 300, 100}));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    ASSERT_FALSE(progress.empty());
    // Progress values must never decrease, and the last value reported stays at 99 or below.
    EXPECT_LE(progress.back(), 99);

    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const QImage shown = capturedFrame(k);
        ASSERT_FALSE(shown.isNull()) << "frame " << k << " never showed";
        ASSERT_EQ(back.images[std::size_t(k)].size(), shown.size());
        const Difference d = difference(back.images[std::size_t(k)], shown);
        // A tolerance of 32 for a single channel and a mean of 3 per channel allows for palette
        // quantisation in the written GIF.
        EXPECT_LE(d.largest, 32);
        EXPECT_LE(d.mean, 3.0);
    }
}

TEST_F(AnimatedBox, ExportAtATypedSizeAndCancelled)
{
    const AnimationRequest request{box->picture(), boxLookOf(*box), blurThenGray, QSize(100, 60)};
    const std::atomic<bool> cancel{false};
    const Frames back = readBack(exportAnimation(request, cancel, {}).bytes);
    ASSERT_EQ(back.images.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // The captured frame is scaled to 100 x 60, ignoring aspect ratio, to compare it with the
        // export at the typed size.
        const QImage shown = capturedFrame(k).scaled(100, 60, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        ASSERT_EQ(back.images[std::size_t(k)].size(), QSize(100, 60));
        const Difference d = difference(back.images[std::size_t(k)], shown);
        EXPECT_LE(d.largest, 32);
        EXPECT_LE(d.mean, 3.0);
    }

    // The cancel flag is already set when the export starts, and it is reported as Cancelled.
    const std::atomic<bool> cancelled{true};
    EXPECT_EQ(exportAnimation(request, cancelled, {}).error, SaveError::Cancelled);
    AnimationRequest broken = request;
    broken.gif = QByteArray("GIF89a broken");
    // A file that has only a GIF header followed by junk is reported here as OutOfMemory.
    EXPECT_EQ(exportAnimation(broken, cancel, {}).error, SaveError::OutOfMemory);
}

TEST_F(AnimatedBox, AnAnimationOfTooManyFramesIsRefusedBeforeAnyIsEncoded)
{
    GifBuilder b;
    b.screen(1, 1, {{0, 0, 0}, {255, 255, 255}}).loop();
    // The loop runs from 0 through kMaxExportedFrames inclusive, so the file holds one frame more
    // than the limit.
    for (int k = 0; k <= kMaxExportedFrames; ++k)
        b.control(1, 1).image({0, 0, 1, 1, {std::uint8_t(k % 2)}, {}});
    const std::vector<std::uint8_t>& gif = b.trailer().bytes();
    const AnimationRequest request{QByteArray(reinterpret_cast<const char*>(gif.data()), qsizetype(gif.size())),
                                   boxLookOf(*box), {}, QSize(185, 185)};
    const std::atomic<bool> cancel{false};
    int framesDone = 0;
    const Encoded refused = exportAnimation(request, cancel, [&](int) { ++framesDone; });
    EXPECT_EQ(refused.error, SaveError::TooManyFrames);
    // The progress callback never runs, so the refusal comes before any frame is encoded.
    EXPECT_EQ(framesDone, 0);
    // The error text for the refusal must quote the frame limit.
    EXPECT_TRUE(saveAsErrorText(refused.error, QStringLiteral("a.gif")).contains(QString::number(kMaxExportedFrames)));
}

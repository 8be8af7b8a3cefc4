/*
 * Tests GifWriter by writing frames and reading the file back through the program's own
 * GifComposer, through giflib's decoder with the canvas composed here by each frame's disposal
 * method, and through ImageMagick when it is installed. The tests check that delays, loop count
 * and frame count come back, that few-colour frames come back exactly and many-colour frames
 * within a quantization error, and which frames carry a local colour table. They also cover
 * refused input, cancellation between bands of rows, and readGifFacts on every prefix of a file.
 */
#include "picture/gif/gif_composer.h"
#include "picture/gif/gif_writer.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

using namespace picture;

namespace {

// A frame as written or as read back: pixels packed as 0xAARRGGBB, delay in milliseconds.
struct Frame {
    std::vector<std::uint32_t> pixels;
    int delayMs;
};

struct ReadBack {
    std::vector<Frame> frames;
};

// Every frame of one pass, as the program's own reader composes it.
ReadBack readBack(const std::vector<std::uint8_t>& bytes)
{
    ReadBack r;
    GifComposer composer(bytes);
    // The composer starts the pass again after its last frame, so a second frame 0 ends the pass.
    while (composer.next()) {
        if (composer.frameIndex() == 0 && !r.frames.empty())
            break; // the pass starts again
        r.frames.push_back({composer.image().pixels, composer.delayMs()});
        // Stops after 101 frames, so a pass that never returns to frame 0 cannot keep the loop
        // running.
        if (r.frames.size() > 100)
            break;
    }
    return r;
}

// Averages the absolute difference of the blue, green and red bytes over every pixel, alpha
// ignored; b must be at least as long as a. One pixel 0xFF102030 against 0xFF102036 gives 6 / 3 =
// 2.
double meanDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16})
            sum += std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF));
    // An empty a gives 0 rather than dividing by zero.
    return a.empty() ? 0 : sum / double(3 * a.size());
}

// The largest difference in any one colour channel, alpha ignored; 0 means the colours match
// exactly.
int largestDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16})
            worst = std::max(worst, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
    return worst;
}

// Frames in these tests are 40 by 30, 1200 pixels, unless a test sets its own size.
constexpr int W = 40, H = 30;

std::vector<std::uint32_t> solid(std::uint32_t c) { return std::vector<std::uint32_t>(W * H, c); }

// Far more than 256 colours: every pixel its own.
std::vector<std::uint32_t> gradient()
{
    // Each channel stays within a byte: red x*6 reaches 234, green y*8 reaches 232, blue (x+y)*3
    // reaches 204. Red and green alone fix x and y, so all 1200 colours differ.
    std::vector<std::uint32_t> px(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            px[std::size_t(y * W + x)] = 0xFF000000u | std::uint32_t(x * 6) << 16 | std::uint32_t(y * 8) << 8
                                       | std::uint32_t((x + y) * 3);
    return px;
}

// What giflib's own decoder makes of a file: every frame composed on the
// canvas as the disposal methods say, and whether the frame had a table of
// its own.
struct Decoded {
    std::vector<std::vector<std::uint32_t>> frames;
    std::vector<bool> localTable;
    int width = 0, height = 0;
};

Decoded decodeWithGiflib(const std::vector<std::uint8_t>& bytes)
{
    // Hands giflib the bytes through its user data; at is how far it has read.
    struct Source {
        const std::vector<std::uint8_t>& bytes;
        std::size_t at = 0;
    } source{bytes};
    // giflib's input callback copies at most what is left, so a read past the end returns fewer
    // bytes than asked.
    const auto read = [](GifFileType* gif, GifByteType* into, int n) {
        auto* s = static_cast<Source*>(gif->UserData);
        const std::size_t take = std::min(std::size_t(n), s->bytes.size() - s->at);
        std::memcpy(into, s->bytes.data() + s->at, take);
        s->at += take;
        return int(take);
    };
    Decoded out;
    int error = 0;
    // If giflib cannot open the data, the result has no frames and a size of 0 by 0.
    GifFileType* gif = DGifOpen(&source, read, &error);
    if (!gif)
        return out;
    // If DGifSlurp fails, no frame is recorded, but the file is still closed below.
    if (DGifSlurp(gif) == GIF_OK) {
        out.width = gif->SWidth, out.height = gif->SHeight;
        // The canvas starts at 0, fully transparent, and pixels no frame has drawn stay 0.
        std::vector<std::uint32_t> canvas(std::size_t(out.width) * std::size_t(out.height), 0);
        for (int f = 0; f < gif->ImageCount; ++f) {
            const SavedImage& image = gif->SavedImages[f];
            // The block starts with no transparent colour, so a frame without a graphics control
            // extension draws every index; DGifSavedExtensionToGCB fills it in when the frame has
            // one.
            GraphicsControlBlock gcb{};
            gcb.TransparentColor = NO_TRANSPARENT_COLOR;
            DGifSavedExtensionToGCB(gif, f, &gcb);
            // A frame's own table takes precedence over the global one.
            const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
            const GifImageDesc& d = image.ImageDesc;
            // The canvas as it was before this frame, kept for DISPOSE_PREVIOUS.
            const std::vector<std::uint32_t> before = canvas;
            for (int y = 0; y < d.Height; ++y)
                for (int x = 0; x < d.Width; ++x) {
                    const int index = image.RasterBits[y * d.Width + x];
                    // A transparent index, a missing table or an index beyond the table leaves the
                    // canvas pixel as it was.
                    if (index == gcb.TransparentColor || !map || index >= map->ColorCount)
                        continue;
                    const GifColorType c = map->Colors[index];
                    canvas[std::size_t((d.Top + y) * out.width + d.Left + x)] =
                        0xFF000000u | std::uint32_t(c.Red) << 16 | std::uint32_t(c.Green) << 8 | c.Blue;
                }
            // The frame is recorded after drawing and before its disposal, as a viewer shows it.
            out.frames.push_back(canvas);
            out.localTable.push_back(image.ImageDesc.ColorMap != nullptr);
            // Background disposal clears the frame's rectangle to 0 and previous restores it from
            // before; other modes leave the canvas for the next frame to draw on.
            if (gcb.DisposalMode == DISPOSE_BACKGROUND || gcb.DisposalMode == DISPOSE_PREVIOUS)
                for (int y = 0; y < d.Height; ++y)
                    for (int x = 0; x < d.Width; ++x) {
                        const std::size_t i = std::size_t((d.Top + y) * out.width + d.Left + x);
                        canvas[i] = gcb.DisposalMode == DISPOSE_BACKGROUND ? 0 : before[i];
                    }
        }
    }
    // Reached whether or not DGifSlurp succeeded.
    DGifCloseFile(gif, &error);
    return out;
}

// Returns a copy of px with a side by side square at (x0, y0); nothing is clipped, so the square
// must lie inside the W by H frame.
std::vector<std::uint32_t> withSquare(std::vector<std::uint32_t> px, int x0, int y0, int side, std::uint32_t colour)
{
    for (int y = y0; y < y0 + side; ++y)
        for (int x = x0; x < x0 + side; ++x)
            px[std::size_t(y * W + x)] = colour;
    return px;
}

// Few colours; the third frame brings colours the first has not, the
// fourth goes back to the first's.
std::vector<std::vector<std::uint32_t>> fewColourFrames()
{
    // Frames 0, 1 and 3 hold only red and blue; frame 2 adds an 8 by 8 green square at (20, 10),
    // the only colour not in frame 0.
    const std::vector<std::uint32_t> red = solid(0xFFC01020u);
    return {withSquare(red, 2, 2, 6, 0xFF2040E0u), withSquare(red, 10, 5, 6, 0xFF2040E0u),
            withSquare(withSquare(red, 10, 5, 6, 0xFF2040E0u), 20, 10, 8, 0xFF10E030u),
            withSquare(red, 14, 7, 6, 0xFF2040E0u)};
}

// Every frame gets 40 ms and the file loop count 0; one refused frame makes the result empty.
std::vector<std::uint8_t> writeAll(const std::vector<std::vector<std::uint32_t>>& frames)
{
    GifWriter writer(W, H, 0);
    for (const auto& f : frames)
        if (!writer.addFrame(f, 40))
            return {};
    return writer.finish();
}

} // namespace

TEST(GifWriter, FramesDelaysAndLoopCountComeBack)
{
    // A 10 by 7 blue rectangle on red, written twice in a row so the third frame repeats the
    // second.
    std::vector<std::uint32_t> square = solid(0xFFC01020u);
    for (int y = 5; y < 12; ++y)
        for (int x = 20; x < 30; ++x)
            square[std::size_t(y * W + x)] = 0xFF2040E0u;
    // Delays run from 30 to 2000 ms; frame 3 is the gradient of 1200 colours, more than one table
    // of 256 holds.
    const std::vector<Frame> frames = {
        {solid(0xFFC01020u), 100}, {square, 50}, {square, 70}, {gradient(), 2000}, {solid(0xFF00FF00u), 30}};

    // The third argument is the loop count, which readGifFacts must give back as 3.
    GifWriter writer(W, H, 3);
    for (const Frame& f : frames)
        ASSERT_TRUE(writer.addFrame(f.pixels, f.delayMs));
    const std::vector<std::uint8_t> file = writer.finish();
    ASSERT_FALSE(file.empty());
    // The first six bytes are the signature and version; 89a is the version that defines graphics
    // control and application extensions.
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF89a");

    const GifFacts facts = readGifFacts(file);
    EXPECT_EQ(facts.images, 5);
    ASSERT_TRUE(facts.loopCount.has_value());
    EXPECT_EQ(*facts.loopCount, 3);

    // readBack reads one pass, so it must find exactly the five frames written.
    const ReadBack back = readBack(file);
    ASSERT_EQ(back.frames.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.frames[i].delayMs, frames[i].delayMs);
        for (std::uint32_t p : back.frames[i].pixels)
            ASSERT_EQ(p >> 24, 0xFFu) << "every pixel shows";
        // Few colours come back exactly; the gradient within the quantizer's error.
        const int worst = largestDifference(back.frames[i].pixels, frames[i].pixels);
        // Frame 3, the gradient, may be off by up to 32 in a channel and 6 on average; the other
        // frames hold two colours and must match exactly.
        if (i == 3) {
            // 1200 colours into 256, each mapped to its nearest entry.
            EXPECT_LE(worst, 32);
            EXPECT_LE(meanDifference(back.frames[i].pixels, frames[i].pixels), 6.0);
        } else
            EXPECT_EQ(worst, 0);
    }
}

TEST(GifWriter, UnchangedPixelsAreLeftOutAndAStillFrameIsOne)
{
    // With no loop count, a single frame gives one image and no loop count to read back.
    GifWriter full(W, H, std::nullopt);
    ASSERT_TRUE(full.addFrame(gradient(), 100));
    const std::vector<std::uint8_t> still = full.finish();
    ASSERT_FALSE(still.empty());
    EXPECT_EQ(readGifFacts(still).images, 1);
    EXPECT_FALSE(readGifFacts(still).loopCount.has_value());
    EXPECT_EQ(readBack(still).frames.size(), 1u);

    // A small change on a busy picture costs a small frame.
    std::vector<std::uint32_t> dot = gradient();
    // One pixel at (20, 15) turns white; the rest repeats the first frame.
    dot[std::size_t(15 * W + 20)] = 0xFFFFFFFFu;
    GifWriter two(W, H, 0);
    ASSERT_TRUE(two.addFrame(gradient(), 100));
    ASSERT_TRUE(two.addFrame(dot, 100));
    ASSERT_TRUE(two.addFrame(dot, 100)); // nothing changed at all
    const std::vector<std::uint8_t> file = two.finish();
    ASSERT_FALSE(file.empty());
    // The second frame changes one pixel and the third none, so the whole three-frame file must
    // stay under 100 bytes more than the single busy frame.
    EXPECT_LT(file.size(), still.size() + 100);
    const ReadBack back = readBack(file);
    ASSERT_EQ(back.frames.size(), 3u);
    EXPECT_EQ(back.frames[1].pixels[std::size_t(15 * W + 20)], 0xFFFFFFFFu);
    // An unchanged frame still counts as a frame, and it shows the canvas as it was.
    EXPECT_EQ(back.frames[2].pixels, back.frames[1].pixels);
    // A loop count of 0 given to the writer is written, not dropped.
    EXPECT_EQ(*readGifFacts(file).loopCount, 0);
}

TEST(GifWriter, RefusesWhatItCannotWrite)
{
    // With a zero width every frame is refused, and finish then gives no bytes.
    GifWriter none(0, 10, std::nullopt);
    EXPECT_FALSE(none.addFrame(std::vector<std::uint32_t>(), 10));
    EXPECT_TRUE(none.finish().empty());

    GifWriter wrongSize(W, H, std::nullopt);
    // 10 pixels do not fill a 40 by 30 frame, so the frame is refused.
    EXPECT_FALSE(wrongSize.addFrame(std::vector<std::uint32_t>(10), 10));
    EXPECT_TRUE(wrongSize.finish().empty());

    GifWriter empty(W, H, std::nullopt);
    EXPECT_TRUE(empty.finish().empty()); // no frame, no file
}

TEST(GifFacts, WalksBlocksWithoutTrustingThem)
{
    GifWriter writer(W, H, 7);
    ASSERT_TRUE(writer.addFrame(solid(0xFF112233u), 10));
    ASSERT_TRUE(writer.addFrame(solid(0xFF332211u), 10));
    const std::vector<std::uint8_t> file = writer.finish();
    // Every prefix walks without reading past its end.
    for (std::size_t n = 0; n <= file.size(); ++n) {
        // std::span(data, n) gives the first n bytes, from none up to the whole file; no prefix
        // may yield more than the two images written.
        const GifFacts f = readGifFacts(std::span(file.data(), n));
        EXPECT_LE(f.images, 2);
    }
    EXPECT_EQ(readGifFacts(file).images, 2);
    // An empty span gives 0 images.
    EXPECT_EQ(readGifFacts(std::span<const std::uint8_t>()).images, 0);
}

TEST(GifWriter, GiflibReadsTheExactFramesBack)
{
    const auto frames = fewColourFrames();
    const std::vector<std::uint8_t> file = writeAll(frames);
    ASSERT_FALSE(file.empty());
    const Decoded decoded = decodeWithGiflib(file);
    ASSERT_EQ(decoded.frames.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(decoded.frames[i], frames[i]) << "frame " << i;
    // The new green needs a table of its own; the frames of the first
    // frame's colours use the global one.
    EXPECT_EQ(decoded.localTable, (std::vector<bool>{false, false, true, false}));
}

TEST(GifWriter, ImageMagickReadsTheExactFramesBack)
{
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    const QString identify = QStandardPaths::findExecutable(QStringLiteral("identify"));
    // The test is skipped, not failed, when either tool cannot be found on the path.
    if (convert.isEmpty() || identify.isEmpty())
        GTEST_SKIP() << "ImageMagick's convert and identify are not installed";
    const auto frames = fewColourFrames();
    const std::vector<std::uint8_t> file = writeAll(frames);
    // QTemporaryDir removes the directory and the file when the test ends.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("written.gif"));
    {
        // The file is closed at the end of the block, so every byte is written before ImageMagick
        // reads it.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(file.data()), qint64(file.size()));
    }
    QProcess count;
    // identify prints %n, the number of images, once per frame, so the first line is enough.
    count.start(identify, {QStringLiteral("-format"), QStringLiteral("%n\n"), path});
    ASSERT_TRUE(count.waitForFinished(60000));
    EXPECT_EQ(QString::fromLatin1(count.readAllStandardOutput()).split(u'\n').first().toInt(), int(frames.size()));
    QProcess raw;
    // -coalesce composes each frame on the canvas as a viewer would; -depth 8 and the rgb: output
    // give 3 bytes a pixel, frame after frame, on standard output.
    raw.start(convert, {path, QStringLiteral("-coalesce"), QStringLiteral("-depth"), QStringLiteral("8"),
                        QStringLiteral("rgb:-")});
    ASSERT_TRUE(raw.waitForFinished(60000));
    const QByteArray rgb = raw.readAllStandardOutput();
    // Four frames of 1200 pixels at 3 bytes each make 14400 bytes.
    ASSERT_EQ(rgb.size(), qsizetype(frames.size() * W * H * 3)) << raw.readAllStandardError().toStdString();
    for (std::size_t f = 0; f < frames.size(); ++f)
        for (std::size_t i = 0; i < std::size_t(W * H); ++i) {
            // Pixel i of frame f starts at byte (f*1200 + i)*3 in R, G, B order; frame 1, pixel 0
            // starts at byte 3600.
            const auto* p = reinterpret_cast<const std::uint8_t*>(rgb.constData()) + (f * W * H + i) * 3;
            ASSERT_EQ(0xFF000000u | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2], frames[f][i])
                << "frame " << f << " pixel " << i;
        }
}

// A smooth background of far more colours than a table holds, a square
// moving over it: the later frames draw with the first frame's table.
TEST(GifWriter, AStillBackgroundKeepsOneTable)
{
    // Red 40 + 3x and green 60 + 4y give each pixel its own colour; % binds like * and from the
    // left, so blue is 100 + (x*y) % 7, from 100 to 106.
    std::vector<std::uint32_t> background(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) // and a little noise
            background[std::size_t(y * W + x)] = 0xFF000000u | std::uint32_t(40 + 3 * x) << 16
                                               | std::uint32_t(60 + 4 * y) << 8 | std::uint32_t(100 + x * y % 7);
    GifWriter writer(W, H, 0);
    std::vector<std::vector<std::uint32_t>> frames;
    for (int f = 0; f < 8; ++f)
        frames.push_back(withSquare(background, 2 + 3 * f, 4 + f, 4, 0xFFFFFFFFu));
    for (const auto& f : frames)
        ASSERT_TRUE(writer.addFrame(f, 40));
    const Decoded decoded = decodeWithGiflib(writer.finish());
    ASSERT_EQ(decoded.frames.size(), frames.size());
    // Every frame, the first included, must use the global table.
    EXPECT_EQ(decoded.localTable, std::vector<bool>(frames.size(), false));
    for (std::size_t f = 0; f < frames.size(); ++f) {
        SCOPED_TRACE(f);
        EXPECT_LE(meanDifference(decoded.frames[f], frames[f]), 4.0);
        // The pixel one step in from the square's corner; f = 2 gives 7*40 + 9 = 289.
        EXPECT_EQ(decoded.frames[f][std::size_t((4 + f + 1) * W + 2 + 3 * f + 1)], 0xFFFFFFFFu); // white stays white
    }
}

// giflib forgets the table of the image before, without freeing it, when
// the next image has none: frames that take turns between a table of their
// own and the global one show the leak to LeakSanitizer (the sanitizer pass).
TEST(GifWriter, TurnsBetweenLocalAndGlobalTablesLeakNothing)
{
    const auto few = fewColourFrames();
    std::vector<std::vector<std::uint32_t>> frames;
    // Even frames are few[1] (red and blue) and odd frames few[2], which adds green, so the writer
    // must keep going back and forth between a local table and the global one.
    for (int f = 0; f < 50; ++f)
        frames.push_back(f % 2 ? few[2] : few[1]);
    const Decoded decoded = decodeWithGiflib(writeAll(frames));
    ASSERT_EQ(decoded.frames.size(), frames.size());
    for (std::size_t f = 1; f < frames.size(); ++f)
        EXPECT_EQ(decoded.localTable[f], f % 2 == 1) << f;
    // Only the last frame is compared with what was written; the loop above checks the tables.
    EXPECT_EQ(decoded.frames.back(), frames.back());
}

// A cancelled writer stops before its next band of rows and gives no file.
TEST(GifWriter, CancelStopsBeforeTheNextBand)
{
    constexpr int w = 30, h = 200; // 13 bands
    std::vector<std::uint32_t> px(std::size_t(w) * h);
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = std::uint32_t(i * 2654435761u) >> 8;
    // cancelAfter is how many bands run: 0 cancels before finish, while 1 and 3 cancel from inside
    // the observer once that many bands are done.
    for (int cancelAfter : {0, 1, 3}) {
        SCOPED_TRACE(cancelAfter);
        std::atomic<bool> cancel{false};
        GifWriter writer(w, h, std::nullopt, &cancel);
        int bands = 0;
        // The observer runs once per band of rows; setting cancel there must stop the writer
        // before the next band.
        writer.setBandObserver([&] {
            if (++bands == cancelAfter)
                cancel = true;
        });
        ASSERT_TRUE(writer.addFrame(px, 0));
        // For 0, cancel is set after addFrame has succeeded, so finish must notice it before the
        // first band.
        if (cancelAfter == 0)
            cancel = true; // before it quantises
        EXPECT_TRUE(writer.finish().empty());
        // No band may start once cancel is set, so the count equals cancelAfter exactly.
        EXPECT_EQ(bands, cancelAfter);
    }
    // Not cancelled: every band, and a file.
    std::atomic<bool> cancel{false};
    GifWriter writer(w, h, std::nullopt, &cancel);
    int bands = 0;
    writer.setBandObserver([&] { ++bands; });
    ASSERT_TRUE(writer.addFrame(px, 0));
    EXPECT_FALSE(writer.finish().empty());
    // Rounds up: 200 rows in bands of kBandRows, the last band possibly short.
    EXPECT_EQ(bands, (h + GifWriter::kBandRows - 1) / GifWriter::kBandRows);

    // In an animation, a frame added once cancelled is refused.
    std::atomic<bool> stop{false};
    GifWriter animation(w, h, 0, &stop);
    ASSERT_TRUE(animation.addFrame(px, 10));
    stop = true;
    // Once stop is set, addFrame refuses, and finish gives no file even though an earlier frame
    // was accepted.
    EXPECT_FALSE(animation.addFrame(px, 10));
    EXPECT_TRUE(animation.finish().empty());
}

// Opening hostile and huge files, made here by generators: while each one
// opens, the GUI thread stays responsive, nothing keeps working once the box
// has settled, and the memory the process holds stays inside a budget. A
// named pipe is refused at once.

#include "picture/box/open_picture.h"
#include "picture/box/picture_box.h"
#include "runtime/files.h"
#include "tests/picture/hostile_files.h"
#include "tests/picture/settle.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <time.h>

using picture::PictureBox;
using picture::test::settled;
using picture::test::ShownBox;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

double cpuMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Memory figures of this process from /proc, in megabytes.
double statusMb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string key;
    double kb = 0;
    while (in >> key) {
        if (key == std::string(field) + ":") {
            in >> kb;
            return kb / 1024;
        }
        std::getline(in, key);
    }
    return -1;
}

// Starts the peak anew at what is held now; false where the kernel cannot.
bool resetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}

QByteArray toQBytes(const hostile::Bytes& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

// A 6000 x 4000 photograph-like JPEG: smooth gradients and some detail.
QByteArray photoJpeg(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgb((x * 255 / w) ^ ((y >> 4) & 15), y * 255 / h, ((x + y) >> 3) & 255);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(img);
    return bytes;
}

// Watches the GUI thread while a picture opens: a timer ticks every 5 ms,
// and the longest stretch between two ticks is noted both as wall time and
// as the GUI thread's own CPU time. The CPU time is what the file costs the
// thread; the wall time also holds what a busy machine takes from it.
struct LatencyProbe {
    QTimer timer;
    double lastCpu = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    QElapsedTimer wall;
    qint64 lastWall = 0;
    double maxCpuGap = 0;
    qint64 maxWallGap = 0;
    LatencyProbe()
    {
        wall.start();
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
        timer.start();
    }
    void tick()
    {
        const double cpu = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        maxCpuGap = std::max(maxCpuGap, cpu - lastCpu);
        lastCpu = cpu;
        const qint64 now = wall.elapsed();
        maxWallGap = std::max(maxWallGap, now - lastWall);
        lastWall = now;
    }
};

// True once the process spends under a fifth of a core in two windows of
// half a second in a row: no thread keeps working.
bool becomesQuiet(int limitMs, double* lastShare = nullptr)
{
    QElapsedTimer t;
    t.start();
    int quietWindows = 0;
    while (t.elapsed() < limitMs) {
        const double cpu0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        QElapsedTimer w;
        w.start();
        QTest::qWait(500);
        const double share = (cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / double(w.elapsed());
        if (lastShare)
            *lastShare = share;
        quietWindows = share < 0.2 ? quietWindows + 1 : 0;
        if (quietWindows == 2)
            return true;
    }
    return false;
}

bool decodesEnd(int limitMs)
{
    QElapsedTimer t;
    t.start();
    while (PictureBox::runningDecodes() > 0) {
        if (t.elapsed() > limitMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace

TEST_F(ShownBox, HostileAndHugeFilesOpenWithoutFreezingBurningOrBallooning)
{
    struct Case {
        const char* name;
        std::function<QByteArray()> make;
        bool shown;              // a picture ends up in the box
        bool animated;
        QSize decodedSize;       // what is held for display, when shown
        double memoryBudgetMb;   // peak above what the process held before
    };
    const Case cases[] = {
        {"GIF: one interlaced 65535 x 65535 image on a 1 x 1 screen",
         [] { return toQBytes(hostile::interlacedGiant(65535, 1, false)); }, true, false, {1, 1}, 40},
        {"GIF: the same followed by a comment, so an animation",
         [] { return toQBytes(hostile::interlacedGiant(65535, 1, true)); }, true, true, {1, 1}, 40},
        // The canvas (65535 x 1953 x 4 bytes, 512 MB) is the one full-size buffer.
        {"GIF: 65535 x 1953 screen, disposal 3 over all of it, then a 1 x 1 frame",
         [] { return toQBytes(hostile::wideRestoreToPrevious(65535, 1953)); }, true, true, {183, 6},
         512 + 48},
        // Held whole for the modes that show it unscaled; resampled for the
        // box on the worker.
        {"GIF: the same screen and image, still",
         [] { return toQBytes(hostile::wideRestoreToPrevious(65535, 1953, false)); }, true, false, {65535, 1953},
         512 + 48},
        // Refused after its budget of passes; the library's coefficient
        // buffer of a progressive file (128 bytes a block) is what it holds.
        {"JPEG: progressive 11000 x 11000, first AC scan repeated 990 times",
         [] { return toQBytes(hostile::repeatedAcScans(11000, 990)); }, false, false, {}, 260},
        {"JPEG: 6000 x 4000 photograph shown in 183 x 183",
         [] { return photoJpeg(6000, 4000); }, true, false, {750, 500}, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = c.make();
        ASSERT_TRUE(decodesEnd(10000));
        const double heldBefore = statusMb("VmRSS");
        const bool peakKnown = resetPeak();

        LatencyProbe probe;
        box->setPicture(bytes);
        ASSERT_TRUE(settled(*box));
        probe.tick();
        probe.timer.stop();
        EXPECT_LT(probe.maxCpuGap, 100) << "GUI thread busy; longest wall gap " << probe.maxWallGap << " ms";
        std::printf("  %-72s GUI thread: longest busy %.1f ms (wall gap %lld ms)\n", c.name, probe.maxCpuGap,
                    static_cast<long long>(probe.maxWallGap));

        EXPECT_EQ(!box->decodedPicture().isNull(), c.shown) << box->lastError().toStdString();
        if (!c.shown)
            std::printf("  %-72s refused: %s\n", c.name, qPrintable(box->lastError()));
        EXPECT_EQ(box->isAnimated(), c.animated);
        if (c.shown && !c.animated)
            EXPECT_EQ(box->decodedPicture().size(), c.decodedSize);

        double share = 0;
        EXPECT_TRUE(decodesEnd(10000));
        EXPECT_TRUE(becomesQuiet(30000, &share)) << "still " << share * 100 << " % of a core";

        const double peak = statusMb("VmHWM") - heldBefore;
        std::printf("  %-72s peak memory %+.1f MB (budget %.0f)\n", c.name, peak, c.memoryBudgetMb);
        if (peakKnown && !kSanitized)
            EXPECT_LT(peak, c.memoryBudgetMb);
        box->setPicture({});
        ASSERT_TRUE(settled(*box));
    }
}

TEST_F(ShownBox, GeneratorsMakeFilesThatReallyDecode)
{
    // Small copies of the hostile files decode to what they say: all the
    // first colour of the palette, or mid grey.
    const struct { QByteArray bytes; QSize size; QRgb colour; } cases[] = {
        {toQBytes(hostile::interlacedGiant(67, 67, false)), {67, 67}, qRgb(0x20, 0x60, 0xC0)},
        {toQBytes(hostile::interlacedGiant(3000, 3000, false)), {3000, 3000}, qRgb(0x20, 0x60, 0xC0)},
        {toQBytes(hostile::repeatedAcScans(64, 3)), {64, 64}, qRgb(128, 128, 128)},
        {toQBytes(hostile::repeatedAcScans(300, 20)), {300, 300}, qRgb(128, 128, 128)},
    };
    box->setDisplayMode(0);
    for (const auto& c : cases) {
        box->setPicture(c.bytes);
        ASSERT_TRUE(settled(*box));
        const QImage img = box->decodedPicture();
        ASSERT_EQ(img.size(), c.size) << box->lastError().toStdString();
        for (QPoint p : {QPoint(0, 0), QPoint(c.size.width() - 1, c.size.height() - 1), QPoint(c.size.width() / 2, 1)})
            EXPECT_EQ(img.pixel(p), c.colour);
    }
    // The disposal-3 animation's first frame covers its screen.
    box->setPicture(toQBytes(hostile::wideRestoreToPrevious(300, 20)));
    ASSERT_TRUE(settled(*box));
    EXPECT_TRUE(box->isAnimated());
    EXPECT_EQ(box->pictureSize(), QSize(300, 20));
}

TEST_F(ShownBox, NewerPictureCancelsADecodeInFlight)
{
    // Each of these takes the worker a good while when left to run.
    const QByteArray slow[] = {toQBytes(hostile::repeatedAcScans(11000, 990)),
                               toQBytes(hostile::wideRestoreToPrevious(65535, 1953))};
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray small;
    QBuffer buffer(&small);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "BMP");
    for (const QByteArray& bytes : slow) {
        ASSERT_TRUE(decodesEnd(10000));
        box->setPicture(bytes);
        QTest::qWait(50); // the worker is well under way
        const double cpu0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const double gui0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        box->setPicture(small);
        EXPECT_LT(cpuMs(CLOCK_THREAD_CPUTIME_ID) - gui0, 100); // no waiting for the old decode
        ASSERT_TRUE(settled(*box));
        EXPECT_EQ(box->decodedPicture().pixel(4, 4), qRgb(255, 0, 0));
        ASSERT_TRUE(decodesEnd(10000));
        // The cancelled decode stopped within a few rows or scans.
        std::printf("  CPU time from the newer picture until every decode ended: %.1f ms\n",
                    cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpu0);
        EXPECT_LT(cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpu0, 150);
    }
}

TEST(PictureBoxEnd, ClosingCancelsADecodeInFlight)
{
    auto* window = new QWidget;
    auto* box = new PictureBox(window);
    window->show();
    box->setPicture(toQBytes(hostile::wideRestoreToPrevious(65535, 1953)));
    QTest::qWait(50);
    const double gui0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    delete window;
    EXPECT_LT(cpuMs(CLOCK_THREAD_CPUTIME_ID) - gui0, 100);
    EXPECT_TRUE(decodesEnd(10000));
}

TEST_F(ShownBox, LargeJpegShownInFullSizeWhereTheModeNeedsIt)
{
    box->setPicture(photoJpeg(1600, 1200));
    ASSERT_TRUE(settled(*box));
    EXPECT_EQ(box->decodedPicture().size(), QSize(600, 450)); // 3/8: the first scale covering 366 x 366
    EXPECT_EQ(box->pictureSize(), QSize(1600, 1200));
    for (int mode : {0, 2}) {
        box->setDisplayMode(mode);
        ASSERT_TRUE(settled(*box));
        EXPECT_EQ(box->decodedPicture().size(), QSize(1600, 1200)) << "mode " << mode;
    }
}

#ifndef _WIN32 // POSIX named pipes; Windows keeps its pipes outside the file system
TEST(OpenFiles, NamedPipeIsRefusedAtOnce)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.jpg");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(rt::readFileBytes(fifo).isEmpty()); // no writer ever comes
    EXPECT_TRUE(rt::readFileBytes(QStringLiteral("/dev/zero")).isEmpty());
    EXPECT_LT(t.elapsed(), 1000);

    // Dropped or confirmed, it leaves an empty box and its path in the edit box.
    QWidget window;
    auto* box = new PictureBox(&window);
    auto* edit = new QLineEdit(&window);
    auto* dialog = new picture::FileDialogControl(&window);
    picture::openConfirmedFile({dialog, edit, box, &window}, fifo);
    ASSERT_TRUE(settled(*box));
    EXPECT_TRUE(box->decodedPicture().isNull());
    EXPECT_EQ(edit->text(), fifo);
}
#endif

// Choosing the square on a 24 MP photograph: opening the dialog, one
// repaint while the frame is dragged, and the region's decode through the
// picture box beside a full decode of the same file. Prints the median and
// the worst of each, and the peak memory the dialog adds (Linux).
//   crop_bench [--runs N]

#include "crop/crop_dialog.h"
#include "picture/box/picture_box.h"
#include "picture/save/jpeg_writer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using Clock = QElapsedTimer;

// Takes the vector by value so sorting leaves the caller's samples alone; for an even count it
// returns the upper middle value, e.g. {1, 2, 3, 4} gives 3, and an empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// The process's peak resident memory in kB (0 where there is no /proc).
long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmHWM:   81234 kB" loses its six-character key, is trimmed and split at
    // spaces, and its first field 81234 is returned.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

void resetPeak()
{
    // On Linux, writing "5" to clear_refs resets the peak resident size to the current one, so a
    // later VmHWM reading covers only what came after.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// A photograph-like 6000 x 4000 picture: smooth gradients and grain.
QByteArray photo()
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    std::uint32_t seed = 11;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // A linear congruential generator with a fixed seed, so every run encodes the same
            // picture; the top four bits less 8 give grain from -8 to 7.
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28) - 8;
            // Red rises with x and green with y, e.g. x = 3000 gives 127 before grain; the clamps
            // keep grain from leaving 0..255.
            row[x] = qRgb(std::clamp(x * 255 / 6000 + grain, 0, 255), std::clamp(y * 255 / 4000 + grain, 0, 255),
                          std::clamp(160 + (x + y) % 64 + grain, 0, 255));
        }
    }
    return picture::encodeJpeg(image, 90).bytes;
}

bool settle(const picture::PictureBox& box)
{
    // Returns false when the box is still decoding after 120 s.
    return QTest::qWaitFor([&] { return !box.decoding(); }, 120000);
}

} // namespace

int main(int argc, char** argv)
{
    // An explicit QT_QPA_PLATFORM is kept; otherwise the offscreen platform lets the bench run
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 5;
    // Stopping at argc - 1 guarantees "--runs" has a value; a value of 0 or non-numeric text still
    // gives one run.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));

    const QByteArray jpeg = photo();
    std::printf("A 6000 x 4000 JPEG of %lld bytes, %d runs each, medians (worst)\n", qlonglong(jpeg.size()), runs);
    QWidget window;
    auto* box = new picture::PictureBox(&window);
    box->setGeometry(0, 0, 185, 185);
    window.show();
    box->setPicture(jpeg);
    // Without the first decode finished, the box has no whole picture to hand the dialog.
    if (!settle(*box))
        return 1;

    std::vector<double> open, repaint, peaks;
    for (int r = 0; r < runs; ++r) {
        // Resetting just before the reading makes the difference below the memory the dialog
        // itself adds.
        resetPeak();
        const long before = peakKb();
        Clock t;
        t.start();
        crop::CropDialog::Setup setup{box->wholePicture(), box->pictureSize(), 1.0, box->region(), false};
        crop::CropDialog dialog(std::move(setup), &window);
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog))
            return 1;
        // A synchronous repaint, so the opening time includes the first paint and not just the
        // window being exposed.
        dialog.view()->repaint();
        open.push_back(t.nsecsElapsed() / 1e6);
        peaks.push_back((peakKb() - before) / 1024.0);
        // Sixty moves of a drag, one repaint each.
        QRectF frame = dialog.frame();
        // Halving the frame leaves it room to move; sixty steps of (20, 10) end at an offset of
        // (1180, 590).
        frame.setSize(frame.size() / 2);
        for (int move = 0; move < 60; ++move) {
            dialog.setFrame(frame.translated(move * 20, move * 10));
            Clock p;
            p.start();
            dialog.view()->repaint();
            repaint.push_back(p.nsecsElapsed() / 1e6);
        }
    }
    std::printf("  opening the dialog, shown and painted        %7.1f ms (%.1f)   peak +%.1f MB\n", median(open),
                worst(open), median(peaks));
    std::printf("  one repaint while the frame is dragged       %7.2f ms (%.2f)\n", median(repaint), worst(repaint));

    std::vector<double> region, whole, busy;
    for (int r = 0; r < runs; ++r) {
        // The x offset grows by one pixel per run, so no two runs ask for the same square.
        const picture::Region square{0, false, QRect(2000 + r, 1500, 512, 512)};
        Clock t;
        t.start();
        bool done = false;
        box->setRegion(square, [&](const QString&) { done = true; });
        // Measured when setRegion returns, before any event is processed, so it holds only the
        // work done on the GUI thread.
        busy.push_back(t.nsecsElapsed() / 1e6); // the GUI thread's part: starting the worker
        QTest::qWaitFor([&] { return done; }, 120000);
        region.push_back(t.nsecsElapsed() / 1e6);
        Clock w;
        w.start();
        const QImage full = picture::PictureSource{jpeg, std::nullopt, box->pictureSize()}.decode(QSize());
        whole.push_back(w.nsecsElapsed() / 1e6);
        if (full.isNull())
            return 1;
        // Clearing the region and waiting lets each run start from the whole picture.
        box->setRegion(std::nullopt, [](const QString&) {});
        settle(*box);
    }
    // The GUI thread figure is the worst run, not the median.
    std::printf("  a 512 x 512 region shown by the box          %7.1f ms (%.1f)   GUI thread %.2f ms\n", median(region),
                worst(region), worst(busy));
    std::printf("  the whole picture decoded at full size       %7.1f ms (%.1f)\n", median(whole), worst(whole));
    return 0;
}

// Opens a photograph in the main window, saves the avatar as the window
// shows it (the picture stretched over the box), then chooses the largest
// centred square of it and saves again; writes both side by side.
//   crop_example PHOTO OUT.png

#include "app/main_window.h"
#include "crop/crop_frame.h"
#include "picture/box/picture_box.h"
#include "picture/save/save_picture.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <cstdio>

namespace {

QImage avatar(app::MainWindow& window)
{
    const picture::Snapshot shot = picture::snapshotWindow(window.controls().图片框1, 0, 0);
    return shot.ok() ? QImage::fromData(shot.bytes, "BMP") : QImage();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: crop_example PHOTO OUT.png\n");
        return 2;
    }
    app::MainWindow window;
    window.show();
    picture::PictureBox* box = window.controls().图片框1;
    const auto settled = [box] { return QTest::qWaitFor([box] { return !box->decoding(); }, 60000); };
    window.openStartFile(QString::fromLocal8Bit(argv[1]));
    if (!settled() || !box->hasPicture())
        return 1;
    const QImage before = avatar(window);
    const QSize size = box->pictureSize();
    const QRect square = crop::roundedFrame(crop::largestFrame(size, 1.0), size);
    bool shown = false;
    box->setRegion(picture::Region{0, false, square}, [&](const QString& error) { shown = error.isEmpty(); });
    if (!settled() || !shown)
        return 1;
    const QImage after = avatar(window);

    QImage out(before.width() + 24 + after.width(), before.height(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, before);
    p.drawImage(before.width() + 24, 0, after);
    p.end();
    return out.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}

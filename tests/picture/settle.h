#pragma once
// Pictures are decoded on a worker: tests wait for the box to settle before
// they look at what it shows. Also the shown box most tests use.

#include "picture/box/picture_box.h"
#include "runtime/surface.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace picture::test {

// Runs the event loop until the box shows what was assigned to it last;
// false when that takes longer than `limitMs` (generous: a busy machine).
inline bool settled(const PictureBox& box, int limitMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (box.decoding()) {
        if (t.elapsed() > limitMs)
            return false;
        QTest::qWait(2);
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return true;
}

// The image as a file of `format` ("BMP", "PNG", ...), in memory.
inline QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Red top left, green top right, blue bottom left, yellow bottom right: a
// picture whose every shift, turn or mirror shows.
inline QImage quadrants(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::yellow);
    return img;
}

// What the box's client area shows.
inline QImage shown(PictureBox& box) { return rt::captureSurface(box.client()); }

// A shown window holding a picture box of the main window's size.
struct ShownBox : ::testing::Test {
    QWidget window;
    PictureBox* box = new PictureBox(&window);
    void SetUp() override
    {
        box->setGeometry(0, 0, 185, 185);
        window.resize(200, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

} // namespace picture::test

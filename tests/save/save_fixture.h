#pragma once
// A picture box as the main window builds it, a fake home with a desktop
// folder, a reader of saved BMP files and a catcher of message boxes: what
// the save tests share.

#include "picture/save/save_picture.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdint>

namespace picture::test {

inline constexpr QRgb kBorder = 0xFF0A141E;    // the frame's line colour
inline constexpr QRgb kOverlayA = 0xFF20C040;  // the overlay before and after a change
inline constexpr QRgb kOverlayB = 0xFFC02080;
inline constexpr QRgb kFiltered = 0xFFFF0000;  // what the "filter" paints onto the client
inline const QRect kOverlayRect(40, 60, 80, 20); // in the client

// Pixels that compress badly, so every encoder takes many bands for them.
inline QImage noiseImage(int side, std::uint32_t seed = 1)
{
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, (seed = seed * 1664525u + 1013904223u) >> 8);
    return image;
}

// The picture: four quadrants, so anything shifted or mirrored shows.
inline QRgb pictureAt(int x, int y)
{
    return x < 91 ? (y < 91 ? 0xFF3050F0 : 0xFFF0E020) : (y < 91 ? 0xFF808080 : 0xFFFFFFFF);
}

// A picture box as the main window builds it: a 185 x 185 frame with a
// one-pixel plain border, a 183 x 183 client at (1, 1) showing the picture,
// and the overlay as a child of the client.
struct TestBox {
    QFrame frame;
    QLabel* client;
    QLabel* overlay;

    TestBox()
    {
        frame.setFrameStyle(QFrame::Box | QFrame::Plain);
        frame.setLineWidth(1);
        QPalette pal = frame.palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgb(kBorder));
        frame.setPalette(pal);
        frame.setFixedSize(185, 185);

        client = new QLabel(&frame);
        client->setGeometry(1, 1, 183, 183);
        QImage pic(183, 183, QImage::Format_RGB32);
        for (int y = 0; y < 183; ++y)
            for (int x = 0; x < 183; ++x)
                pic.setPixel(x, y, pictureAt(x, y));
        client->setPixmap(QPixmap::fromImage(pic));

        overlay = new QLabel(client);
        overlay->setGeometry(kOverlayRect);
        overlay->setAutoFillBackground(true);
        setOverlayColour(kOverlayA);

        frame.show();
        QApplication::processEvents();
    }

    void setOverlayColour(QRgb c)
    {
        QPalette pal = overlay->palette();
        pal.setColor(QPalette::Window, QColor::fromRgb(c));
        overlay->setPalette(pal);
    }
};

struct Bmp {
    QByteArray bytes;
    // A field of a file too short to hold it reads as 0, so a missing or
    // cut file fails the comparisons instead of reading past its end.
    std::uint32_t field(int at) const
    {
        if (at + 4 > bytes.size())
            return 0;
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | std::uint8_t(bytes[at + i]);
        return v;
    }
    int width() const { return int(field(18)); }
    int height() const { return int(field(22)); }
    // Read straight from the stored rows: bottom-up, blue-green-red.
    QRgb pixel(int x, int y) const
    {
        const int stride = (width() * 3 + 3) / 4 * 4;
        const int at = 54 + (height() - 1 - y) * stride + 3 * x;
        if (at < 54 || at + 3 > bytes.size())
            return 0;
        return qRgb(std::uint8_t(bytes[at + 2]), std::uint8_t(bytes[at + 1]), std::uint8_t(bytes[at]));
    }
};

// Closes the next application-modal message box from inside its event loop
// and keeps what it said.
struct MessageCatcher {
    QString text, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool modal = false;
    int seen = 0;

    void arm(int triesLeft = 500)
    {
        QTimer::singleShot(triesLeft == 500 ? 0 : 10, [this, triesLeft] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                if (triesLeft > 0)
                    arm(triesLeft - 1);
                return;
            }
            ++seen;
            text = box->text();
            caption = box->windowTitle();
            icon = box->icon();
            modal = box->windowModality() == Qt::ApplicationModal && !box->parentWidget();
            box->accept();
        });
    }
};

// HOME points at a fresh folder for the test (Qt's desktop location follows
// it), with or without a Desktop folder in it.
struct FakeHome {
    QTemporaryDir home;
    QByteArray oldHome = qgetenv("HOME");
    explicit FakeHome(bool withDesktop = true)
    {
        qputenv("HOME", home.path().toLocal8Bit());
        if (withDesktop)
            QDir(home.path()).mkdir(QStringLiteral("Desktop"));
    }
    ~FakeHome() { qputenv("HOME", oldHome); }
    QString desktop() const { return home.path() + QStringLiteral("/Desktop/"); }
    QString target() const { return desktop() + savedFileName(); }
};

} // namespace picture::test

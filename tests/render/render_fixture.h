#pragma once
// A shown picture box holding a photo-like JPEG, the text overlay on it
// with a gradient and a shadow, and filters clicked as the window runs
// them: what the render tests draw, and how they compare images.

#include "filters/filter_canvas.h"
#include "overlay/overlay_widget.h"
#include "render/avatar_scene.h"
#include "runtime/surface.h"
#include "tests/picture/settle.h"

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace render::test {

// Soft shading with hard-edged shapes in it: a resampler that smears shows
// at the edges, one that shifts or mirrors shows everywhere.
inline QImage photo(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, w, h);
    sky.setColorAt(0, QColor(40, 90, 200));
    sky.setColorAt(1, QColor(240, 200, 120));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 30, 30));
    p.drawEllipse(QRectF(w * 0.15, h * 0.2, w * 0.3, h * 0.35));
    p.setBrush(QColor(20, 140, 60));
    p.drawRect(QRectF(w * 0.55, h * 0.5, w * 0.3, h * 0.25));
    return image;
}

// Mean and largest difference of the colour channels of two images of one size.
struct Difference {
    double mean = 0;
    int largest = 0;
};
inline Difference difference(const QImage& a, const QImage& b)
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
    d.mean = sum / (3.0 * std::max(1, a.width() * a.height()));
    return d;
}

// Each fx x fy block averaged into one pixel.
inline QImage reduced(const QImage& image, int fx, int fy)
{
    QImage out(image.width() / fx, image.height() / fy, QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            int r = 0, g = 0, b = 0;
            for (int j = 0; j < fy; ++j)
                for (int i = 0; i < fx; ++i) {
                    const QRgb p = image.pixel(x * fx + i, y * fy + j);
                    r += qRed(p), g += qGreen(p), b += qBlue(p);
                }
            const int n = fx * fy;
            out.setPixel(x, y, qRgb((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n));
        }
    return out;
}

// How sharp an area is: the mean square of the steps between neighbouring
// pixels (an edge one pixel wide counts k times what one k pixels wide does).
inline double edgeEnergy(const QImage& image, const QRect& area)
{
    double sum = 0;
    int n = 0;
    for (int y = area.top(); y < area.bottom(); ++y)
        for (int x = area.left(); x < area.right(); ++x) {
            const QRgb p = image.pixel(x, y), r = image.pixel(x + 1, y), d = image.pixel(x, y + 1);
            const int across = qGray(p) - qGray(r), down = qGray(p) - qGray(d);
            sum += across * across + down * down;
            ++n;
        }
    return n ? sum / n : 0;
}

// The box of the main window with a picture, the text overlay (gradient
// background, a white shadow) and a filter runner on its client area.
struct SceneBox : picture::test::ShownBox {
    overlay::OverlayWidget* text = nullptr;
    filters::FilterRunner runner{filters::FilterTargets{nullptr, nullptr, nullptr}};

    void SetUp() override
    {
        ShownBox::SetUp();
        runner = filters::FilterRunner(filters::FilterTargets{box->client(), nullptr, nullptr});
    }

    void openPhoto(int w = 1600, int h = 1200)
    {
        box->setPicture(picture::test::encode(photo(w, h), "JPG"));
        ASSERT_TRUE(picture::test::settled(*box));
        ASSERT_FALSE(box->decodedPicture().isNull());
    }

    void addText()
    {
        text = new overlay::OverlayWidget(box->client());
        text->setCaption(QStringLiteral("Tamsel 头像"));
        text->setGradientMode(overlay::TopLeftToBottomRight);
        text->setGradientColor(1, rt::composeRgb(250, 240, 40));
        text->setGradientColor(2, rt::composeRgb(40, 200, 230));
        text->setGradientColor(3, rt::composeRgb(230, 60, 160));
        text->setEffect(overlay::WhiteCopyBehind);
        text->setGeometry(8, 120, 167, 48);
        text->show();
        QCoreApplication::processEvents();
    }

    QImage capture() { return rt::captureSurface(box); }
    AvatarScene scene() { return sceneOf(*box, runner.applied()); }
};

} // namespace render::test

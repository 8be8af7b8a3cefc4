/*
 * A PaintedLayer is a transparent child that covers its surface and keeps an ARGB image of what
 * was put there. paintedLayer creates it on first use, put copies pixels in, and erase clears
 * areas, marking the layer empty once the whole image is cleared. paintEvent draws only the
 * requested part. An event filter on the surface keeps the layer's size and stacking in step.
 * captureSurface renders the surface with screen-only widgets hidden for that moment.
 */
#include "runtime/surface.h"

#include <QChildEvent>
#include <QEvent>
#include <QPainter>
#include <QPaintEvent>

namespace rt {

PaintedLayer::PaintedLayer(QWidget* surface)
    : QWidget(surface)
{
    setObjectName(QStringLiteral("paintedLayer"));
    // Clicks and keys fall through to the controls beneath; the layer only shows pixels.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    surface->installEventFilter(this);
    fitToSurface();
    raise();
    show();
}

void PaintedLayer::fitToSurface()
{
    const QSize size = parentWidget()->size();
    // Nothing changes when the image and the geometry already match. Otherwise a resize to 200x100
    // gives a new transparent image with the old pixels copied at the top-left, cropped or padded.
    if (size == image_.size() && geometry() == QRect(QPoint(0, 0), size))
        return;
    QImage next(size, QImage::Format_ARGB32_Premultiplied);
    next.fill(Qt::transparent);
    if (!empty_) {
        QPainter p(&next);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, image_);
    }
    image_ = std::move(next);
    setGeometry(QRect(QPoint(0, 0), size));
}

void PaintedLayer::put(const QImage& image)
{
    fitToSurface();
    QPainter p(&image_);
    // Source mode replaces pixels, alpha included, so transparent parts of the new image clear
    // whatever lay there.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, image);
    p.end();
    empty_ = false;
    raise();
    update(QRect(QPoint(0, 0), image.size()));
}

void PaintedLayer::erase(const QRect& area)
{
    if (empty_)
        return;
    const QRect r = area.intersected(image_.rect());
    if (r.isEmpty())
        return;
    QPainter p(&image_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(r, Qt::transparent);
    p.end();
    // Only an erase covering the whole image marks the layer empty. Piecewise erases that together
    // clear everything leave empty_ false.
    if (r == image_.rect())
        empty_ = true;
    update(r);
}

void PaintedLayer::eraseAll() { erase(image_.rect()); }

void PaintedLayer::paintEvent(QPaintEvent* event)
{
    if (empty_)
        return;
    QPainter p(this);
    p.drawImage(event->rect(), image_, event->rect());
}

bool PaintedLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            fitToSurface();
        else if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
            raise(); // stays above every other child, also ones added later
    }
    return false;
}

PaintedLayer& paintedLayer(QWidget* surface)
{
    // Only direct children are searched, so a layer on a nested widget is not taken for this
    // surface's.
    if (auto layer = surface->findChild<PaintedLayer*>(QString(), Qt::FindDirectChildrenOnly))
        return *layer;
    return *new PaintedLayer(surface);
}

void eraseSurface(QWidget* surface, const QRect& area)
{
    if (!surface)
        return;
    if (auto layer = surface->findChild<PaintedLayer*>(QString(), Qt::FindDirectChildrenOnly))
        layer->erase(area);
}

void eraseSurface(QWidget* surface)
{
    if (surface)
        eraseSurface(surface, surface->rect());
}

namespace {
const char* const kScreenOnly = "rt.screenOnly";
} // namespace

void setScreenOnly(QWidget* widget)
{
    widget->setProperty(kScreenOnly, true);
}

bool isScreenOnly(const QWidget* widget)
{
    return widget->property(kScreenOnly).toBool();
}

QImage captureSurface(QWidget* surface, QImage::Format format)
{
    QImage image(surface->size(), format);
    image.setDevicePixelRatio(1.0);
    image.fill(surface->palette().color(surface->backgroundRole()));
    // Rendering draws every visible child: screen-only ones are hidden for
    // that moment (the screen is repainted only after this returns).
    QList<QWidget*> hidden;
    for (QWidget* w : surface->findChildren<QWidget*>())
        if (w->isVisible() && isScreenOnly(w)) {
            w->setVisible(false);
            hidden << w;
        }
    surface->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    for (QWidget* w : hidden)
        w->setVisible(true);
    return image;
}

} // namespace rt

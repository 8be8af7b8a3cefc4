/*
 * Gathers a picture box into an AvatarScene on the GUI thread, and maps that scene onto a render
 * of any size. sceneOf captures the box's surface and copies its picture source and display state.
 * It also records each visible child widget of the client area as QPicture bytes. layoutAt puts
 * the client area on whole render pixels and derives the across and down factors. scaledRect then
 * uses those factors to place client-area rectangles inside the render.
 */
#include "render/avatar_scene.h"

#include "runtime/surface.h"

#include <QPainter>
#include <QPicture>
#include <cmath>

namespace render {

namespace {

// The widget's paint commands, as QWidget::render draws it (background and
// children included), kept as bytes: each render plays its own copy.
QByteArray recordWidget(QWidget* widget)
{
    QPicture picture;
    {
        // The painter must end, at the close of this block, before the picture's data is complete,
        // so the bytes are read only afterwards.
        QPainter painter(&picture);
        widget->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    return QByteArray(picture.data(), qsizetype(picture.size()));
}

} // namespace

AvatarScene sceneOf(picture::PictureBox& box, std::vector<filters::FilterKind> filters)
{
    AvatarScene scene;
    QWidget* client = box.client();
    scene.boxSize = box.size();
    scene.client = client->geometry();
    scene.frame = rt::captureSurface(&box);
    scene.background = box.palette().color(QPalette::Button);
    scene.mode = picture::DisplayMode(box.displayMode());
    scene.source = box.source();
    scene.animated = box.isAnimated();
    // A negative frame from the box is clamped to the first. heldFullSize is only worked out for a
    // still picture.
    if (scene.animated)
        scene.shownFrame = std::max(0, box.shownFrame());
    else
        scene.heldFullSize = box.decodedPicture().size() == box.pictureSize();
    for (QObject* o : client->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // Children are listed bottom to top, so the overlay keeps their stacking order. Hidden
        // widgets, painted layers and screen-only widgets are left out.
        if (!w || w->isHidden() || qobject_cast<rt::PaintedLayer*>(w) || rt::isScreenOnly(w))
            continue;
        scene.overlay.push_back({w->geometry(), recordWidget(w)});
    }
    scene.filters = std::move(filters);
    return scene;
}

namespace {

// The first pixel of a render whose centre lies at or beyond `edge` box
// pixels, `factor` render pixels each.
int pixelEdge(int edge, double factor)
{
    // This is the first pixel i whose centre i + 0.5 is at or past edge × factor. Example: edge 10
    // at factor 1.5 gives ceil(14.5) = 15, and edge 3 gives ceil(4) = 4.
    return int(std::ceil(edge * factor - 0.5));
}

} // namespace

SceneLayout layoutAt(const AvatarScene& scene, QSize size)
{
    SceneLayout layout;
    layout.size = size;
    const QSize box = scene.boxSize;
    // With an empty box or size, the layout keeps an empty client rectangle and both factors at 1.
    if (box.isEmpty() || size.isEmpty())
        return layout;
    // At the box's own size the client area is copied unchanged and the factors stay 1, so
    // ownSize() holds.
    if (size == box) {
        layout.client = scene.client;
        return layout;
    }
    const double sx = double(size.width()) / box.width(), sy = double(size.height()) / box.height();
    const QRect c = scene.client;
    // Example: box 100 wide, client at x 10 and 80 wide, render 133 wide. Then sx is 1.33, x0 is
    // ceil(12.8) = 13 and x1 is ceil(119.2) = 120, so the client is 107 wide.
    const int x0 = pixelEdge(c.left(), sx), x1 = pixelEdge(c.left() + c.width(), sx);
    const int y0 = pixelEdge(c.top(), sy), y1 = pixelEdge(c.top() + c.height(), sy);
    layout.client = QRect(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
    // The factor comes from the rounded client width, not from sx. In the example it is 107 / 80 =
    // 1.3375, so client pixels fill the placed area exactly. A zero-width client falls back to sx.
    layout.kx = c.width() > 0 ? double(layout.client.width()) / c.width() : sx;
    layout.ky = c.height() > 0 ? double(layout.client.height()) / c.height() : sy;
    return layout;
}

QRect scaledRect(const QRect& rect, const SceneLayout& layout)
{
    if (layout.ownSize())
        return rect;
    // Each edge is rounded on its own, so rectangles that touch in box pixels still touch here.
    // Example: left 5, width 3 at kx 1.5 gives 8 and 12, a width of 4.
    const int x0 = int(std::lround(rect.left() * layout.kx));
    const int y0 = int(std::lround(rect.top() * layout.ky));
    const int x1 = int(std::lround((rect.left() + rect.width()) * layout.kx));
    const int y1 = int(std::lround((rect.top() + rect.height()) * layout.ky));
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

} // namespace render

/*
 * Gives the frame's geometry as plain functions over rectangles in the turned picture's pixels.
 * largestFrame and smallestWidth bound the width, and the local clampWidth and placed combine
 * those bounds with moveFrame, which pushes a rectangle onto the picture. fitFrame, zoomFrame,
 * resizeFrame and turnFrame each end by going through moveFrame, directly or through placed or
 * fitFrame. zoomPosition and widthAtZoom map widths to and from a logarithmic 0..100 scale, and
 * roundedFrame gives the whole-pixel rectangle a region stores.
 */
#include "crop/crop_frame.h"

#include <algorithm>
#include <cmath>

namespace crop {

double frameAspect(qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0)
        return 1.0;
    // 1920 by 60 gives 32, held at 16.
    return std::clamp(double(width) / double(height), 1.0 / kMaxAspect, kMaxAspect);
}

QRectF largestFrame(QSize picture, double aspect)
{
    const double W = picture.width(), H = picture.height();
    // An 800x600 picture at aspect 1: h = 800 is too tall, so the frame is 600x600 at (100, 0).
    double w = W, h = W / aspect;
    if (h > H)
        h = H, w = H * aspect;
    return QRectF((W - w) / 2, (H - h) / 2, w, h);
}

double smallestWidth(QSize picture, double aspect)
{
    // kMinSide on the short side, unless the picture is smaller still.
    const double w = aspect >= 1.0 ? kMinSide * aspect : kMinSide;
    // A picture smaller than that gets its largest frame as the least.
    return std::min(w, largestFrame(picture, aspect).width());
}

namespace {

// The frame of width `w` at the aspect, centred on `centre`, moved onto
// the picture.
QRectF placed(QPointF centre, double w, QSize picture, double aspect)
{
    const double h = w / aspect;
    QRectF r(centre.x() - w / 2, centre.y() - h / 2, w, h);
    // A zero move only pushes the frame back onto the picture.
    return moveFrame(r, {0, 0}, picture);
}

double clampWidth(double w, QSize picture, double aspect)
{
    return std::clamp(w, smallestWidth(picture, aspect), largestFrame(picture, aspect).width());
}

} // namespace

QRectF fitFrame(const QRectF& frame, QSize picture, double aspect)
{
    if (picture.isEmpty())
        return {};
    if (frame.isEmpty())
        return largestFrame(picture, aspect);
    const double area = frame.width() * frame.height();
    // Width × width/aspect = area, so w = sqrt(area × aspect); a 200x50 frame at aspect 1 becomes
    // 100x100 on the same centre.
    const double w = clampWidth(std::sqrt(area * aspect), picture, aspect);
    return placed(frame.center(), w, picture, aspect);
}

QRectF moveFrame(const QRectF& frame, QPointF delta, QSize picture)
{
    QRectF r = frame.translated(delta);
    // Where the frame is wider than the picture, the upper bound is 0 and the left edge is pinned
    // there.
    r.moveLeft(std::clamp(r.left(), 0.0, std::max(0.0, picture.width() - r.width())));
    r.moveTop(std::clamp(r.top(), 0.0, std::max(0.0, picture.height() - r.height())));
    return r;
}

QRectF zoomFrame(const QRectF& frame, double factor, QPointF about, QSize picture, double aspect)
{
    const double w = clampWidth(frame.width() * factor, picture, aspect);
    const double k = w / frame.width(); // the factor the rules allow
    // `about` keeps its place relative to the frame: the corner-to-point vector is scaled by the
    // factor actually applied.
    const QPointF topLeft = about + (frame.topLeft() - about) * k;
    // The push back onto the picture can shift `about` near an edge.
    return moveFrame(QRectF(topLeft, QSizeF(w, w / aspect)), {0, 0}, picture);
}

QRectF resizeFrame(const QRectF& frame, Handle handle, QPointF to, QSize picture, double aspect)
{
    // The fixed point (opposite corner or edge middle), and the width the
    // pointer asks for, limited so that the frame stays on the picture.
    const double W = picture.width(), H = picture.height();
    QPointF anchor;
    double w = frame.width();
    double maxW = W, maxH = H;
    switch (handle) {
    case Handle::Left:
    case Handle::Right: {
        anchor = handle == Handle::Left ? QPointF(frame.right(), frame.center().y()) : QPointF(frame.left(), frame.center().y());
        // The frame grows both up and down about the anchor's height, so the room it has is twice
        // the distance to the nearer of the top and bottom edges.
        w = std::abs(to.x() - anchor.x());
        maxW = handle == Handle::Left ? anchor.x() : W - anchor.x();
        maxH = 2 * std::min(anchor.y(), H - anchor.y());
        break;
    }
    case Handle::Top:
    case Handle::Bottom: {
        anchor = handle == Handle::Top ? QPointF(frame.center().x(), frame.bottom()) : QPointF(frame.center().x(), frame.top());
        // The vertical distance is the height; times the aspect, the width.
        w = std::abs(to.y() - anchor.y()) * aspect;
        maxH = handle == Handle::Top ? anchor.y() : H - anchor.y();
        maxW = 2 * std::min(anchor.x(), W - anchor.x());
        break;
    }
    case Handle::TopLeft:
    case Handle::TopRight:
    case Handle::BottomLeft:
    case Handle::BottomRight: {
        const bool left = handle == Handle::TopLeft || handle == Handle::BottomLeft;
        const bool top = handle == Handle::TopLeft || handle == Handle::TopRight;
        anchor = QPointF(left ? frame.right() : frame.left(), top ? frame.bottom() : frame.top());
        // Whichever axis asks for more wins, so the corner never lags behind the pointer.
        w = std::max(std::abs(to.x() - anchor.x()), std::abs(to.y() - anchor.y()) * aspect);
        maxW = left ? anchor.x() : W - anchor.x();
        maxH = top ? anchor.y() : H - anchor.y();
        break;
    }
    case Handle::None:
    case Handle::Move:
        return frame;
    }
    w = std::min({w, maxW, maxH * aspect, largestFrame(picture, aspect).width()});
    // The least width beats the limits, so a frame near an edge can overhang: left handle, anchor
    // 5 px from the left, least 16 gives left = -11, which moveFrame puts back at 0.
    w = std::max(w, smallestWidth(picture, aspect));
    const double h = w / aspect;
    QRectF r;
    switch (handle) {
    case Handle::Left: r = QRectF(anchor.x() - w, anchor.y() - h / 2, w, h); break;
    case Handle::Right: r = QRectF(anchor.x(), anchor.y() - h / 2, w, h); break;
    case Handle::Top: r = QRectF(anchor.x() - w / 2, anchor.y() - h, w, h); break;
    case Handle::Bottom: r = QRectF(anchor.x() - w / 2, anchor.y(), w, h); break;
    case Handle::TopLeft: r = QRectF(anchor.x() - w, anchor.y() - h, w, h); break;
    case Handle::TopRight: r = QRectF(anchor.x(), anchor.y() - h, w, h); break;
    case Handle::BottomLeft: r = QRectF(anchor.x() - w, anchor.y(), w, h); break;
    // Only BottomRight reaches here; None and Move returned earlier.
    default: r = QRectF(anchor.x(), anchor.y(), w, h); break;
    }
    return moveFrame(r, {0, 0}, picture); // only the smallest frame can reach past an edge
}

QRect roundedFrame(const QRectF& frame, QSize picture)
{
    // Each value is rounded on its own, with at least 1 pixel a side; then the size is capped to
    // the picture and the rect moved onto it.
    QRect r(int(std::lround(frame.left())), int(std::lround(frame.top())), std::max(1, int(std::lround(frame.width()))),
            std::max(1, int(std::lround(frame.height()))));
    r.setWidth(std::min(r.width(), picture.width()));
    r.setHeight(std::min(r.height(), picture.height()));
    r.moveLeft(std::clamp(r.left(), 0, picture.width() - r.width()));
    r.moveTop(std::clamp(r.top(), 0, picture.height() - r.height()));
    return r;
}

int zoomPosition(double width, QSize picture, double aspect)
{
    const double largest = largestFrame(picture, aspect).width(), smallest = smallestWidth(picture, aspect);
    // No room between least and largest: the slider rests at 0.
    if (largest <= smallest)
        return 0;
    // With largest 800 and least 16: width 800 gives 0, 16 gives 100, and about 113.1, the
    // geometric middle, gives 50.
    const double t = std::log(largest / std::clamp(width, smallest, largest)) / std::log(largest / smallest);
    return int(std::lround(t * 100));
}

double widthAtZoom(int position, QSize picture, double aspect)
{
    const double largest = largestFrame(picture, aspect).width(), smallest = smallestWidth(picture, aspect);
    if (largest <= smallest)
        return largest;
    // The inverse: position 50 gives 800 × (16/800)^0.5 ≈ 113.1.
    return largest * std::pow(smallest / largest, std::clamp(position, 0, 100) / 100.0);
}

QRectF turnFrame(const QRectF& frame, QSize picture, bool clockwise, double aspect)
{
    const double W = picture.width(), H = picture.height();
    // Clockwise, (x, y) goes to (H - y, x); the other way, to (y, W - x).
    const QRectF turned = clockwise ? QRectF(H - frame.bottom(), frame.left(), frame.height(), frame.width())
                                    : QRectF(frame.top(), W - frame.right(), frame.height(), frame.width());
    // A turned 2:1 frame is 1:2, so it is fitted to the aspect again, keeping centre and area; the
    // turned picture's size is the transposed one.
    return fitFrame(turned, picture.transposed(), aspect);
}

QRectF mirrorFrame(const QRectF& frame, QSize picture)
{
    // x goes to W - x, so the old right edge becomes the new left.
    return QRectF(picture.width() - frame.right(), frame.top(), frame.width(), frame.height());
}

} // namespace crop

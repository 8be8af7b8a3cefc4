/*
 * Shows the overlay as a child widget that owns an OverlayLabel and paints it: a solid or gradient
 * background, then the caption with an optional white copy. Each style setter changes label_ and
 * calls settingChanged. Geometry setters go through applyGeometry and syncBox, which clamp the
 * rectangle and erase the parent's layer over both the old and the new box. Position and size live
 * in the QWidget geometry rather than in label_, so settings() copies them in. hostProperty and
 * setHostProperty map rt properties and their members onto these getters and setters, answering
 * nullopt or false for anything the overlay lacks.
 */
#include "overlay/overlay_widget.h"

#include "overlay/caption_text.h"
#include "runtime/surface.h"

#include <QColor>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>
#include <algorithm>

namespace overlay {

namespace {

// Gives opaque QRgb values, ready to write straight into the RGB32 tile's scan lines.
QRgb toQRgb(rt::Rgb c) { return qRgb(rt::redOf(c), rt::greenOf(c), rt::blueOf(c)); }

constexpr int kLayoutDpi = 96; // used when the widget is on no screen

} // namespace

OverlayWidget::OverlayWidget(QWidget* parent)
    : QWidget(parent)
{
    // Every pixel of the box is painted, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // label_'s default geometry is used only here. box_ starts as the actual geometry, so the
    // first syncBox compares against where the widget really is.
    setGeometry(label_.left, label_.top, label_.width, label_.height);
    box_ = geometry();
}

// The setters never update label_'s left, top, width or height. The geometry is read from the
// widget so that gradientColorAt gets the real width and height.
OverlayLabel OverlayWidget::settings() const
{
    OverlayLabel s = label_;
    s.left = x();
    s.top = y();
    s.width = width();
    s.height = height();
    return s;
}

double OverlayWidget::verticalDotsPerInch() const
{
    if (const QScreen* s = screen())
        return s->logicalDotsPerInchY();
    // With no screen, a 12-point size becomes round(12 * 96 / 72) = 16 pixels.
    return kLayoutDpi;
}

void OverlayWidget::settingChanged()
{
    // Every style change clears the parent's layer over the box, as a geometry change does, and
    // then schedules a repaint.
    rt::eraseSurface(parentWidget(), geometry());
    update();
}

void OverlayWidget::setCaption(const QString& text)
{
    label_.caption = text;
    settingChanged();
}

void OverlayWidget::setTextColor(rt::Rgb color)
{
    label_.textColor = color;
    settingChanged();
}

void OverlayWidget::setBackColor(rt::Rgb color)
{
    label_.backColor = color;
    settingChanged();
}

void OverlayWidget::setEffect(int effect)
{
    label_.effect = effect;
    settingChanged();
}

void OverlayWidget::setGradientMode(int mode)
{
    label_.gradientMode = mode;
    settingChanged();
}

void OverlayWidget::setGradientColor(int k, rt::Rgb color)
{
    // k counts from 1. Any other k returns without erasing or repainting.
    switch (k) {
    case 1: label_.gradientColor1 = color; break;
    case 2: label_.gradientColor2 = color; break;
    case 3: label_.gradientColor3 = color; break;
    default: return;
    }
    settingChanged();
}

void OverlayWidget::setFontField(FontField field, int value)
{
    // The size is converted with the screen's resolution at the time of this call. The stored
    // value is already in pixels, so moving to another screen later does not convert it again.
    applyFontField(label_, field, value, verticalDotsPerInch());
    settingChanged();
}

// Each setter keeps the other three fields from the current geometry.
void OverlayWidget::setLeft(int left) { applyGeometry(left, y(), width(), height()); }
void OverlayWidget::setTop(int top) { applyGeometry(x(), top, width(), height()); }
void OverlayWidget::setWidth(int width) { applyGeometry(x(), y(), width, height()); }
void OverlayWidget::setHeight(int height) { applyGeometry(x(), y(), width(), height); }

void OverlayWidget::applyGeometry(int left, int top, int width, int height)
{
    // Clamped before a rectangle is made of them: a QRect of an unclamped
    // extreme value would overflow its right or bottom edge.
    const QRect clamped(clampCoordinate(left), clampCoordinate(top), clampExtent(width), clampExtent(height));
    if (clamped != geometry())
        setGeometry(clamped);
    syncBox(); // a hidden widget gets its move and resize events only when shown
}

// Keeps the geometry within bounds whoever set it, and erases the parent's
// painted-on layer over the box where it was and where it is now, as a real
// window surface would be repainted there.
void OverlayWidget::syncBox()
{
    QRect g = geometry();
    const QRect clamped(clampCoordinate(g.x()), clampCoordinate(g.y()), clampExtent(g.width()),
                        clampExtent(g.height()));
    if (clamped != g) {
        setGeometry(clamped);
        g = geometry();
    }
    // applyGeometry calls syncBox, and then the move or resize event calls it again. The second
    // call finds box_ already equal and erases nothing.
    if (g == box_)
        return;
    const QRect old = box_;
    box_ = g;
    // The old box is erased as well as the new one, so nothing painted where the box used to be is
    // left behind after a move or a shrink.
    rt::eraseSurface(parentWidget(), old);
    rt::eraseSurface(parentWidget(), g);
}

bool OverlayWidget::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        box_ = geometry(); // a new parent's layer never saw the old box
    return QWidget::event(event);
}

void OverlayWidget::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    syncBox();
}

void OverlayWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    syncBox();
}

void OverlayWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    paintOverlay(painter, event->rect());
}

void OverlayWidget::paintOverlay(QPainter& painter, const QRect& area) const
{
    // Only the part of the update area inside the widget is painted.
    const QRect r = area.intersected(rect());
    if (r.isEmpty())
        return;
    painter.save();
    painter.setClipRect(r, Qt::IntersectClip);
    paintBackground(painter, r);
    // With an empty caption, only the background is painted.
    if (!label_.caption.isEmpty())
        paintCaption(painter);
    painter.restore();
}

void OverlayWidget::paintBackground(QPainter& painter, const QRect& area) const
{
    const OverlayLabel s = settings();
    if (s.gradientMode < TopToBottom || s.gradientMode > TopRightToBottomLeft) {
        painter.fillRect(area, rt::toQColor(s.backColor));
        return;
    }

    // One buffer serves every tile; each tile is computed only where it
    // meets the area and copied in one block.
    QImage tile(kGradientTile, kGradientTile, QImage::Format_RGB32);
    // Tiles sit on a fixed 50-pixel grid. An area starting at row 73 starts at tile row 50, so a
    // tile covers the same box pixels whatever rectangle asked for the repaint.
    const int firstRow = area.top() / kGradientTile * kGradientTile;
    const int firstColumn = area.left() / kGradientTile * kGradientTile;
    for (int ty = firstRow; ty <= area.bottom(); ty += kGradientTile) {
        for (int tx = firstColumn; tx <= area.right(); tx += kGradientTile) {
            // Tiles at the area's edges are partial. Only the top-left w by height part of the
            // shared buffer is written and drawn.
            const QRect part = QRect(tx, ty, kGradientTile, kGradientTile).intersected(area);
            if (part.isEmpty())
                continue;
            const int w = part.width();
            for (int row = 0; row < part.height(); ++row) {
                auto* line = reinterpret_cast<QRgb*>(tile.scanLine(row));
                const int y = part.top() + row;
                // One colour a row top to bottom, one a column left to right.
                if (s.gradientMode == TopToBottom) {
                    std::fill_n(line, w, toQRgb(gradientColorAt(s, part.left(), y)));
                } else if (s.gradientMode == LeftToRight) {
                    // For left to right, the colour depends on x only. The first row is computed
                    // and every later row is copied from it.
                    if (row == 0) {
                        for (int col = 0; col < w; ++col)
                            line[col] = toQRgb(gradientColorAt(s, part.left() + col, y));
                    } else {
                        std::copy_n(reinterpret_cast<const QRgb*>(tile.constScanLine(0)), w, line);
                    }
                } else {
                    // The diagonal modes depend on both x and y, so every pixel is computed.
                    for (int col = 0; col < w; ++col)
                        line[col] = toQRgb(gradientColorAt(s, part.left() + col, y));
                }
            }
            painter.drawImage(part.topLeft(), tile, QRect(0, 0, w, part.height()));
        }
    }
}

void OverlayWidget::paintCaption(QPainter& painter) const
{
    const QFont font = overlayFont(label_);
    const CaptionLayout layout(label_.caption, font);
    QPoint start = layout.startIn(rect(), label_.horizontalAlign, label_.verticalAlign);
    const QPoint shadowStep(1, 1);
    const QColor white(255, 255, 255);
    // WhiteCopyBehind draws the white copy one pixel right and down, then the text over it at
    // start. WhiteCopyInFront draws white at start and the text one pixel right and down. Any
    // other effect draws the text alone.
    if (label_.effect == WhiteCopyBehind) {
        layout.draw(painter, start + shadowStep, white, label_.fontAngle);
    } else if (label_.effect == WhiteCopyInFront) {
        layout.draw(painter, start, white, label_.fontAngle);
        start += shadowStep;
    }
    layout.draw(painter, start, rt::toQColor(label_.textColor), label_.fontAngle);
}

std::optional<rt::Value> OverlayWidget::hostProperty(rt::Property p, int member) const
{
    switch (p) {
    case rt::Property::Left: return x();
    case rt::Property::Top: return y();
    case rt::Property::Width: return width();
    case rt::Property::Height: return height();
    case rt::Property::Text: return label_.caption;
    case rt::Property::Effect: return label_.effect;
    case rt::Property::GradientMode: return label_.gradientMode;
    // Colours are answered as the integer form of rt::Rgb, and an unknown member gives nullopt.
    case rt::Property::Color:
        switch (member) {
        case BackColor: return int(label_.backColor);
        case TextColor: return int(label_.textColor);
        case GradientColor1: return int(label_.gradientColor1);
        case GradientColor2: return int(label_.gradientColor2);
        case GradientColor3: return int(label_.gradientColor3);
        }
        return std::nullopt;
    case rt::Property::FontField:
        // A member outside the FontField values matches no case and gives nullopt.
        switch (FontField(member)) {
        case FontField::Angle: return label_.fontAngle;
        case FontField::Bold: return int(label_.fontBold);
        case FontField::Italic: return int(label_.fontItalic);
        case FontField::Strikeout: return int(label_.fontStrikeout);
        case FontField::Underline: return int(label_.fontUnderline);
        case FontField::Size: return label_.fontHeight;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

bool OverlayWidget::setHostProperty(rt::Property p, int member, const rt::Value& v)
{
    switch (p) {
    case rt::Property::Left: setLeft(rt::toInt(v)); return true;
    case rt::Property::Top: setTop(rt::toInt(v)); return true;
    case rt::Property::Width: setWidth(rt::toInt(v)); return true;
    case rt::Property::Height: setHeight(rt::toInt(v)); return true;
    case rt::Property::Text: setCaption(rt::toText(v)); return true;
    case rt::Property::Effect: setEffect(rt::toInt(v)); return true;
    case rt::Property::GradientMode: setGradientMode(rt::toInt(v)); return true;
    case rt::Property::Color: {
        const rt::Rgb colour = rt::Rgb(rt::toInt(v));
        switch (member) {
        case BackColor: setBackColor(colour); return true;
        case TextColor: setTextColor(colour); return true;
        case GradientColor1: case GradientColor2: case GradientColor3:
            // Members 2, 3 and 4 become gradient slots 1, 2 and 3. For example, GradientColor3 (4)
            // gives 4 - 2 + 1 = 3.
            setGradientColor(member - GradientColor1 + 1, colour);
            return true;
        }
        return false;
    }
    case rt::Property::FontField:
        // The member is checked before the cast, so an unknown font field changes nothing and
        // reports false.
        if (member < int(FontField::Angle) || member > int(FontField::Size))
            return false;
        setFontField(FontField(member), rt::toInt(v));
        return true;
    default:
        return false;
    }
}

} // namespace overlay

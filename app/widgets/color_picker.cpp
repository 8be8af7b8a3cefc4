/*
 * Implements the colour picker widget and its drop-down pop-up. The picker paints a sunken box
 * holding the current colour and an arrow, and a left press followed by a left release on it
 * creates a ColorPopup below it, placed by fitOnScreen. The pop-up moves a marked item with the
 * mouse and the keys, then raises finished once with the item, or with -1 on cancel. The picker
 * then deletes the pop-up and queues either chooseColor with the palette colour or
 * chooseOtherColor, which runs a colour dialog. A cell's index in the pop-up is also its index in
 * colorPalette.
 */
#include "app/widgets/color_picker.h"

#include <QApplication>
#include <QColorDialog>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionFocusRect>
#include <QToolTip>
#include <qdrawutil.h>
#include <utility>

namespace app {

namespace {

// The picker's frame and the pop-up's margin: the width of a sunken or
// raised three-dimensional edge.
constexpr int kEdge = 2;
// Width of the drop-down arrow's area at the picker's right end.
constexpr int kArrowWidth = 11;

} // namespace

const std::array<NamedColor, 32>& colorPalette()
{
    using rt::composeRgb;
    // Built on the first call and shared after that. Order matters: entry i is drawn in column i %
    // 7 of row i / 7, and its name is the cell's tooltip.
    static const std::array<NamedColor, 32> palette{{
        {QStringLiteral("黑色"), composeRgb(0, 0, 0)},
        {QStringLiteral("藏青"), composeRgb(0, 0, 128)},
        {QStringLiteral("墨绿"), composeRgb(0, 128, 0)},
        {QStringLiteral("深青"), composeRgb(0, 128, 128)},
        {QStringLiteral("红褐"), composeRgb(128, 0, 0)},
        {QStringLiteral("紫红"), composeRgb(128, 0, 128)},
        {QStringLiteral("褐绿"), composeRgb(128, 128, 0)},
        {QStringLiteral("浅灰"), composeRgb(192, 192, 192)},
        {QStringLiteral("灰色"), composeRgb(128, 128, 128)},
        {QStringLiteral("蓝色"), composeRgb(0, 0, 255)},
        {QStringLiteral("绿色"), composeRgb(0, 255, 0)},
        {QStringLiteral("艳青"), composeRgb(0, 255, 255)},
        {QStringLiteral("红色"), composeRgb(255, 0, 0)},
        {QStringLiteral("品红"), composeRgb(255, 0, 255)},
        {QStringLiteral("黄色"), composeRgb(255, 255, 0)},
        {QStringLiteral("白色"), composeRgb(255, 255, 255)},
        {QStringLiteral("蓝灰"), composeRgb(128, 128, 255)},
        {QStringLiteral("藏蓝"), composeRgb(88, 48, 224)},
        {QStringLiteral("嫩绿"), composeRgb(128, 224, 0)},
        {QStringLiteral("青绿"), composeRgb(0, 224, 128)},
        {QStringLiteral("黄褐"), composeRgb(192, 96, 0)},
        {QStringLiteral("粉红"), composeRgb(255, 168, 255)},
        {QStringLiteral("嫩黄"), composeRgb(216, 216, 0)},
        {QStringLiteral("银白"), composeRgb(236, 236, 236)},
        {QStringLiteral("紫色"), composeRgb(144, 0, 255)},
        {QStringLiteral("天蓝"), composeRgb(0, 136, 255)},
        {QStringLiteral("灰绿"), composeRgb(128, 160, 128)},
        {QStringLiteral("青蓝"), composeRgb(0, 96, 192)},
        {QStringLiteral("橙黄"), composeRgb(255, 128, 0)},
        {QStringLiteral("桃红"), composeRgb(255, 80, 128)},
        {QStringLiteral("芙红"), composeRgb(255, 128, 192)},
        {QStringLiteral("深灰"), composeRgb(96, 96, 96)},
    }};
    return palette;
}

int paletteIndexOf(rt::Rgb color)
{
    const auto& palette = colorPalette();
    // A linear search where the first match wins. The -1 result makes ColorPopup's constructor
    // mark the "其它颜色..." box.
    for (int i = 0; i < int(palette.size()); ++i)
        if (palette[size_t(i)].color == color)
            return i;
    return -1;
}

QPoint fitOnScreen(QPoint anchor, QSize size, const QRect& screen)
{
    // Example: anchor (1900, 1050), size 150 x 200, screen (0, 0, 1920, 1080) gives x = 1770 and y
    // = 880. A width of 2000 first gives x = -80, which is then clamped to 0.
    int x = anchor.x();
    int y = anchor.y();
    // Right and bottom first, so that a pop-up larger than the screen keeps
    // its top-left corner visible.
    if (x + size.width() > screen.x() + screen.width())
        x = screen.x() + screen.width() - size.width();
    if (x < screen.x())
        x = screen.x();
    if (y + size.height() > screen.y() + screen.height())
        y = screen.y() + screen.height() - size.height();
    if (y < screen.y())
        y = screen.y();
    return {x, y};
}

// ---------------------------------------------------------------- picker

ColorPicker::ColorPicker(QWidget* parent) : QWidget(parent)
{
    // The picker can take focus by tab or click, and paintEvent draws a focus frame while it has
    // focus.
    setFocusPolicy(Qt::StrongFocus);
    // qDrawWinPanel fills the whole rectangle, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ColorPicker::~ColorPicker() = default;

void ColorPicker::setColor(rt::Rgb color)
{
    // Masking comes before the comparison, so values that differ only in the top byte count as the
    // same colour and cause no repaint.
    color &= 0x00FFFFFFu; // the top byte of a colour value is always 0
    if (color == color_)
        return;
    color_ = color;
    update();
}

void ColorPicker::chooseColor(rt::Rgb color)
{
    setColor(color);
    // setColor may skip the update when the colour is unchanged. repaint paints at once, before
    // the handlers of colorChosen run, and the signal carries the masked value.
    repaint();
    Q_EMIT colorChosen(color_);
}

QSize ColorPicker::sizeHint() const { return {80, 22}; }

std::optional<rt::Value> ColorPicker::hostProperty(rt::Property p, int) const
{
    // The member index is ignored; only the colour property is served.
    if (p == rt::Property::Color)
        return rt::Value(int(color_));
    return std::nullopt;
}

bool ColorPicker::setHostProperty(rt::Property p, int, const rt::Value& v)
{
    if (p != rt::Property::Color)
        return false;
    // Returns true even when the colour was already shown; setColor masks the value and raises
    // nothing.
    setColor(rt::Rgb(rt::toInt(v)));
    return true;
}

void ColorPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // White when enabled, the window colour when disabled.
    const QBrush ground = isEnabled() ? QBrush(Qt::white) : palette().window();
    qDrawWinPanel(&p, rect(), palette(), true, &ground);

    // Leaves out the 2-pixel sunken frame; a widget too small for anything inside it gets only the
    // frame.
    const QRect inner = rect().adjusted(kEdge, kEdge, -kEdge, -kEdge);
    if (inner.width() <= 0 || inner.height() <= 0)
        return;

    // The drop-down arrow: a small downward triangle centred in its area.
    const QRect arrowBox(inner.right() - kArrowWidth + 1, inner.top(), kArrowWidth, inner.height());
    const int cx = arrowBox.center().x();
    const int cy = arrowBox.center().y();
    p.setPen(Qt::NoPen);
    p.setBrush(isEnabled() ? palette().color(QPalette::Active, QPalette::WindowText)
                           : palette().color(QPalette::Disabled, QPalette::WindowText));
    const QPoint arrow[3] = {{cx - 3, cy - 1}, {cx + 4, cy - 1}, {cx, cy + 3}};
    p.drawPolygon(arrow, 3);

    // The colour, outlined in black.
    const QRect swatch(inner.left() + 2, inner.top() + 2, arrowBox.left() - inner.left() - 3,
                       inner.height() - 4);
    if (swatch.width() > 0 && swatch.height() > 0) {
        p.fillRect(swatch, rt::toQColor(color_));
        p.setBrush(Qt::NoBrush);
        p.setPen(Qt::black);
        p.drawRect(swatch.adjusted(0, 0, -1, -1));
    }

    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // One pixel outside the swatch, on the white ground it lies on.
        option.rect = swatch.adjusted(-1, -1, 1, 1);
        option.backgroundColor = Qt::white;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

void ColorPicker::mousePressEvent(QMouseEvent* event)
{
    // Only a left press arms the picker; mouseReleaseEvent reads and clears the flag.
    if (event->button() == Qt::LeftButton)
        pressed_ = true;
    QWidget::mousePressEvent(event);
}

void ColorPicker::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Only a press that began on the picker opens it: the press that closes
    // an open pop-up over the picker must not reopen it on release.
    const bool pressed = std::exchange(pressed_, false);
    if (pressed && rect().contains(event->position().toPoint()))
        openPopup();
}

void ColorPicker::openPopup()
{
    // Only one pop-up at a time. popup_ is a QPointer, so it becomes null if the pop-up is
    // destroyed.
    if (popup_)
        return;
    // The pop-up is a child of the picker, so it dies with it, yet Qt::Popup gives it a top-level
    // window.
    auto* popup = new ColorPopup(color_, this);
    popup_ = popup;
    connect(popup, &ColorPopup::finished, this, &ColorPicker::popupFinished);

    const QSize size = popup->sizeHint();
    const QPoint anchor = mapToGlobal(QPoint(0, height()));
    QScreen* where = QGuiApplication::screenAt(anchor);
    if (!where)
        where = screen();
    // The screen under the anchor, else the picker's own screen. With neither, the area equals the
    // pop-up's own rectangle, so fitOnScreen returns the anchor unchanged.
    const QRect area = where ? where->availableGeometry() : QRect(anchor, size);
    popup->setGeometry(QRect(fitOnScreen(anchor, size, area), size));
    popup->show();
}

void ColorPicker::popupFinished(int item)
{
    if (popup_) {
        // This slot runs inside the pop-up's finish, called from its own event handler.
        // deleteLater keeps the object alive until that handler has returned.
        popup_->deleteLater();
        popup_ = nullptr;
    }
    // A cancel raises nothing and leaves the colour as it was.
    if (item < 0)
        return;
    // The choice is taken from the event loop, once the pop-up's own event
    // handler has returned: the handlers behind colorChosen, and the colour
    // dialog, may run event loops of their own.
    if (item < ColorPopup::kCells) {
        const rt::Rgb color = colorPalette()[size_t(item)].color;
        QMetaObject::invokeMethod(this, [this, color] { chooseColor(color); }, Qt::QueuedConnection);
    } else {
        QMetaObject::invokeMethod(this, [this] { chooseOtherColor(); }, Qt::QueuedConnection);
    }
}

void ColorPicker::chooseOtherColor()
{
    // Used to detect whether the picker was destroyed while exec ran its event loop.
    QPointer<ColorPicker> self(this);
    QPointer<QColorDialog> dialog = new QColorDialog(rt::toQColor(color_), window());
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowTitle(QStringLiteral("颜色"));
    const int result = dialog->exec();
    // The dialog runs an event loop: the picker, or its window and with it
    // the dialog, may be gone when it returns.
    QColor chosen;
    if (dialog) {
        chosen = dialog->selectedColor();
        delete dialog.data();
    }
    // A rejected dialog or an invalid colour changes nothing. An accepted one raises colorChosen,
    // even for the colour already shown.
    if (!self || result != QDialog::Accepted || !chosen.isValid())
        return;
    chooseColor(rt::fromQColor(chosen));
}

// ----------------------------------------------------------------- pop-up

ColorPopup::ColorPopup(rt::Rgb current, QWidget* owner) : QWidget(owner, Qt::Popup)
{
    // WA_NoMouseReplay keeps Qt from replaying the press that closes the pop-up to the widget
    // under it. Mouse tracking lets hovering alone move the mark.
    setAttribute(Qt::WA_NoMouseReplay);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    const int cell = paletteIndexOf(current);
    // A colour outside the palette marks the box and leaves column_ at 0, so Up from the box goes
    // to column 0.
    marked_ = cell >= 0 ? cell : kOtherItem;
    if (cell >= 0)
        column_ = cell % kColumns;
}

ColorPopup::~ColorPopup() = default;

int ColorPopup::edge() const { return kEdge; }

int ColorPopup::otherHeight() const { return fontMetrics().height() + 6; }

QSize ColorPopup::sizeHint() const
{
    // With 32 cells in 7 columns this gives 5 rows, so the pop-up is 130 pixels wide and 96 +
    // otherHeight() high: 2 + 90 + 2 + 2.
    const int rows = (kCells + kColumns - 1) / kColumns;
    return {2 * edge() + kColumns * kCellSize, 2 * edge() + rows * kCellSize + 2 + otherHeight()};
}

QRect ColorPopup::itemRect(int item) const
{
    // Example: item 9 lies in column 2, row 1, giving (38, 20) 18 x 18.
    if (item >= 0 && item < kCells)
        return {edge() + (item % kColumns) * kCellSize, edge() + (item / kColumns) * kCellSize, kCellSize,
                kCellSize};
    if (item == kOtherItem) {
        const int rows = (kCells + kColumns - 1) / kColumns;
        // Placed 2 pixels below the grid and as wide as it, at y = 94.
        return {edge(), edge() + rows * kCellSize + 2, kColumns * kCellSize, otherHeight()};
    }
    return {};
}

int ColorPopup::itemAt(QPoint pos) const
{
    // The last row holds only cells 28..31. Its three empty slots have no item, so points there,
    // and on the frame, give -1.
    for (int i = 0; i <= kOtherItem; ++i)
        if (itemRect(i).contains(pos))
            return i;
    return -1;
}

void ColorPopup::mark(int item)
{
    // Ignoring -1 and out-of-range items keeps the last mark when the pointer crosses a gap or the
    // frame.
    if (item < 0 || item > kOtherItem || item == marked_)
        return;
    marked_ = item;
    // column_ changes only for cells, so Up from the box returns to the column last marked.
    if (item < kCells)
        column_ = item % kColumns;
    update();
}

void ColorPopup::finish(int item)
{
    if (done_)
        return;
    // done_ is set before hide() because hide triggers hideEvent, which calls finish(-1). The
    // guard stops that nested call from raising a second finished with -1.
    done_ = true;
    if (isVisible())
        hide();
    Q_EMIT finished(item);
}

bool ColorPopup::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int item = itemAt(help->pos());
        // Tooltips appear only for cells. Passing the cell's rectangle hides the tip when the
        // pointer leaves that cell, and returning true stops the base class from handling the
        // event.
        if (item >= 0 && item < kCells)
            QToolTip::showText(help->globalPos(), colorPalette()[size_t(item)].name, this, itemRect(item));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void ColorPopup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.window());
    qDrawWinPanel(&p, rect(), pal, false);

    const auto& palette = colorPalette();
    for (int i = 0; i < kCells; ++i) {
        const QRect cell = itemRect(i);
        // The marked cell is drawn sunken under its swatch.
        if (i == marked_)
            qDrawWinPanel(&p, cell, pal, true);
        // A 3-pixel inset leaves a 12 x 12 swatch in each 18-pixel cell.
        const QRect swatch = cell.adjusted(3, 3, -3, -3);
        p.fillRect(swatch, rt::toQColor(palette[size_t(i)].color));
        p.setPen(pal.color(QPalette::Dark));
        p.setBrush(Qt::NoBrush);
        p.drawRect(swatch.adjusted(0, 0, -1, -1));
    }

    const QRect other = itemRect(kOtherItem);
    const QBrush face = pal.button();
    // The box is drawn pressed in while it is marked.
    qDrawWinButton(&p, other, pal, marked_ == kOtherItem, &face);
    p.setPen(pal.color(QPalette::ButtonText));
    p.drawText(other, Qt::AlignCenter, QStringLiteral("其它颜色..."));
    if (marked_ == kOtherItem) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = other.adjusted(3, 3, -3, -3);
        option.backgroundColor = face.color();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

void ColorPopup::mouseMoveEvent(QMouseEvent* event)
{
    mark(itemAt(event->position().toPoint()));
}

void ColorPopup::mousePressEvent(QMouseEvent* event)
{
    // Nothing is decided on a press, wherever it lies and whichever button:
    // the release of the left button confirms inside and cancels outside.
    // Taking the press here also keeps Qt from closing the pop-up on it.
    event->accept();
}

void ColorPopup::mouseReleaseEvent(QMouseEvent* event)
{
    // Releases of other buttons neither confirm nor cancel.
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    if (!rect().contains(pos)) {
        finish(-1);
        return;
    }
    // A release inside the pop-up but on no item keeps the earlier mark, and that item is
    // confirmed.
    mark(itemAt(pos));
    finish(marked_);
}

void ColorPopup::keyPressEvent(QKeyEvent* event)
{
    const int rows = (kCells + kColumns - 1) / kColumns;
    const int m = marked_;
    switch (event->key()) {
    case Qt::Key_Escape:
        finish(-1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        finish(marked_);
        return;
    case Qt::Key_Left:
        // Left and Right step through the items in index order, across row ends and on to the box.
        // For example, Right from 6 marks 7.
        mark(m > 0 ? m - 1 : m);
        return;
    case Qt::Key_Right:
        mark(m < kOtherItem ? m + 1 : m);
        return;
    case Qt::Key_Down:
        // From a cell with no cell below it (25..31), Down marks the box; from the box, Down does
        // nothing.
        if (m < kCells)
            mark(m + kColumns < kCells ? m + kColumns : kOtherItem);
        return;
    case Qt::Key_Up:
        if (m == kOtherItem) {
            // Back to the lowest cell of the column last marked.
            int cell = (rows - 1) * kColumns + column_;
            if (cell >= kCells)
                cell -= kColumns;
            mark(cell);
        } else if (m >= kColumns) {
            mark(m - kColumns);
        }
        return;
    default:
        // Unhandled keys pass on to the parent.
        event->ignore();
        return;
    }
}

void ColorPopup::hideEvent(QHideEvent* event)
{
    // Closed by anyone else, a cancel: Qt closes every pop-up when the
    // program loses activation, and when another pop-up opens.
    finish(-1);
    QWidget::hideEvent(event);
}

} // namespace app

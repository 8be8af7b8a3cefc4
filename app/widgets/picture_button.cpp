/*
 * Implements a button drawn from pictures. Its state follows the pointer and the left button: hot
 * while hovered, pressed while held down on it. Each state shows its own picture, or the normal
 * one when it has none. clicked is raised only when a left press on the button ends with a release
 * inside it. down_ records that press, and disabling or hiding the button clears it.
 */
#include "app/widgets/picture_button.h"

#include <QMouseEvent>
#include <QPainter>

namespace app {

PictureButton::PictureButton(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Tracking delivers moves without a button held, so hovering can switch between hot and
    // normal.
    setMouseTracking(true);
}

void PictureButton::setPicture(Picture which, const QPixmap& picture)
{
    // The index follows the enum order, 0..3.
    pictures_[size_t(which)] = picture;
    // sizeHint depends on the normal picture, so the layout is told it may change.
    updateGeometry();
    update();
}

void PictureButton::setPicture(Picture which, const QImage& picture)
{
    setPicture(which, picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
}

QPixmap PictureButton::shownPicture() const
{
    Picture which = Picture::Normal;
    if (!isEnabled())
        which = Picture::Disabled;
    else if (state_ == State::Hot)
        which = Picture::Hot;
    else if (state_ == State::Pressed)
        which = Picture::Pressed;
    const QPixmap& own = pictures_[size_t(which)];
    // When the normal picture is null too, the result is null and paintEvent draws nothing.
    return own.isNull() ? pictures_[size_t(Picture::Normal)] : own;
}

QSize PictureButton::sizeHint() const
{
    const QPixmap& normal = pictures_[size_t(Picture::Normal)];
    // The device-independent size keeps a high-DPI pixmap at its logical size; 32 x 32 is used
    // when there is no normal picture.
    return normal.isNull() ? QSize(32, 32) : normal.deviceIndependentSize().toSize();
}

void PictureButton::setState(State state)
{
    if (state == state_)
        return;
    state_ = state;
    update();
}

void PictureButton::paintEvent(QPaintEvent*)
{
    // Unscaled from the top-left corner; the painter clips at the edges.
    const QPixmap shown = shownPicture();
    if (shown.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, shown);
}

void PictureButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Accepting the press makes Qt hold the mouse for this button until
    // the release, wherever the pointer goes.
    down_ = true;
    setState(State::Pressed);
    event->accept();
}

void PictureButton::mouseMoveEvent(QMouseEvent* event)
{
    const bool on = rect().contains(event->position().toPoint());
    // While held, dragging off shows Normal and coming back shows Pressed.
    if (down_)
        setState(on ? State::Pressed : State::Normal);
    else
        setState(on ? State::Hot : State::Normal);
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A release with no press of its own is passed on.
    if (event->button() != Qt::LeftButton || !down_) {
        event->ignore();
        return;
    }
    down_ = false;
    const bool on = rect().contains(event->position().toPoint());
    // The state is Normal even when the release is inside; the next move shows Hot again.
    setState(State::Normal);
    if (on)
        Q_EMIT clicked();
}

void PictureButton::enterEvent(QEnterEvent* event)
{
    if (!down_)
        setState(State::Hot);
    QWidget::enterEvent(event);
}

void PictureButton::leaveEvent(QEvent* event)
{
    if (!down_)
        setState(State::Normal);
    QWidget::leaveEvent(event);
}

void PictureButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        // A disabled button gets no release: forget the press.
        down_ = false;
        setState(State::Normal);
        update();
    }
    QWidget::changeEvent(event);
}

void PictureButton::hideEvent(QHideEvent* event)
{
    // A button hidden during a press never gets the release, so the press is forgotten.
    down_ = false;
    setState(State::Normal);
    QWidget::hideEvent(event);
}

} // namespace app

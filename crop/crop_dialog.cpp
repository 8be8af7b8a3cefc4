/*
 * Keeps the avatar frame, the quarter turns and the mirror flag in CropDialog and paints them in
 * CropView, which reads the dialog's private state as a friend. Every change after construction
 * goes through setFrame, which stores the frame, moves the zoom slider without feeding back into
 * it and repaints the view; the frame geometry itself comes from the crop_frame functions.
 * CropView maps between view and picture pixels through pictureRect and turns drags and the wheel
 * into setFrame and zoomAbout calls. Finishing runs apply and disables the controls until
 * applied() or reject() ends the wait; without apply the dialog accepts at once.
 */
#include "crop/crop_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace crop {

namespace {

constexpr double kStep = 1.1;        // one zoom step: a tenth larger or smaller
constexpr double kHandleReach = 8.0; // view pixels around an edge that grab it
// Smallest side of the view in pixels, and also the room assumed when no screen is known.
constexpr int kLeastView = 480;

} // namespace

CropDialog::CropDialog(Setup setup, QWidget* parent)
    : QDialog(parent)
    , setup_(std::move(setup))
{
    setWindowTitle(QStringLiteral("选取区域"));
    setModal(true);
    if (setup_.region) {
        // Normalised into 0..3 even for a negative count: -1 gives ((-1 % 4) + 4) % 4 = 3. It must
        // be set before turned() is used on the next line, since the frame lies in the turned
        // picture.
        quarterTurns_ = ((setup_.region->quarterTurns % 4) + 4) % 4;
        mirrored_ = setup_.region->mirrored;
        // The stored rect may no longer fit this aspect or picture; fitFrame keeps its centre and
        // area as far as the rules allow.
        frame_ = fitFrame(QRectF(setup_.region->rect), turned(), setup_.aspect);
    } else {
        // No earlier choice: the largest centred frame.
        frame_ = largestFrame(turned(), setup_.aspect);
    }

    view_ = new CropView(this);
    // As large as the screen allows, at least kLeastView a side when it fits.
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    // 80% of the available screen less 40 by 120 pixels; a 1920x1080 screen gives 1536x864, then
    // 1496x744.
    const QSize room = screen ? screen->availableGeometry().size() * 0.8 - QSize(40, 120) : QSize(kLeastView, kLeastView);
    // The turned picture scaled to fit that room, keeping its shape, but never past 4096 on a
    // side.
    const QSize fitted = turned().scaled(room.boundedTo(QSize(4096, 4096)), Qt::KeepAspectRatio);
    view_->setMinimumSize(QSize(kLeastView, kLeastView).boundedTo(room));
    // The fitted size, grown to the minimum where the picture is too narrow or too short.
    view_->resize(fitted.expandedTo(view_->minimumSize()));

    auto* left = new QPushButton(QStringLiteral("向左转"), this);
    auto* right = new QPushButton(QStringLiteral("向右转"), this);
    auto* flip = new QPushButton(QStringLiteral("左右镜像"), this);
    zoom_ = new QSlider(Qt::Horizontal, this);
    zoom_->setRange(0, 100);
    zoom_->setAccessibleName(QStringLiteral("缩放"));
    whole_ = new QPushButton(QStringLiteral("整张图片"), this);
    ok_ = new QPushButton(QStringLiteral("确定"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    ok_->setDefault(true);
    // Auto-default is off for every button so that taking the focus does not make a button the
    // default; 确定 is made the default again afterwards.
    for (QPushButton* b : {left, right, flip, whole_, ok_, cancel})
        b->setAutoDefault(false);
    ok_->setDefault(true);

    auto* tools = new QHBoxLayout;
    tools->addWidget(left);
    tools->addWidget(right);
    tools->addWidget(flip);
    tools->addSpacing(12);
    tools->addWidget(new QLabel(QStringLiteral("缩放"), this));
    tools->addWidget(zoom_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(whole_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_, 1);
    layout->addLayout(tools);
    layout->addLayout(buttons);

    connect(left, &QPushButton::clicked, this, [this] { turn(false); });
    connect(right, &QPushButton::clicked, this, [this] { turn(true); });
    connect(flip, &QPushButton::clicked, this, [this] { mirror(); });
    connect(zoom_, &QSlider::valueChanged, this, [this](int position) {
        // setFrame moves the slider and raises this signal; without the flag the frame would be
        // zoomed again to the width the rounded slider position stands for.
        if (syncingSlider_)
            return;
        // The factor that takes the current width to the position's width, about the frame's
        // centre.
        zoomAbout(widthAtZoom(position, turned(), setup_.aspect) / frame_.width(), frame_.center());
    });
    connect(whole_, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
    connect(ok_, &QPushButton::clicked, this, [this] { finish(region()); });
    connect(cancel, &QPushButton::clicked, this, &CropDialog::reject);
    // Brings the slider into step with the starting frame; zoom_ and view_ must exist by now.
    setFrame(frame_);
    // Buttons would take the arrows to move the focus; here the arrows and
    // + and - move and zoom the frame wherever the focus is, but for the
    // slider, which takes the arrows while it has the focus.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->installEventFilter(this);
    // The view does not handle keys, so Qt passes them on to the dialog's keyPressEvent.
    view_->setFocus();
}

bool CropDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down
            || key == Qt::Key_Plus || key == Qt::Key_Equal || key == Qt::Key_Minus) {
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

CropDialog::~CropDialog() = default;

// Mirroring does not change the size, only the quarter turns swap width and height.
QSize CropDialog::turned() const { return picture::turnedSize(setup_.pictureSize, quarterTurns_); }

picture::Region CropDialog::region() const
{
    // The frame rounded to whole pixels and kept within the turned picture.
    return {quarterTurns_, mirrored_, roundedFrame(frame_, turned())};
}

QRectF CropDialog::frame() const { return frame_; }

void CropDialog::setFrame(const QRectF& frame)
{
    frame_ = frame;
    // Raised only around setValue so the slider's valueChanged handler ignores the change.
    syncingSlider_ = true;
    zoom_->setValue(zoomPosition(frame_.width(), turned(), setup_.aspect));
    syncingSlider_ = false;
    view_->update();
}

void CropDialog::zoomAbout(double factor, QPointF about)
{
    setFrame(zoomFrame(frame_, factor, about, turned(), setup_.aspect));
}

void CropDialog::turn(bool clockwise)
{
    // What shows turns as asked; under the mirror that is the other way
    // for the picture (the turn comes before the mirror).
    const QSize before = turned();
    // Adds 1 or 3, that is -1 modulo 4: with the mirror on, a clockwise press adds 3. `before` is
    // taken first because turnFrame needs the size the frame lay in.
    quarterTurns_ = (quarterTurns_ + (clockwise != mirrored_ ? 1 : 3)) % 4;
    setFrame(turnFrame(frame_, before, clockwise, setup_.aspect));
}

void CropDialog::mirror()
{
    mirrored_ = !mirrored_;
    // The turned size does not change with the mirror, so the order of these two lines does not
    // matter.
    setFrame(mirrorFrame(frame_, turned()));
}

void CropDialog::finish(const std::optional<picture::Region>& region)
{
    // A second click while the caller works is ignored.
    if (waiting_)
        return;
    if (!apply) {
        accept();
        return;
    }
    // Set before apply runs, so an answer given at once inside apply finds the dialog waiting.
    waiting_ = true;
    setCursor(Qt::BusyCursor);
    // Every child is disabled; Esc still arrives through keyPressEvent, which lets it pass to
    // QDialog.
    for (QWidget* w : findChildren<QWidget*>())
        w->setEnabled(false);
    apply(region); // may answer at once
}

void CropDialog::applied(const QString& error)
{
    // An answer after Esc has abandoned the wait, or a repeated answer, is dropped.
    if (!waiting_)
        return;
    waiting_ = false;
    unsetCursor();
    if (error.isEmpty()) {
        accept();
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"), QStringLiteral("无法显示选取的区域：") + error,
                    QMessageBox::Ok, this);
    box.exec();
    // The base reject: the caller has already answered, so there is nothing to abandon.
    QDialog::reject();
}

void CropDialog::reject()
{
    // Only while waiting is the caller told, so a plain cancel never calls abandon.
    if (waiting_) {
        waiting_ = false;
        unsetCursor();
        if (abandon)
            abandon();
    }
    QDialog::reject();
}

void CropDialog::keyPressEvent(QKeyEvent* event)
{
    // Esc falls through to the default case and so to QDialog, which rejects.
    if (waiting_ && event->key() != Qt::Key_Escape)
        return; // nothing happens while the region is decoded
    // Shift moves by 10 picture pixels instead of 1.
    const double step = event->modifiers() & Qt::ShiftModifier ? 10.0 : 1.0;
    const QSize picture = turned();
    switch (event->key()) {
    case Qt::Key_Left:
        setFrame(moveFrame(frame_, {-step, 0}, picture));
        return;
    case Qt::Key_Right:
        setFrame(moveFrame(frame_, {step, 0}, picture));
        return;
    case Qt::Key_Up:
        setFrame(moveFrame(frame_, {0, -step}, picture));
        return;
    case Qt::Key_Down:
        setFrame(moveFrame(frame_, {0, step}, picture));
        return;
    case Qt::Key_Plus:
    case Qt::Key_Equal: // + without Shift on most keyboards
        zoomAbout(1.0 / kStep, frame_.center()); // closer: a smaller frame
        return;
    case Qt::Key_Minus:
        // Farther: a frame a tenth larger.
        zoomAbout(kStep, frame_.center());
        return;
    default:
        // Esc, Enter and every other key get QDialog's handling.
        QDialog::keyPressEvent(event);
    }
}

CropView::CropView(CropDialog* dialog)
    : QWidget(dialog)
    , dialog_(dialog)
{
    // Focus by click or Tab, move events even with no button down for the cursor shapes, and no
    // background fill since paintEvent covers every pixel.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRectF CropView::pictureRect() const
{
    const QSizeF picture = dialog_->turned();
    // A 1000x500 picture in a 600x600 view becomes 600x300, placed at (0, 150).
    const QSizeF fitted = picture.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

QPointF CropView::toView(QPointF p) const
{
    const QRectF r = pictureRect();
    // One scale for both axes, since the picture is scaled keeping its shape; toPicture uses the
    // inverse.
    const double k = r.width() / dialog_->turned().width();
    return r.topLeft() + p * k;
}

QPointF CropView::toPicture(QPointF p) const
{
    const QRectF r = pictureRect();
    const double k = dialog_->turned().width() / r.width();
    return (p - r.topLeft()) * k;
}

Handle CropView::handleAt(QPointF v) const
{
    const QRectF f(toView(dialog_->frame_.topLeft()), toView(dialog_->frame_.bottomRight()));
    const bool nearLeft = std::abs(v.x() - f.left()) <= kHandleReach, nearRight = std::abs(v.x() - f.right()) <= kHandleReach;
    const bool nearTop = std::abs(v.y() - f.top()) <= kHandleReach, nearBottom = std::abs(v.y() - f.bottom()) <= kHandleReach;
    const bool withinX = v.x() > f.left() - kHandleReach && v.x() < f.right() + kHandleReach;
    const bool withinY = v.y() > f.top() - kHandleReach && v.y() < f.bottom() + kHandleReach;
    // Corners are tested first, so a point near two edges takes the corner; an edge needs the
    // point within reach of the frame's extent along it.
    if (nearLeft && nearTop)
        return Handle::TopLeft;
    if (nearRight && nearTop)
        return Handle::TopRight;
    if (nearLeft && nearBottom)
        return Handle::BottomLeft;
    if (nearRight && nearBottom)
        return Handle::BottomRight;
    if (nearLeft && withinY)
        return Handle::Left;
    if (nearRight && withinY)
        return Handle::Right;
    if (nearTop && withinX)
        return Handle::Top;
    if (nearBottom && withinX)
        return Handle::Bottom;
    // Inside the frame but near no edge drags the whole frame.
    return f.contains(v) ? Handle::Move : Handle::None;
}

const QImage& CropView::shownPicture()
{
    const QSize target = pictureRect().size().toSize();
    // Rebuilt only when the turns, the mirror or the target size change; resizeEvent clears shown_
    // so its size differs from any non-empty target.
    if (shownTurns_ != dialog_->quarterTurns_ || shownMirrored_ != dialog_->mirrored_ || shown_.size() != target) {
        // Turned and scaled once per change, so a repaint while the frame
        // moves only draws.
        const QImage turnedPicture = picture::turnAndMirror(
            dialog_->setup_.picture, {dialog_->quarterTurns_, dialog_->mirrored_, QRect()});
        shown_ = turnedPicture.isNull() || target.isEmpty()
                   ? QImage()
                   : turnedPicture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        shownTurns_ = dialog_->quarterTurns_;
        shownMirrored_ = dialog_->mirrored_;
    }
    return shown_;
}

void CropView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    const QRectF pictureArea = pictureRect();
    p.drawImage(pictureArea.topLeft(), shownPicture());
    const QRectF f(toView(dialog_->frame_.topLeft()), toView(dialog_->frame_.bottomRight()));
    // Outside the frame the picture is dimmed.
    QPainterPath outside;
    outside.addRect(pictureArea);
    outside.addRect(f);
    // With odd-even filling the area inside both rects stays clear, so only the picture outside
    // the frame is darkened.
    outside.setFillRule(Qt::OddEvenFill);
    p.fillPath(outside, QColor(0, 0, 0, 140));
    p.setRenderHint(QPainter::Antialiasing);
    if (dialog_->setup_.roundPreview) {
        p.setPen(QPen(QColor(255, 255, 255, 200), 1, Qt::DashLine));
        p.drawEllipse(f);
    }
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(f);
    // Handles at the corners and the edges' middles.
    p.setBrush(Qt::white);
    // Half the side of each handle square: 7-pixel squares at the four corners and four edge
    // middles.
    const double r = 3.5;
    for (QPointF c : {f.topLeft(), f.topRight(), f.bottomLeft(), f.bottomRight(), QPointF(f.center().x(), f.top()),
                      QPointF(f.center().x(), f.bottom()), QPointF(f.left(), f.center().y()), QPointF(f.right(), f.center().y())})
        p.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
}

void CropView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || dialog_->waiting())
        return;
    // The grab point and the frame at the grab are kept so every move is computed from them, not
    // step by step; a frame stopped at an edge follows the pointer back without drift.
    dragging_ = handleAt(event->position());
    grabbed_ = toPicture(event->position());
    frameAtGrab_ = dialog_->frame_;
}

void CropView::mouseMoveEvent(QMouseEvent* event)
{
    // No drag going on: only the pointer shape tells which handle lies under it.
    if (dragging_ == Handle::None) {
        switch (handleAt(event->position())) {
        case Handle::TopLeft: case Handle::BottomRight: setCursor(Qt::SizeFDiagCursor); break;
        case Handle::TopRight: case Handle::BottomLeft: setCursor(Qt::SizeBDiagCursor); break;
        case Handle::Left: case Handle::Right: setCursor(Qt::SizeHorCursor); break;
        case Handle::Top: case Handle::Bottom: setCursor(Qt::SizeVerCursor); break;
        case Handle::Move: setCursor(Qt::SizeAllCursor); break;
        case Handle::None: unsetCursor(); break;
        }
        return;
    }
    const QPointF at = toPicture(event->position());
    const QSize picture = dialog_->turned();
    if (dragging_ == Handle::Move)
        dialog_->setFrame(moveFrame(frameAtGrab_, at - grabbed_, picture));
    else
        dialog_->setFrame(resizeFrame(frameAtGrab_, dragging_, at, picture, dialog_->setup_.aspect));
}

// Any button's release ends the drag.
void CropView::mouseReleaseEvent(QMouseEvent*) { dragging_ = Handle::None; }

void CropView::wheelEvent(QWheelEvent* event)
{
    // Horizontal-only scrolling gives a zero vertical delta and is ignored.
    if (dialog_->waiting() || event->angleDelta().y() == 0)
        return;
    // Away from the user (up) zooms in: the frame gets smaller.
    dialog_->zoomAbout(std::pow(kStep, -event->angleDelta().y() / 120.0), toPicture(event->position()));
    event->accept();
}

// Makes shownPicture rescale on the next paint.
void CropView::resizeEvent(QResizeEvent*) { shown_ = QImage(); }

} // namespace crop

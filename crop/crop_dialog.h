#pragma once
// "选取区域…": a modal dialog that shows the whole picture with a frame over
// it and hands back the square chosen as the avatar (a region of the
// picture, turned and mirrored), or the whole picture again. It knows no
// picture box: the caller applies what it hands back and tells it when
// that is done, while the dialog waits with a busy pointer.

#include "crop/crop_frame.h"
#include "picture/box/picture_source.h"

#include <QDialog>
#include <QImage>
#include <functional>
#include <optional>

class QPushButton;
class QSlider;

namespace crop {

class CropView;

class CropDialog : public QDialog {
    Q_OBJECT
public:
    struct Setup {
        QImage picture;       // the whole picture, upright, at any scale
        QSize pictureSize;    // its own size, in whose pixels the frame lies
        double aspect = 1.0;  // the frame's, from the sizes the save would write
        std::optional<picture::Region> region; // the frame chosen before
        bool roundPreview = false; // also draw the ellipse inscribed in the frame
    };
    explicit CropDialog(Setup setup, QWidget* parent = nullptr);
    ~CropDialog() override;

    // Called on 确定 with the region and on 整张图片 with none; the dialog
    // then waits (busy pointer, every control but Esc at rest) until
    // applied() says how it went. Without it the dialog closes at once.
    std::function<void(const std::optional<picture::Region>& region)> apply;
    // Called when Esc or 取消 leaves the dialog while it waits.
    std::function<void()> abandon;
    // The caller's answer to apply: an empty text closes the dialog as
    // accepted; a reason is told in a message box and the dialog closes
    // without a change.
    void applied(const QString& error);

    // The region the frame stands for now.
    picture::Region region() const;
    QRectF frame() const;
    bool waiting() const { return waiting_; }
    QSlider* zoomSlider() const { return zoom_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* wholeButton() const { return whole_; }
    CropView* view() const { return view_; }

    // What the controls do, also for the view's mouse and wheel.
    void setFrame(const QRectF& frame);
    void zoomAbout(double factor, QPointF about);
    void turn(bool clockwise);
    void mirror();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void finish(const std::optional<picture::Region>& region);
    QSize turned() const;

    Setup setup_;
    int quarterTurns_ = 0;
    bool mirrored_ = false;
    QRectF frame_; // in the turned and mirrored picture's pixels
    bool waiting_ = false;
    bool syncingSlider_ = false;
    CropView* view_ = nullptr;
    QSlider* zoom_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* whole_ = nullptr;
    friend class CropView;
};

// The picture with the frame, the dimmed outside and the handles; drags
// move and resize the frame, the wheel zooms about the pointer.
class CropView : public QWidget {
    Q_OBJECT
public:
    explicit CropView(CropDialog* dialog);

    // Picture pixels to the view and back.
    QPointF toView(QPointF p) const;
    QPointF toPicture(QPointF p) const;
    QRectF pictureRect() const; // where the picture lies in the view
    Handle handleAt(QPointF viewPoint) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const QImage& shownPicture();

    CropDialog* dialog_;
    Handle dragging_ = Handle::None;
    QPointF grabbed_;     // picture point under the pointer when the drag began
    QRectF frameAtGrab_;
    QImage shown_;        // the picture turned, mirrored and scaled to the view
    int shownTurns_ = -1;
    bool shownMirrored_ = false;
};

} // namespace crop

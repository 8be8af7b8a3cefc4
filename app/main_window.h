#pragma once
// The main window: every control of the program lives here, placed by the
// fixed layout. It owns the controls for the whole run and binds each
// control event to its handler.

#include "app/picture_menu.h"
#include "app/status_bar.h"
#include "filters/filter_canvas.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;

namespace overlay { class OverlayWidget; class OverlayCommands; }
namespace picture { class PictureBox; class FileDialogControl; class SaveJob; struct OpenTargets; struct SaveTargets; }

namespace app {

class ColorPicker;
class PictureButton;

// Every control of the main window, by its layout name.
struct Controls {
    StatusBar* 状态条1 = nullptr; // two-part status bar docked at the bottom; part 0 shows messages
    QProgressBar* 进度条1 = nullptr; // filter progress, 0..100; moved into the status bar at start-up
    picture::PictureBox* 图片框1 = nullptr; // the picture being made, 185 x 185 with a one-pixel border
    overlay::OverlayWidget* 标签1 = nullptr; // the text overlay lying on the picture
    QGroupBox* 分组框1 = nullptr; // "字体设置：": font flags, shadows, angle, size and the filters
    QGroupBox* 分组框2 = nullptr; // "文字移动": the arrow cross and what the arrows do
    QGroupBox* 分组框3 = nullptr; // "基础设置：": open, caption, colours, gradient and save
    ColorPicker* 颜色选择器1 = nullptr; // overlay background colour
    ColorPicker* 颜色选择器2 = nullptr; // overlay text colour
    ColorPicker* 颜色选择器3 = nullptr; // first gradient colour
    ColorPicker* 颜色选择器4 = nullptr; // second gradient colour
    ColorPicker* 颜色选择器5 = nullptr; // third gradient colour
    QComboBox* 组合框1 = nullptr; // gradient mode: none, top to bottom, left to right, two diagonals
    QLineEdit* 编辑框1 = nullptr; // path of the opened picture
    QLineEdit* 编辑框2 = nullptr; // caption put on the picture by 按钮2
    QLineEdit* 编辑框3 = nullptr; // width of the saved picture
    QLineEdit* 编辑框4 = nullptr; // height of the saved picture
    QPushButton* 按钮1 = nullptr; // "打开图片": open a picture
    QPushButton* 按钮2 = nullptr; // "加入文字": put the caption of 编辑框2 on the overlay
    QPushButton* 按钮3 = nullptr; // "保存图片": save what the picture box shows
    QPushButton* 按钮4 = nullptr; // "滤镜模糊": blur filter
    QPushButton* 按钮5 = nullptr; // "滤镜变暗": darken filter
    QPushButton* 按钮6 = nullptr; // "滤镜变黄": yellow filter
    QPushButton* 按钮7 = nullptr; // "滤镜黑白": black and white filter
    QPushButton* 按钮8 = nullptr; // "取消所有滤镜": take every filter away
    QCheckBox* 选择框1 = nullptr; // bold
    QCheckBox* 选择框2 = nullptr; // italic
    QCheckBox* 选择框3 = nullptr; // underline
    QCheckBox* 选择框4 = nullptr; // strike-out
    QCheckBox* 选择框5 = nullptr; // shadow effect 1
    QCheckBox* 选择框6 = nullptr; // shadow effect 2
    QSlider* 滑块条1 = nullptr; // text angle, 0 to 5 degrees
    QSlider* 滑块条2 = nullptr; // text size, 0 to 50 points
    QRadioButton* 单选框1 = nullptr; // "调整框大小": the arrows resize the overlay
    QRadioButton* 单选框2 = nullptr; // "调整框位置": the arrows move the overlay
    PictureButton* 图形按钮1 = nullptr; // up arrow
    PictureButton* 图形按钮2 = nullptr; // down arrow
    PictureButton* 图形按钮3 = nullptr; // right arrow
    PictureButton* 图形按钮4 = nullptr; // left arrow
    picture::FileDialogControl* 通用对话框1 = nullptr; // the open-file dialog, never shown itself
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 633;
    static constexpr int kClientHeight = 434;
    static constexpr int kOuterWidth = 639;
    static constexpr int kOuterHeight = 462;

    MainWindow();
    ~MainWindow() override;

    const Controls& controls() const { return c_; }

    // The commands beside the layout's controls: the picture box's context
    // menu and the usual keys (app/picture_menu.h).
    using MenuCommands = PictureMenu::Commands;
    const MenuCommands& menuCommands() const { return pictureMenu_->commands(); }
    picture::SaveJob& saveJob() { return *saveJob_; }
    render::CopyJob& copyJob() { return pictureMenu_->copyJob(); }
    QMenu* pictureMenu() const { return pictureMenu_->menu(); }

    // A picture named when the program was started opens as if dropped on
    // the window; a missing file or a folder changes nothing.
    void openStartFile(const QString& path) { pictureMenu_->openStartFile(path); }

    // The about box's text: version, licence, where the notices are.
    static QString aboutText() { return PictureMenu::aboutText(); }
    // The controls that Tab walks through, in order.
    const QList<QWidget*>& focusOrder() const { return focusOrder_; }
    filters::FilterRunner& filterRunner() { return *filterRunner_; }
    overlay::OverlayCommands& overlayCommands() { return *commands_; }

    // Start-up handlers: the created and size-changed events of the window.
    void prepareMainWindow();
    void placeProgressBar();

    static QString windowTitleText();
    static QString initialStatusText();
    // The font of the window and its controls.
    static QFont layoutFont();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls();
    // Accessible names: a control's caption, or the text of the label beside it.
    void nameForAccessibility();
    // Only the controls of the focus list take the focus by Tab, in its order.
    void setFocusOrder();
    void bindEvents();
    void dockStatusBar();
    bool handleWindowKey(QKeyEvent* key);
    // Runs `action` now, or, while the picture box is still decoding, once
    // the picture is in place (a busy pointer shows meanwhile).
    void whenPictureReady(std::function<void()> action);
    void runWaitingActions();
    // whenPictureReady, for what needs the box as it stands: nothing
    // happens while a filter runs.
    void whenSnapshotPossible(std::function<void()> action);
    picture::OpenTargets openTargets();
    picture::SaveTargets saveTargets() const;
    // A drag or drop event over the window: true when it carries a picture
    // file, which a drop opens.
    bool handleDrag(QEvent* event);

    Controls c_;
    QList<QWidget*> focusOrder_;
    std::unique_ptr<filters::FilterRunner> filterRunner_;
    std::unique_ptr<overlay::OverlayCommands> commands_;
    std::unique_ptr<picture::SaveJob> saveJob_; // save as: encodes and writes off the GUI thread
    PictureMenu* pictureMenu_ = nullptr;
    bool closePending_ = false;
    std::vector<std::function<void()>> waiting_; // clicks that wait for the picture
};

} // namespace app

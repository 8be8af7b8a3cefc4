/*
 * Builds the main window's fixed layout in code, giving each control a layout name and a pixel
 * box, then wires control events to the filter runner, the overlay commands, the save job and the
 * picture menu. Clicks that need the picture go into a queue while the picture box is decoding,
 * with a busy pointer, and run when the box signals settled. An application-wide event filter
 * routes the picture box's context menu, dropped picture files and the window's keys, including a
 * Tab walk over a fixed focus list. After every size or state change the status bar is docked at
 * the bottom again and the progress bar placed inside it.
 */
#include "app/main_window.h"

#include "app/control_events.h"
#include "app/skin/skin_library.h"
#include "app/widgets/color_picker.h"
#include "assets/assets.h"
#include "app/widgets/picture_button.h"
#include "overlay/overlay_commands.h"
#include "overlay/overlay_widget.h"
#include "picture/box/open_picture.h"
#include "picture/box/paste_picture.h"
#include "picture/box/picture_box.h"
#include "picture/save/save_as.h"
#include "picture/save/save_job.h"
#include "picture/save/save_picture.h"
#include "runtime/files.h"
#include "runtime/controls.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>

#include <cmath>
#include <limits>

namespace app {

namespace {

// Both strings are used only in the window title built by windowTitleText.
const char* const kWebAddress = "http://www.tamselpelorin.cn";
const char* const kGroupNumber = "31415926";

// The layout name given here is what findChild looks up in nameForAccessibility. The box is
// relative to the parent, and the same pointer is returned so each helper can go on configuring
// it.
template <class T>
T* place(T* w, const char* name, int x, int y, int width, int height)
{
    w->setObjectName(QString::fromUtf8(name));
    w->setGeometry(x, y, width, height);
    return w;
}

// Plain labels stay on one line; text longer than the box is clipped, not wrapped.
QLabel* label(QWidget* parent, const char* name, int x, int y, int w, int h, const char* text)
{
    auto* l = place(new QLabel(QString::fromUtf8(text), parent), name, x, y, w, h);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setAutoFillBackground(true); // a label fills its whole box with its background
    l->setWordWrap(false);
    return l;
}

// A label whose text is engraved: white at its place, then black one pixel
// right and down.
class EngravedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // QLabel's own painting is replaced, so the background is filled here. The black pass comes
    // second and covers most of the white one, leaving white only along the upper-left edges of
    // the strokes.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        const QRect r = contentsRect();
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        p.setPen(Qt::white);
        p.drawText(r, flags, text());
        p.setPen(Qt::black);
        p.drawText(r.translated(1, 1), flags, text());
    }
};

// Nothing lies to its right: as wide as its text and the engraving's extra
// pixel need, from the same left edge, never narrower than laid out.
QLabel* engravedLabel(QWidget* parent, const char* name, int x, int y, int w, int h, const char* text)
{
    auto* l = place(new EngravedLabel(QString::fromUtf8(text), parent), name, x, y, w, h);
    // Text width rounded up, plus one pixel for the shifted black copy, plus the frame margins
    // (widget width less contents width). For example, 140.3 pixels of text in a 144-wide label
    // with no margins needs 142, so the label stays 144 wide.
    const int needed = int(std::ceil(QFontMetricsF(l->font()).horizontalAdvance(l->text()))) + 1 + l->width()
                     - l->contentsRect().width();
    l->resize(std::max(l->width(), needed), l->height());
    return l;
}

QPushButton* button(QWidget* parent, const char* name, int x, int y, int w, int h, const char* text)
{
    // Neither default nor auto-default, so Return never clicks a button and none draws a default
    // frame.
    auto* b = place(new QPushButton(QString::fromUtf8(text), parent), name, x, y, w, h);
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

QCheckBox* checkBox(QWidget* parent, const char* name, int x, int y, int w, int h, const char* text, bool checked)
{
    auto* b = place(new QCheckBox(QString::fromUtf8(text), parent), name, x, y, w, h);
    b->setChecked(checked);
    return b;
}

QRadioButton* radio(QWidget* parent, const char* name, int x, int y, int w, int h, const char* text, bool checked)
{
    auto* b = place(new QRadioButton(QString::fromUtf8(text), parent), name, x, y, w, h);
    b->setChecked(checked);
    return b;
}

enum class EditBorder { Sunken, Flat };

QLineEdit* editBox(QWidget* parent, const char* name, int x, int y, int w, int h, const char* text, EditBorder border)
{
    auto* e = place(new QLineEdit(QString::fromUtf8(text), parent), name, x, y, w, h);
    // No length limit: QLineEdit would cut anything beyond 32767 characters.
    e->setMaxLength(std::numeric_limits<int>::max());
    if (border == EditBorder::Flat)
        // No padding: the narrow size boxes show their three digits whole
        // within the line edit's own text margin.
        e->setStyleSheet(QStringLiteral(
            "QLineEdit { border: 1px solid black; border-radius: 0px; padding: 0px; background: white; color: black; }"));
    // The sunken boxes take the same white base and black text through the palette, since they
    // have no style sheet.
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    e->setPalette(pal);
    // A box lower than one text line plus both edges grows to that height,
    // its top staying where it is.
    const int edge = 2;
    // One line's height is measured with a single CJK character in this font. For example, a
    // 16-pixel glyph needs 20, so a box laid out 14 high is resized to w by 20.
    const int needed = e->fontMetrics().boundingRect(QStringLiteral("吴")).height() + 2 * edge;
    if (h < needed)
        e->resize(w, needed);
    return e;
}

QSlider* slider(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    // Every slider runs from 0 to 50 and starts in the middle at 25. Arrow keys move it by 1 and
    // Page Up or Page Down by 2. With tracking on, each step of a drag changes the value at once,
    // not only on release.
    auto* s = place(new QSlider(Qt::Horizontal, parent), name, x, y, w, h);
    s->setRange(0, 50);
    s->setSingleStep(1);
    s->setPageStep(2);
    s->setValue(25);
    s->setTickPosition(QSlider::NoTicks);
    s->setTracking(true);
    return s;
}

ColorPicker* picker(QWidget* parent, const char* name, int x, int y, int w, int h, int r, int g, int b)
{
    auto* p = place(new ColorPicker(parent), name, x, y, w, h);
    p->setColor(rt::composeRgb(r, g, b));
    return p;
}

PictureButton* arrowButton(QWidget* parent, const char* name, int x, int y, assets::Arrow direction)
{
    // Arrow buttons have a fixed 32 by 43 box and carry a normal and a hot picture of the same
    // arrow from the assets.
    auto* b = place(new PictureButton(parent), name, x, y, 32, 43);
    b->setPicture(PictureButton::Picture::Normal, QImage(assets::arrowPicture(direction, false)));
    b->setPicture(PictureButton::Picture::Hot, QImage(assets::arrowPicture(direction, true)));
    return b;
}

QGroupBox* groupBox(QWidget* parent, const char* name, int x, int y, int w, int h, const char* title)
{
    return place(new QGroupBox(QString::fromUtf8(title), parent), name, x, y, w, h);
}

// Within one container a control listed earlier lies above every control
// listed later.
void stackInListedOrder(std::initializer_list<QWidget*> topFirst)
{
    // Raising from the last entry to the first leaves the first raised last, so it ends on top.
    // For example, {a, b, c} raises c, then b, then a, giving a over b over c. All listed widgets
    // end above any unlisted siblings.
    std::vector<QWidget*> v(topFirst);
    for (auto it = v.rbegin(); it != v.rend(); ++it)
        (*it)->raise();
}

} // namespace

QString MainWindow::windowTitleText()
{
    return QStringLiteral("TamselPelorinV1.0测试版 ") + QLatin1String(kWebAddress) + QStringLiteral("  交流群：")
         + QLatin1String(kGroupNumber);
}

QFont MainWindow::layoutFont()
{
    // The fixed layout was drawn for the default typeface at 9 points (12
    // pixels at 96 dots per inch, scaled with the screen). The controls take
    // it from the window whatever size the desktop prefers; dialogs and
    // message boxes are windows of their own and keep the desktop's font.
    QFont f = QApplication::font();
    f.setPointSize(9);
    return f;
}

QString MainWindow::initialStatusText()
{
    return QStringLiteral("TamselPelorinV1.0测试版  如果有更好的建议请投递给我!");
}

MainWindow::MainWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(windowTitleText());
    setWindowIcon(QIcon(assets::kIcon));
    // The client area is fixed; kOuterWidth and kOuterHeight add the frame and title bar, which
    // are not known before the window is shown, for the centring below.
    setFixedSize(kClientWidth, kClientHeight);
    setAutoFillBackground(true);
    setAcceptDrops(true); // picture files dropped on the window open
    setFont(layoutFont());

    // bindEvents hands the built controls to the filter runner, the commands and the menu, so the
    // controls must exist first.
    buildControls();
    bindEvents();

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        // Centres the outer frame on the primary screen. For example, a 1920 by 1080 screen at the
        // origin gives (640, 309), since 1281 / 2 rounds down. With no primary screen the position
        // is left as it is.
        move(s.x() + (s.width() - kOuterWidth) / 2, s.y() + (s.height() - kOuterHeight) / 2);
    }

    // Start-up events, in order, before the window is first shown:
    // created, position changed (no handler), size changed.
    prepareMainWindow();
    // dockStatusBar comes before placeProgressBar, which reads the docked status bar's size.
    dockStatusBar();
    placeProgressBar();
}

MainWindow::~MainWindow()
{
    // A queue still waiting holds the busy pointer pushed in whenPictureReady, and
    // runWaitingActions will not run any more, so it is popped here.
    if (!waiting_.empty())
        QApplication::restoreOverrideCursor();
    // The picture box stops an animation player before the controls go.
    delete c_.图片框1;
    // Set to null so the application-wide event filter, which tests this pointer, no longer
    // touches the deleted box.
    c_.图片框1 = nullptr;
}

void MainWindow::buildControls()
{
    QWidget* w = this;
    c_.进度条1 = place(new QProgressBar(w), "进度条1", 632, 432, 128, 16);
    c_.进度条1->setRange(0, 100);
    c_.进度条1->setValue(0);
    c_.进度条1->setTextVisible(false);
    c_.状态条1 = place(new StatusBar(w), "状态条1", 8, 8, 374, 20);
    c_.状态条1->setPartText(0, initialStatusText());
    c_.颜色选择器4 = picker(w, "颜色选择器4", 495, 172, 33, 22, 88, 48, 224);
    c_.分组框3 = groupBox(w, "分组框3", 208, 18, 412, 190, "基础设置：");
    c_.分组框2 = groupBox(w, "分组框2", 16, 218, 186, 182, "文字移动");
    c_.分组框1 = groupBox(w, "分组框1", 208, 219, 414, 179, "字体设置：");
    c_.图片框1 = place(new picture::PictureBox(w), "图片框1", 16, 24, 185, 185);
    {
        // A start photo that can't be opened leaves the box empty, with no message.
        QFile start(assets::kStartPhoto);
        if (start.open(QIODevice::ReadOnly))
            rt::setPicture(c_.图片框1, start.readAll());
    }
    // Never shown; its place is the one it has in the layout.
    c_.通用对话框1 = place(new picture::FileDialogControl(w), "通用对话框1", 648, 232, 64, 32);
    // Top-level stacking: the progress bar is listed first and so lies above everything, while the
    // picture box lies under the group boxes.
    stackInListedOrder({c_.进度条1, c_.状态条1, c_.颜色选择器4, c_.分组框3, c_.分组框2, c_.分组框1, c_.图片框1,
                        c_.通用对话框1});

    // The overlay lies in the picture box's client area, inside the border.
    c_.图片框1->client()->setObjectName(QStringLiteral("图片框1.client"));
    // The box is given in client-area coordinates, so y 140 counts from inside the picture box's
    // border.
    c_.标签1 = place(new overlay::OverlayWidget(c_.图片框1->client()), "标签1", 0, 140, 183, 32);

    QWidget* g3 = c_.分组框3;
    c_.颜色选择器5 = picker(g3, "颜色选择器5", 371, 153, 33, 22, 88, 48, 224);
    auto* l15 = label(g3, "标签15", 322, 157, 48, 16, "渐变色Ⅲ");
    auto* l14 = label(g3, "标签14", 240, 157, 45, 16, "渐变色Ⅱ");
    c_.颜色选择器3 = picker(g3, "颜色选择器3", 205, 154, 33, 22, 0, 0, 255);
    auto* l13 = label(g3, "标签13", 156, 158, 48, 16, "渐变色Ⅰ");
    auto* l12 = label(g3, "标签12", 9, 157, 55, 16, "渐变颜色：");
    c_.组合框1 = place(new QComboBox(g3), "组合框1", 66, 154, 88, 20);
    for (const char* item : {"无渐变颜色", "上到下", "左到右", "左上到右下", "右上到左下"})
        c_.组合框1->addItem(QString::fromUtf8(item));
    // Starts on the first entry, no gradient; five visible rows show the whole list without
    // scrolling.
    c_.组合框1->setCurrentIndex(0);
    c_.组合框1->setMaxVisibleItems(5);
    c_.组合框1->setEditable(false);
    auto* l11 = engravedLabel(g3, "标签11", 208, 125, 144, 24, "如果不填默认大小185*185");
    c_.编辑框4 = editBox(g3, "编辑框4", 166, 130, 31, 14, "185", EditBorder::Flat);
    auto* l10 = label(g3, "标签10", 136, 129, 65, 16, "高度:");
    c_.编辑框3 = editBox(g3, "编辑框3", 98, 130, 31, 14, "185", EditBorder::Flat);
    auto* l9 = label(g3, "标签9", 67, 129, 65, 16, "宽度:");
    auto* l8 = label(g3, "标签8", 8, 129, 55, 16, "保存尺寸：");
    c_.按钮3 = button(g3, "按钮3", 328, 94, 72, 22, "保存图片");
    c_.颜色选择器2 = picker(g3, "颜色选择器2", 210, 95, 80, 22, 0, 0, 0);
    auto* l7 = label(g3, "标签7", 152, 96, 55, 16, "文字颜色：");
    c_.颜色选择器1 = picker(g3, "颜色选择器1", 64, 94, 80, 22, 0, 128, 128);
    auto* l6 = label(g3, "标签6", 8, 97, 55, 16, "背景颜色：");
    c_.按钮2 = button(g3, "按钮2", 329, 59, 72, 22, "加入文字");
    auto* l5 = label(g3, "标签5", 8, 61, 55, 16, "加入文字：");
    c_.编辑框1 = editBox(g3, "编辑框1", 64, 23, 256, 22, "", EditBorder::Sunken);
    auto* l4 = label(g3, "标签4", 7, 25, 55, 16, "图片位置：");
    c_.编辑框2 = editBox(g3, "编辑框2", 64, 59, 256, 22, "Tamsel", EditBorder::Sunken);
    c_.按钮1 = button(g3, "按钮1", 328, 23, 72, 22, "打开图片");
    stackInListedOrder({c_.颜色选择器5, l15, l14, c_.颜色选择器3, l13, l12, c_.组合框1, l11, c_.编辑框4, l10,
                        c_.编辑框3, l9, l8, c_.按钮3, c_.颜色选择器2, l7, c_.颜色选择器1, l6, c_.按钮2, l5,
                        c_.编辑框1, l4, c_.编辑框2, c_.按钮1});

    QWidget* g2 = c_.分组框2;
    c_.单选框2 = radio(g2, "单选框2", 92, 159, 88, 16, "调整框位置", false);
    c_.单选框1 = radio(g2, "单选框1", 8, 158, 88, 16, "调整框大小", true);
    c_.图形按钮4 = arrowButton(g2, "图形按钮4", 31, 63, assets::Arrow::Left);
    c_.图形按钮3 = arrowButton(g2, "图形按钮3", 119, 63, assets::Arrow::Right);
    c_.图形按钮2 = arrowButton(g2, "图形按钮2", 74, 95, assets::Arrow::Down);
    c_.图形按钮1 = arrowButton(g2, "图形按钮1", 71, 23, assets::Arrow::Up);
    stackInListedOrder({c_.单选框2, c_.单选框1, c_.图形按钮4, c_.图形按钮3, c_.图形按钮2, c_.图形按钮1});

    QWidget* g1 = c_.分组框1;
    c_.按钮8 = button(g1, "按钮8", 280, 77, 120, 22, "取消所有滤镜");
    c_.按钮7 = button(g1, "按钮7", 344, 48, 58, 22, "滤镜黑白");
    c_.按钮6 = button(g1, "按钮6", 277, 48, 58, 22, "滤镜变黄");
    c_.按钮5 = button(g1, "按钮5", 344, 18, 58, 22, "滤镜变暗");
    c_.按钮4 = button(g1, "按钮4", 277, 18, 58, 22, "滤镜模糊");
    c_.选择框6 = checkBox(g1, "选择框6", 192, 48, 80, 24, "字体阴影Ⅱ", false);
    c_.选择框5 = checkBox(g1, "选择框5", 192, 16, 80, 24, "字体阴影Ⅰ", false);
    c_.滑块条2 = slider(g1, "滑块条2", 97, 135, 171, 16);
    auto* l3 = label(g1, "标签3", 16, 128, 78, 24, "字体大小调整：");
    auto* l2 = label(g1, "标签2", 16, 88, 78, 24, "字体角度调整：");
    c_.滑块条1 = slider(g1, "滑块条1", 98, 95, 169, 16);
    c_.选择框4 = checkBox(g1, "选择框4", 104, 48, 80, 24, "字体删除线", false);
    c_.选择框3 = checkBox(g1, "选择框3", 104, 16, 80, 24, "字体下划线", false);
    c_.选择框2 = checkBox(g1, "选择框2", 16, 48, 80, 24, "字体斜体", false);
    c_.选择框1 = checkBox(g1, "选择框1", 16, 16, 80, 24, "字体加粗", true);
    stackInListedOrder({c_.按钮8, c_.按钮7, c_.按钮6, c_.按钮5, c_.按钮4, c_.选择框6, c_.选择框5, c_.滑块条2, l3, l2,
                        c_.滑块条1, c_.选择框4, c_.选择框3, c_.选择框2, c_.选择框1});

    // Both steps come last: they look up and walk the controls of every group box built above.
    nameForAccessibility();
    setFocusOrder();

    // Keys of the window are handled before the focused control sees them.
    qApp->installEventFilter(this);
}

void MainWindow::nameForAccessibility()
{
    // Each name must be one given to a label in buildControls, because the findChild result is
    // used without a null check.
    const std::pair<QWidget*, const char*> besideLabel[] = {
        {c_.颜色选择器1, "标签6"}, {c_.颜色选择器2, "标签7"}, {c_.颜色选择器3, "标签13"}, {c_.颜色选择器4, "标签14"},
        {c_.颜色选择器5, "标签15"}, {c_.组合框1, "标签12"}, {c_.编辑框1, "标签4"}, {c_.编辑框2, "标签5"},
        {c_.编辑框3, "标签9"}, {c_.编辑框4, "标签10"}, {c_.滑块条1, "标签2"}, {c_.滑块条2, "标签3"}};
    for (auto [control, beside] : besideLabel)
        control->setAccessibleName(findChild<QLabel*>(QString::fromUtf8(beside))->text());
    const std::pair<QWidget*, const char*> named[] = {
        {c_.图片框1, "图片"}, {c_.标签1, "文字"}, {c_.图形按钮1, "上"}, {c_.图形按钮2, "下"},
        {c_.图形按钮3, "右"}, {c_.图形按钮4, "左"}, {c_.进度条1, "进度"}, {c_.状态条1, "状态"}};
    for (auto [control, name] : named)
        control->setAccessibleName(QString::fromUtf8(name));
    // Names set above are kept; every other button takes its caption.
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        if (b->accessibleName().isEmpty())
            b->setAccessibleName(b->text());
    for (QGroupBox* g : findChildren<QGroupBox*>())
        g->setAccessibleName(g->title());
    // Labels not named yet read out their own text, engraved ones included.
    for (QLabel* l : findChildren<QLabel*>())
        if (l->accessibleName().isEmpty())
            l->setAccessibleName(l->text());
}

void MainWindow::setFocusOrder()
{
    focusOrder_ = {c_.选择框1, c_.选择框2, c_.选择框3, c_.选择框4, c_.滑块条1, c_.滑块条2, c_.选择框5, c_.选择框6,
                   c_.单选框1, c_.单选框2, c_.按钮1, c_.编辑框2, c_.编辑框1, c_.按钮2, c_.颜色选择器1,
                   c_.颜色选择器2, c_.按钮3, c_.编辑框3, c_.编辑框4, c_.组合框1, c_.颜色选择器3, c_.颜色选择器4,
                   c_.颜色选择器5, c_.按钮4, c_.按钮5, c_.按钮6, c_.按钮7, c_.按钮8};
    // Controls outside the list that take focus keep only click focus, so Qt's Tab chain skips
    // them. Widgets in other windows parented here, such as dialogs, are left alone.
    for (QWidget* child : findChildren<QWidget*>())
        if (!focusOrder_.contains(child) && child->focusPolicy() != Qt::NoFocus && child->window() == this)
            child->setFocusPolicy(Qt::ClickFocus);
    // Edit boxes, combo boxes, sliders and buttons take focus by click as well as by Tab
    // (StrongFocus); other entries of the list take it only by Tab.
    for (QWidget* f : focusOrder_)
        f->setFocusPolicy(qobject_cast<QLineEdit*>(f) || qobject_cast<QComboBox*>(f) || qobject_cast<QSlider*>(f)
                                  || qobject_cast<QAbstractButton*>(f)
                              ? Qt::StrongFocus
                              : Qt::TabFocus);
    // Qt's own tab chain follows the same order; handleWindowKey walks focusOrder_ itself and
    // wraps around at both ends.
    for (int i = 0; i + 1 < focusOrder_.size(); ++i)
        setTabOrder(focusOrder_[i], focusOrder_[i + 1]);
}

void MainWindow::bindEvents()
{
    filterRunner_ = std::make_unique<filters::FilterRunner>(
        filters::FilterTargets{c_.图片框1->client(), c_.进度条1, c_.状态条1});
    // A close refused while a filter ran (closePending_) is tried again as soon as the filter
    // finishes.
    filterRunner_->setFinishedCallback([this] {
        if (closePending_)
            close();
    });
    // Filters and the save work on what the box shows: a click while the
    // picture is still decoding waits for it.
    using F = filters::FilterRunner;
    const std::pair<QPushButton*, void (F::*)()> filterButtons[] = {
        {c_.按钮4, &F::blurFilter}, {c_.按钮5, &F::darkenFilter}, {c_.按钮6, &F::yellowFilter},
        {c_.按钮7, &F::grayFilter}, {c_.按钮8, &F::cancelFilters}};
    for (auto [b, handler] : filterButtons)
        connect(b, &QPushButton::clicked, this, [this, handler = handler] {
            whenPictureReady([this, handler] { (filterRunner_.get()->*handler)(); });
        });
    // Each settled signal flushes the queue of clicks that waited for decoding.
    connect(c_.图片框1, &picture::PictureBox::settled, this, &MainWindow::runWaitingActions);
    // A new picture starts with no filter asked for.
    connect(c_.图片框1, &picture::PictureBox::pictureAssigned, this, [this] { filterRunner_->forgetApplied(); });
    saveJob_ = std::make_unique<picture::SaveJob>(c_.进度条1, c_.状态条1);

    // Opening does not wait: a new picture can be chosen while another is still decoding.
    connect(c_.按钮1, &QPushButton::clicked, this, [this] { picture::openPicture(openTargets()); });

    connect(c_.按钮3, &QPushButton::clicked, this, [this] {
        whenSnapshotPossible([this] { picture::savePicture(saveTargets()); });
    });

    commands_ = std::make_unique<overlay::OverlayCommands>(overlay::CommandControls{
        c_.标签1, c_.颜色选择器1, c_.颜色选择器2, c_.颜色选择器3, c_.颜色选择器4, c_.颜色选择器5, c_.选择框1,
        c_.选择框2, c_.选择框3, c_.选择框4, c_.选择框5, c_.选择框6, c_.滑块条1, c_.滑块条2, c_.组合框1, c_.编辑框2,
        c_.单选框1});
    overlay::OverlayCommands* cmd = commands_.get();
    using C = overlay::OverlayCommands;
    const std::pair<ColorPicker*, void (C::*)()> pickers[] = {
        {c_.颜色选择器1, &C::pickBackColor}, {c_.颜色选择器2, &C::pickTextColor},
        {c_.颜色选择器3, &C::pickGradientColor1}, {c_.颜色选择器4, &C::pickGradientColor2},
        {c_.颜色选择器5, &C::pickGradientColor3}};
    for (auto [p, handler] : pickers)
        connect(p, &ColorPicker::colorChosen, this, [cmd, handler = handler] { (cmd->*handler)(); });
    const std::pair<QCheckBox*, void (C::*)()> boxes[] = {
        {c_.选择框1, &C::toggleBold}, {c_.选择框2, &C::toggleItalic}, {c_.选择框3, &C::toggleUnderline},
        {c_.选择框4, &C::toggleStrikeout}, {c_.选择框5, &C::toggleShadow1}, {c_.选择框6, &C::toggleShadow2}};
    for (auto [b, handler] : boxes)
        connect(b, &QCheckBox::clicked, this, [cmd, handler = handler] { (cmd->*handler)(); });
    onPositionChanged(c_.滑块条1, this, [cmd] { cmd->changeAngle(); });
    onPositionChanged(c_.滑块条2, this, [cmd] { cmd->changeSize(); });
    onItemSelected(c_.组合框1, this, [cmd] { cmd->chooseGradient(); });
    connect(c_.按钮2, &QPushButton::clicked, this, [cmd] { cmd->addText(); });
    const std::pair<PictureButton*, void (C::*)()> arrows[] = {
        {c_.图形按钮1, &C::nudgeUp}, {c_.图形按钮2, &C::nudgeDown},
        {c_.图形按钮3, &C::nudgeRight}, {c_.图形按钮4, &C::nudgeLeft}};
    for (auto [b, handler] : arrows)
        connect(b, &PictureButton::clicked, this, [cmd, handler = handler] { (cmd->*handler)(); });

    // The menu gets the snapshot gate as a callback, so its commands that use it wait for decoding
    // and skip while a filter runs, as the save button does.
    pictureMenu_ = new PictureMenu({this, c_.图片框1, openTargets(), saveTargets(), filterRunner_.get(), saveJob_.get(),
                                    [this](std::function<void()> action) { whenSnapshotPossible(std::move(action)); }});
}

picture::OpenTargets MainWindow::openTargets()
{
    return {c_.通用对话框1, c_.编辑框1, c_.图片框1, this};
}

picture::SaveTargets MainWindow::saveTargets() const
{
    return {c_.图片框1, c_.编辑框3, c_.编辑框4};
}

void MainWindow::whenSnapshotPossible(std::function<void()> action)
{
    whenPictureReady([this, action = std::move(action)] {
        // The filter check is made when the queued action finally runs, not at the click, so a
        // filter started in the meantime still drops it.
        if (!filterRunner_->running()) // the snapshot needs the box as it stands
            action();
    });
}

void MainWindow::prepareMainWindow()
{
    rt::nativeHandle(this);
    rt::setWindowAlpha(this, 250);
    applyEmbeddedSkin(kStartupSkin);
    // From here the progress bar is a child of the status bar, so placeProgressBar works in the
    // status bar's coordinates.
    rt::reparentControl(c_.进度条1, c_.状态条1);
}

void MainWindow::dockStatusBar()
{
    // Docked along the bottom edge over the full width, at the standard height.
    const int h = c_.状态条1->sizeHint().height();
    // For example, a client area 434 high and a 20-pixel hint put the bar at y 414, 633 wide.
    rt::moveControl(c_.状态条1, 0, height() - h, width(), h);
}

void MainWindow::placeProgressBar()
{
    const double W = rt::geometryField(c_.状态条1, rt::Property::Width);
    const double H = rt::geometryField(c_.状态条1, rt::Property::Height);
    const double w = rt::geometryField(c_.进度条1, rt::Property::Width);
    const double h = rt::geometryField(c_.进度条1, rt::Property::Height);
    // Five pixels in from the status bar's right end and centred vertically one pixel low. For
    // example, W 633, H 20, w 128 and h 16 give left 500 and top 3. The double passes through a
    // 64-bit integer, dropping the fraction, before narrowing to 32 bits.
    const auto left = static_cast<std::int32_t>(static_cast<std::int64_t>(W - w - 5.0));
    const auto top = static_cast<std::int32_t>(static_cast<std::int64_t>((H - h) / 2.0 + 1.0));
    rt::moveControl(c_.进度条1, left, top);
}

bool MainWindow::handleWindowKey(QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Escape:
        // Escape closes the window from any control; true stops the control from seeing the key.
        close();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F1:
        // Return, Enter and F1 are swallowed so no focused control acts on them.
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // With Ctrl or Alt held, Tab goes on to the focused control untouched.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
        const qsizetype n = focusOrder_.size();
        qsizetype at = focusOrder_.indexOf(QApplication::focusWidget());
        // With focus outside the list, the first step forward lands on entry 0 and the first step
        // back on the last entry.
        if (at < 0)
            at = back ? 0 : n - 1;
        for (qsizetype step = 1; step <= n; ++step) {
            // The double modulo keeps a negative sum in range. For example, n 28, at 0, going
            // back, step 1 gives ((-1 % 28) + 28) % 28 = 27.
            QWidget* next = focusOrder_[((at + (back ? -step : step)) % n + n) % n];
            // Hidden or disabled entries are skipped. If none qualifies, focus stays put but the
            // key is still consumed.
            if (next->isVisible() && next->isEnabled()) {
                next->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
                break;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

void MainWindow::whenPictureReady(std::function<void()> action)
{
    // Not decoding: the action runs at once, inside the caller.
    if (!c_.图片框1->decoding()) {
        action();
        return;
    }
    // The busy pointer is pushed only for the first waiting action, matching the single restore in
    // runWaitingActions or in the destructor.
    if (waiting_.empty())
        QApplication::setOverrideCursor(Qt::BusyCursor);
    waiting_.push_back(std::move(action));
}

void MainWindow::runWaitingActions()
{
    // A settled signal with nothing waiting does nothing, so no unmatched restore is made.
    if (waiting_.empty())
        return;
    // The queue is moved out before the actions run, so an action that queues again while a new
    // decode runs starts a fresh queue. clear makes the moved-from vector surely empty.
    const std::vector<std::function<void()>> actions = std::move(waiting_);
    waiting_.clear();
    QApplication::restoreOverrideCursor();
    for (const auto& action : actions)
        action();
}

bool MainWindow::handleDrag(QEvent* event)
{
    auto* drop = static_cast<QDropEvent*>(event); // enter and move events are drop events too
    // A drag without mime data counts as no URLs and is declined.
    const QString path = picture::droppedPictureFile(drop->mimeData() ? drop->mimeData()->urls() : QList<QUrl>());
    if (path.isEmpty())
        return false;
    // Accepting the enter and move events with a copy action is what lets the drop arrive; only
    // the drop itself opens the file.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (event->type() == QEvent::Drop)
        picture::openConfirmedFile(openTargets(), path);
    return true;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The picture box's menu, also over the overlay and whatever lies on the box.
    if (event->type() == QEvent::ContextMenu) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && c_.图片框1 && (w == c_.图片框1 || c_.图片框1->isAncestorOf(w))) {
            // Returning true keeps the child's own context menu from opening.
            pictureMenu_->show(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
    }
    // A picture file dropped on the window opens, also over a control that
    // takes drops itself (the edit boxes would insert its name). Other drags
    // go on to the control, or are ignored by the window.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove || event->type() == QEvent::Drop) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Only widgets of this window are handled; drags over dialogs pass through.
        if (w && w->window() == this && handleDrag(event))
            return true;
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (event->type() == QEvent::ShortcutOverride) {
                // Claim the window's keys so no shortcut takes them first.
                const int k = key->key();
                // Accepting ShortcutOverride makes Qt deliver these keys as key presses instead of
                // firing a shortcut. Returning false lets the event go on.
                if (k == Qt::Key_Escape || k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_F1)
                    event->accept();
                return false;
            }
            // An edit box may first take a paste handled by the menu; otherwise the window's keys
            // are handled, and false lets the focused control see the key.
            return (pictureMenu_ && pictureMenu_->pasteIntoEditBox(watched, key)) || handleWindowKey(key);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A filter processes events after every column; closing now would pull
    // its surfaces away mid-run, so the close waits for the filter's end.
    if (filterRunner_ && filterRunner_->running()) {
        // The close is refused and remembered; the runner's finished callback asks again.
        closePending_ = true;
        event->ignore();
        return;
    }
    // An export under way ends with the window, writing nothing.
    if (saveJob_)
        saveJob_->cancel();
    QWidget::closeEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the status bar docked and the progress bar placed after any resize of this fixed-size
    // window, for example one from the window system.
    dockStatusBar();
    placeProgressBar();
}

void MainWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Minimising and restoring count as size changes.
    if (event->type() == QEvent::WindowStateChange) {
        dockStatusBar();
        placeProgressBar();
    }
}

} // namespace app

/*
 * Checks a real MainWindow through Google Test: its layout, start values, focus order, menus,
 * clipboard keys, drag and drop, filters, cropping, round preview and saving or export. The tables
 * kLayout and kTabOrder hold the expected container, geometry, text and tab sequence of the
 * controls, and small helpers look controls up by object name and compare their sibling order. The
 * ShownWindow fixture shows and activates the window and waits until the start picture in 图片框1 has
 * settled, because key clicks and screen captures need an active window with a decoded picture. A
 * key press that opens a modal dialog blocks in that dialog's own event loop, so a test arms a
 * single-shot timer before the press that finds the active modal widget, reads it, then closes or
 * confirms it. Copy, save and decode run asynchronously and are awaited with QSignalSpy::wait or
 * picture::test::settled before results are compared.
 */
#include "app/main_window.h"
#include "app/widgets/color_picker.h"
#include "crop/crop_dialog.h"
#include "render/avatar_jobs.h"
#include "render/render_avatar.h"
#include "overlay/overlay_widget.h"
#include "picture/box/open_picture.h"
#include "picture/box/picture_box.h"
#include "picture/gif/gif_composer.h"
#include "picture/gif/gif_writer.h"
#include "picture/save/save_job.h"
#include "picture/save/save_picture.h"
#include "tests/support/gif_builder.h"
#include "runtime/controls.h"
#include "runtime/files.h"
#include "runtime/surface.h"
#include "tests/picture/hostile_files.h"
#include "tests/picture/settle.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

using app::MainWindow;

namespace {

// Looks a control up by its object name among all descendants of the window, not only its direct
// children, so a control inside a group box or the picture box client is found too; yields nullptr
// when no widget has that name.
QWidget* find(MainWindow& w, const char* name)
{
    // The names are UTF-8 literals, so they must go through fromUtf8 to match the object names the
    // window sets.
    return w.findChild<QWidget*>(QString::fromUtf8(name));
}

// One expected control: the object name, the object name of the widget that must be its direct
// parent, its geometry in that parent's coordinates, and the text rt::readText must return.
struct Row {
    const char* name;
    const char* container; // "" for the main window itself
    QRect geometry;
    const char* text;      // nullptr when the control has none to compare
};

// The layout: container, place, size and text of every control.
const Row kLayout[] = {
    {"颜色选择器4", "", {495, 172, 33, 22}, nullptr},
    {"分组框3", "", {208, 18, 412, 190}, "基础设置："},
    {"分组框2", "", {16, 218, 186, 182}, "文字移动"},
    {"分组框1", "", {208, 219, 414, 179}, "字体设置："},
    {"图片框1", "", {16, 24, 185, 185}, nullptr},
    {"标签1", "图片框1.client", {0, 140, 183, 32}, "Tamsel"},
    {"颜色选择器5", "分组框3", {371, 153, 33, 22}, nullptr},
    {"标签15", "分组框3", {322, 157, 48, 16}, "渐变色Ⅲ"},
    {"标签14", "分组框3", {240, 157, 45, 16}, "渐变色Ⅱ"},
    {"颜色选择器3", "分组框3", {205, 154, 33, 22}, nullptr},
    {"标签13", "分组框3", {156, 158, 48, 16}, "渐变色Ⅰ"},
    {"标签12", "分组框3", {9, 157, 55, 16}, "渐变颜色："},
    {"组合框1", "分组框3", {66, 154, 88, 20}, "无渐变颜色"},
    {"标签11", "分组框3", {208, 125, 144, 24}, "如果不填默认大小185*185"},
    {"标签10", "分组框3", {136, 129, 65, 16}, "高度:"},
    {"标签9", "分组框3", {67, 129, 65, 16}, "宽度:"},
    {"标签8", "分组框3", {8, 129, 55, 16}, "保存尺寸："},
    {"按钮3", "分组框3", {328, 94, 72, 22}, "保存图片"},
    {"颜色选择器2", "分组框3", {210, 95, 80, 22}, nullptr},
    {"标签7", "分组框3", {152, 96, 55, 16}, "文字颜色："},
    {"颜色选择器1", "分组框3", {64, 94, 80, 22}, nullptr},
    {"标签6", "分组框3", {8, 97, 55, 16}, "背景颜色："},
    {"按钮2", "分组框3", {329, 59, 72, 22}, "加入文字"},
    {"标签5", "分组框3", {8, 61, 55, 16}, "加入文字："},
    {"编辑框1", "分组框3", {64, 23, 256, 22}, ""},
    {"标签4", "分组框3", {7, 25, 55, 16}, "图片位置："},
    {"编辑框2", "分组框3", {64, 59, 256, 22}, "Tamsel"},
    {"按钮1", "分组框3", {328, 23, 72, 22}, "打开图片"},
    {"单选框2", "分组框2", {92, 159, 88, 16}, "调整框位置"},
    {"单选框1", "分组框2", {8, 158, 88, 16}, "调整框大小"},
    {"图形按钮4", "分组框2", {31, 63, 32, 43}, nullptr},
    {"图形按钮3", "分组框2", {119, 63, 32, 43}, nullptr},
    {"图形按钮2", "分组框2", {74, 95, 32, 43}, nullptr},
    {"图形按钮1", "分组框2", {71, 23, 32, 43}, nullptr},
    {"按钮8", "分组框1", {280, 77, 120, 22}, "取消所有滤镜"},
    {"按钮7", "分组框1", {344, 48, 58, 22}, "滤镜黑白"},
    {"按钮6", "分组框1", {277, 48, 58, 22}, "滤镜变黄"},
    {"按钮5", "分组框1", {344, 18, 58, 22}, "滤镜变暗"},
    {"按钮4", "分组框1", {277, 18, 58, 22}, "滤镜模糊"},
    {"选择框6", "分组框1", {192, 48, 80, 24}, "字体阴影Ⅱ"},
    {"选择框5", "分组框1", {192, 16, 80, 24}, "字体阴影Ⅰ"},
    {"滑块条2", "分组框1", {97, 135, 171, 16}, nullptr},
    {"标签3", "分组框1", {16, 128, 78, 24}, "字体大小调整："},
    {"标签2", "分组框1", {16, 88, 78, 24}, "字体角度调整："},
    {"滑块条1", "分组框1", {98, 95, 169, 16}, nullptr},
    {"选择框4", "分组框1", {104, 48, 80, 24}, "字体删除线"},
    {"选择框3", "分组框1", {104, 16, 80, 24}, "字体下划线"},
    {"选择框2", "分组框1", {16, 48, 80, 24}, "字体斜体"},
    {"选择框1", "分组框1", {16, 16, 80, 24}, "字体加粗"},
};

const char* const kTabOrder[] = {"选择框1", "选择框2", "选择框3", "选择框4", "滑块条1", "滑块条2", "选择框5",
                                 "选择框6", "单选框1", "单选框2", "按钮1", "编辑框2", "编辑框1", "按钮2",
                                 "颜色选择器1", "颜色选择器2", "按钮3", "编辑框3", "编辑框4", "组合框1",
                                 "颜色选择器3", "颜色选择器4", "颜色选择器5", "按钮4", "按钮5", "按钮6",
                                 "按钮7", "按钮8"};

// Qt keeps a parent's child widgets in stacking order with the topmost last, so a larger index
// means the widget is painted over the other; both widgets must share the parent of `upper`,
// otherwise indexOf yields -1 and the result means nothing.
bool liesAbove(QWidget* upper, QWidget* lower)
{
    const QObjectList& siblings = upper->parentWidget()->children();
    return siblings.indexOf(upper) > siblings.indexOf(lower);
}

} // namespace

// Each row must be found, sit directly in its container, match its geometry or position and text,
// and not be explicitly hidden; the window is never shown here, so only isHidden, not isVisible,
// can be checked.
TEST(MainWindowLayout, EveryControlInItsContainerAtItsPlace)
{
    MainWindow w;
    for (const Row& row : kLayout) {
        SCOPED_TRACE(row.name);
        QWidget* c = find(w, row.name);
        ASSERT_NE(c, nullptr);
        // An empty container string has a zero first character, which selects the main window
        // itself as the expected parent.
        QWidget* expectedParent = *row.container ? find(w, row.container) : &w;
        EXPECT_EQ(c->parentWidget(), expectedParent);
        // Edit boxes and 组合框1 have their size left to the style and font, so only the top-left
        // corner is compared for them; InitialValues checks the edit box heights separately.
        if (QString::fromUtf8(row.name).startsWith(QStringLiteral("编辑框")) || QString::fromUtf8(row.name) == QStringLiteral("组合框1"))
            EXPECT_EQ(c->pos(), row.geometry.topLeft());
        else if (QString::fromUtf8(row.name) == QStringLiteral("标签11")) {
            // As wide as its text needs, from its laid-out left edge.
            EXPECT_EQ(c->pos(), row.geometry.topLeft());
            EXPECT_EQ(c->height(), row.geometry.height());
            // 标签11 may grow to the right to fit its text, so its width is a lower bound while its
            // left edge and height stay fixed.
            EXPECT_GE(c->width(), row.geometry.width());
        } else
            EXPECT_EQ(c->geometry(), row.geometry);
        if (row.text)
            EXPECT_EQ(rt::readText(c), QString::fromUtf8(row.text));
        // isHidden is false unless the control was hidden explicitly, which is what matters while
        // the window has not been shown.
        EXPECT_FALSE(c->isHidden());
    }
}

// Pins what a freshly built window shows before any user action: fixed size, window flags, title,
// check states, slider ranges, combo items, picker colours, status texts, progress range and
// opacity.
TEST(MainWindowLayout, InitialValues)
{
    MainWindow w;
    const app::Controls& c = w.controls();
    EXPECT_EQ(w.size(), QSize(633, 434));
    // Equal minimum and maximum sizes mean the window cannot be resized; together with the missing
    // maximize hint it stays at 633 x 434.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    // The file dialog component has its place in the layout but is never shown.
    EXPECT_EQ(find(w, "通用对话框1"), c.通用对话框1);
    // The dialog component sits at x = 648, to the right of the 633-pixel-wide window, and is also
    // hidden, so it never appears on screen.
    EXPECT_EQ(c.通用对话框1->geometry(), QRect(648, 232, 64, 32));
    EXPECT_TRUE(c.通用对话框1->isHidden());
    EXPECT_TRUE(w.windowTitle().startsWith(QStringLiteral("TamselPelorinV1.0测试版 http")));
    EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("  交流群：")));
    EXPECT_FALSE(w.windowIcon().isNull());

    EXPECT_TRUE(c.选择框1->isChecked());
    for (QCheckBox* b : {c.选择框2, c.选择框3, c.选择框4, c.选择框5, c.选择框6})
        EXPECT_FALSE(b->isChecked());
    EXPECT_TRUE(c.单选框1->isChecked());
    EXPECT_FALSE(c.单选框2->isChecked());
    // Both sliders run 0 to 50 and start in the middle at 25; one arrow step moves 1 and a page
    // step moves 2.
    for (QSlider* s : {c.滑块条1, c.滑块条2}) {
        EXPECT_EQ(s->minimum(), 0);
        EXPECT_EQ(s->maximum(), 50);
        EXPECT_EQ(s->value(), 25);
        EXPECT_EQ(s->singleStep(), 1);
        EXPECT_EQ(s->pageStep(), 2);
    }
    ASSERT_EQ(c.组合框1->count(), 5);
    const char* items[] = {"无渐变颜色", "上到下", "左到右", "左上到右下", "右上到左下"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.组合框1->itemText(i), QString::fromUtf8(items[i]));
    // At least five visible items lets all entries of the drop-down show without scrolling.
    EXPECT_GE(c.组合框1->maxVisibleItems(), 5);

    const std::pair<app::ColorPicker*, rt::Rgb> pickers[] = {
        {c.颜色选择器1, rt::composeRgb(0, 128, 128)}, {c.颜色选择器2, rt::composeRgb(0, 0, 0)},
        {c.颜色选择器3, rt::composeRgb(0, 0, 255)},   {c.颜色选择器4, rt::composeRgb(88, 48, 224)},
        {c.颜色选择器5, rt::composeRgb(88, 48, 224)}};
    // The picker colour is read back through rt::readInt as an integer and converted to rt::Rgb,
    // so it is compared in the same packed form rt::composeRgb produces.
    for (auto [p, colour] : pickers)
        EXPECT_EQ(rt::Rgb(rt::readInt(p, rt::Property::Color)), colour) << p->objectName().toStdString();

    // The small edit boxes grow to one text line plus their edges.
    for (QLineEdit* e : {c.编辑框3, c.编辑框4}) {
        EXPECT_EQ(e->text(), QStringLiteral("185"));
        EXPECT_GT(e->height(), 14);
        // The height must hold one line of a CJK glyph plus 4 pixels of edge; for example a glyph
        // box 17 pixels high needs the box at least 21 high.
        EXPECT_GE(e->height(), e->fontMetrics().boundingRect(QStringLiteral("吴")).height() + 4);
    }
    // 编辑框1 stays at the 22 pixels of its layout row, unlike the two small size boxes.
    EXPECT_EQ(c.编辑框1->height(), 22);

    EXPECT_EQ(c.状态条1->partText(0), QStringLiteral("TamselPelorinV1.0测试版  如果有更好的建议请投递给我!"));
    EXPECT_EQ(c.状态条1->partText(1), QString());
    EXPECT_EQ(c.进度条1->minimum(), 0);
    EXPECT_EQ(c.进度条1->maximum(), 100);
    EXPECT_EQ(c.进度条1->value(), 0);
    // Opacity is given out of 255, so 250 maps to about 0.980; the tolerance of 0.01 allows for
    // the platform rounding it.
    EXPECT_NEAR(w.windowOpacity(), 250 / 255.0, 0.01);
}

TEST(MainWindowLayout, PictureBoxAndOverlay)
{
    MainWindow w;
    const app::Controls& c = w.controls();
    // The client area is inset one pixel on each side of the 185 x 185 box, leaving 183 x 183 for
    // the picture.
    EXPECT_EQ(c.图片框1->client()->geometry(), QRect(1, 1, 183, 183));
    EXPECT_EQ(c.标签1->parentWidget(), c.图片框1->client());
    EXPECT_EQ(c.标签1->geometry(), QRect(0, 140, 183, 32));
    // The start picture decodes asynchronously, so the test waits for the box to settle before
    // looking at the decoded picture.
    ASSERT_TRUE(picture::test::settled(*c.图片框1));
    EXPECT_FALSE(c.图片框1->decodedPicture().isNull()) << c.图片框1->lastError().toStdString();
    EXPECT_EQ(c.图片框1->decodedPicture().size(), QSize(200, 200));
    // The start picture is shown in display mode 1, the mode a newly opened picture gets in the
    // drop tests below.
    EXPECT_EQ(c.图片框1->displayMode(), 1);
}

TEST(MainWindowLayout, StackingWhereControlsOverlap)
{
    MainWindow w;
    // Each pair overlaps in the layout, and the first named control must be painted on top so it
    // stays clickable.
    EXPECT_TRUE(liesAbove(find(w, "编辑框3"), find(w, "标签9")));
    EXPECT_TRUE(liesAbove(find(w, "编辑框4"), find(w, "标签10")));
    EXPECT_TRUE(liesAbove(find(w, "单选框2"), find(w, "单选框1")));
    EXPECT_TRUE(liesAbove(find(w, "颜色选择器4"), find(w, "分组框3")));
    // 颜色选择器4 shows inside the frame of 分组框3 at the group box's (287, 154).
    QWidget* g3 = find(w, "分组框3");
    // The picker's parent is the window, but its place is chosen so it appears inside 分组框3 at the
    // group box's own (287, 154).
    EXPECT_EQ(find(w, "颜色选择器4")->pos() - g3->pos(), QPoint(287, 154));
    w.show();
    // childAt needs a shown window; probing 5 pixels inside the picker's corner proves the picker,
    // not the group box beneath, receives clicks there.
    EXPECT_EQ(w.childAt(g3->pos() + QPoint(287 + 5, 154 + 5)), find(w, "颜色选择器4"));
}

TEST(MainWindowLayout, StatusAreaAndProgressBar)
{
    MainWindow w;
    const app::Controls& c = w.controls();
    EXPECT_EQ(c.进度条1->parentWidget(), c.状态条1);
    // QRect::bottom is top + height - 1, so this holds only when the status bar is flush with the
    // window's bottom edge.
    EXPECT_EQ(c.状态条1->geometry().bottom(), w.height() - 1);
    EXPECT_EQ(c.状态条1->width(), w.width());
    const int W = c.状态条1->width(), H = c.状态条1->height();
    // The progress bar is 128 x 16, 5 pixels from the status bar's right edge and centred
    // vertically with a 1-pixel downward shift; for a 633 x 20 bar that is (500, 3).
    EXPECT_EQ(c.进度条1->geometry(), QRect(W - 128 - 5, (H - 16) / 2 + 1, 128, 16));
}

// Each part takes its own text; an index outside the parts changes nothing.
TEST(MainWindowLayout, StatusTextGoesToTheNamedPartOnly)
{
    MainWindow w;
    const app::Controls& c = w.controls();
    // Part 0 starts with the welcome text; it is restored before each case so every case starts
    // from the same state.
    const QString initial = c.状态条1->partText(0);
    // The out-of-range indexes include -1, the smallest int and 2, one past the last of the two
    // parts; only 0 and 1 may change anything.
    const struct {
        int part;
        QStringList expected; // both parts afterwards
    } cases[] = {
        {-1, {initial, QString()}},
        {-2147483647 - 1, {initial, QString()}},
        {2, {initial, QString()}},
        {1, {initial, "x"}},
        {0, {"x", QString()}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.part);
        c.状态条1->setPartText(0, initial);
        c.状态条1->setPartText(1, QString());
        // -2147483647 - 1 spells the smallest int, since the literal 2147483648 does not fit in an
        // int and would not yield a negative int.
        rt::setStatusText(c.状态条1, k.part, "x");
        EXPECT_EQ((QStringList{c.状态条1->partText(0), c.状态条1->partText(1)}), k.expected);
    }
}

// The four edit boxes take a text of any length, typed, pasted or set.
TEST(MainWindowLayout, EditBoxesHaveNoLengthLimit)
{
    MainWindow w;
    const app::Controls& c = w.controls();
    // 40000 characters exceed QLineEdit's default maximum length of 32767, so the set text keeps
    // its full length only when the window has raised that limit.
    const QString longText(40000, QLatin1Char('a'));
    for (QLineEdit* e : {c.编辑框1, c.编辑框2, c.编辑框3, c.编辑框4}) {
        SCOPED_TRACE(e->objectName().toStdString());
        e->setText(longText);
        EXPECT_EQ(e->text().size(), longText.size());
        e->clear();
        // insert models typing or pasting and here adds 80000 characters, twice the set length.
        e->insert(longText + longText);
        EXPECT_EQ(e->text().size(), 2 * longText.size());
    }
}

// The placement formula is x = W - 133 and y = (H - 16) / 2 + 1 with C++ division truncating
// toward zero: H = 19 gives 3 / 2 + 1 = 2, H = 13 gives -3 / 2 + 1 = 0, H = 11 gives -5 / 2 + 1 =
// -1, and W = 100 gives x = -33.
TEST(PlaceProgressBar, WorkedValues)
{
    MainWindow w;
    const app::Controls& c = w.controls();
    const struct { int W, H; QPoint place; } cases[] = {
        {633, 20, {500, 3}}, {633, 19, {500, 2}}, {633, 13, {500, 0}}, {633, 11, {500, -1}}, {100, 20, {-33, 3}}};
    for (const auto& k : cases) {
        c.状态条1->resize(k.W, k.H);
        // placeProgressBar is called directly after resizing the status bar, so the test does not
        // depend on a resize event reaching the window.
        w.placeProgressBar();
        EXPECT_EQ(c.进度条1->pos(), k.place) << k.W << "x" << k.H;
        EXPECT_EQ(c.进度条1->size(), QSize(128, 16));
    }
}

namespace {
// Fixture for tests that need real input: Google Test builds a new fixture, and so a new window,
// for each test.
struct ShownWindow : ::testing::Test {
    MainWindow w;
    void SetUp() override
    {
        w.show();
        QApplication::setActiveWindow(&w);
        // Key clicks go to the focus widget of the active window, so the test stops here when the
        // window cannot be activated.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        // Later captures and pixel checks assume the start picture is already drawn, not still
        // decoding.
        ASSERT_TRUE(picture::test::settled(*w.controls().图片框1)); // the start picture is shown
    }
    QString focused() const
    {
        // Gives an empty string when no widget has focus, so a lost focus shows up as a failed
        // comparison rather than a null dereference.
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }
};
} // namespace

TEST_F(ShownWindow, TabCyclesThroughTheFocusListBothWays)
{
    find(w, "选择框1")->setFocus();
    ASSERT_EQ(focused(), QStringLiteral("选择框1"));
    // kTabOrder lists 28 names, starting with 选择框1, which the test focuses first.
    const int n = int(std::size(kTabOrder));
    // After the n-th Tab focus has gone round once, so i % n wraps the last expectation back to
    // the first name.
    for (int i = 1; i <= n; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(focused(), QString::fromUtf8(kTabOrder[i % n])) << "after " << i << " tabs";
    }
    // The first Shift+Tab from 选择框1 wraps to the last name; each further press goes one step back,
    // ending at index 0.
    for (int i = n - 1; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focused(), QString::fromUtf8(kTabOrder[i])) << "back to " << i;
    }
}

TEST_F(ShownWindow, TabSkipsHiddenAndDisabledControls)
{
    // A disabled control and a hidden control both drop out of the Tab chain, so Tab from 选择框1
    // jumps straight to 选择框4.
    find(w, "选择框2")->setEnabled(false);
    find(w, "选择框3")->hide();
    find(w, "选择框1")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("选择框4"));
}

TEST_F(ShownWindow, EscClosesFromAnEditBoxAndEnterClicksNothing)
{
    // Every push button of the window is watched so any click, from a default button or otherwise,
    // is counted.
    int clicks = 0;
    for (QPushButton* b : w.findChildren<QPushButton*>())
        QObject::connect(b, &QPushButton::clicked, [&] { ++clicks; });
    find(w, "编辑框2")->setFocus();
    // Return, Enter and F1 in a line edit must neither click a button nor move focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(focused(), QStringLiteral("编辑框2"));
    EXPECT_TRUE(w.isVisible());
    // Escape in the edit box closes the window, so it is no longer visible.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(ShownWindow, RadioButtonsExcludeEachOther)
{
    auto* r1 = w.controls().单选框1;
    auto* r2 = w.controls().单选框2;
    // Clicking 单选框2 checks it and unchecks 单选框1; the two belong to one exclusive group.
    QTest::mouseClick(r2, Qt::LeftButton);
    EXPECT_TRUE(r2->isChecked());
    EXPECT_FALSE(r1->isChecked());
    QTest::mouseClick(r2, Qt::LeftButton); // clicking the selected one keeps it selected
    EXPECT_TRUE(r2->isChecked());
    QTest::mouseClick(r1, Qt::LeftButton);
    EXPECT_TRUE(r1->isChecked());
    EXPECT_FALSE(r2->isChecked());
}

TEST_F(ShownWindow, FilterButtonsRunTheFiltersOnThePictureBox)
{
    const app::Controls& c = w.controls();
    // The picture box's client is captured before and after each filter so the filters' effect is
    // judged by pixels.
    const QImage before = rt::captureSurface(c.图片框1->client());
    // 按钮7 runs the black-and-white filter; the click returns only after the filter has finished,
    // since its effects are checked at once.
    QTest::mouseClick(c.按钮7, Qt::LeftButton);
    const QImage gray = rt::captureSurface(c.图片框1->client());
    EXPECT_NE(gray, before);
    // Sampling every 13th pixel in each direction covers the picture without checking every pixel;
    // any sample with unequal channels stops the test.
    for (int y = 0; y < gray.height(); y += 13)
        for (int x = 0; x < gray.width(); x += 13) {
            const QRgb p = gray.pixel(x, y);
            ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << x << "," << y;
        }
    // When the filter ends the status text reads 完成 and the progress bar is hidden again.
    EXPECT_EQ(c.状态条1->partText(0), QStringLiteral("完成"));
    EXPECT_TRUE(c.进度条1->isHidden());
    QTest::mouseClick(c.按钮8, Qt::LeftButton);
    // 按钮8 removes all filters and the picture must match the capture taken before the filter,
    // pixel for pixel.
    EXPECT_EQ(rt::captureSurface(c.图片框1->client()), before);
}

TEST_F(ShownWindow, CloseDuringAFilterWaitsForItsEnd)
{
    const app::Controls& c = w.controls();
    // closedMidway records whether the window was already gone right after close was called while
    // the blur was at 30 percent.
    bool closedMidway = false;
    QObject::connect(c.进度条1, &QProgressBar::valueChanged, [&](int v) {
        if (v == 30) {
            w.close();
            closedMidway = !w.isVisible();
        }
    });
    // 按钮4 starts the blur; the valueChanged handler asks to close the window while the blur is
    // still running.
    QTest::mouseClick(c.按钮4, Qt::LeftButton);
    // The close request is deferred: the window stayed visible when close was called and is hidden
    // only after the filter has finished.
    EXPECT_FALSE(closedMidway);
    EXPECT_FALSE(w.isVisible()); // closed once the filter had ended
    EXPECT_EQ(c.状态条1->partText(0), QStringLiteral("完成"));
}

TEST_F(ShownWindow, FilterClickedWhileThePictureDecodesRunsOnceItIsShown)
{
    const app::Controls& c = w.controls();
    // A progressive picture whose scans take the worker a moment: mid grey.
    const hostile::Bytes grey = hostile::repeatedAcScans(6000, 60);
    // The picture is set from raw bytes, and its decoding starts asynchronously, so decoding() is
    // true right after the call.
    c.图片框1->setPicture(QByteArray(reinterpret_cast<const char*>(grey.data()), qsizetype(grey.size())));
    ASSERT_TRUE(c.图片框1->decoding());
    QTest::mouseClick(c.按钮5, Qt::LeftButton); // darken
    // If the decode happened to finish before the click, the checks on the in-between state are
    // skipped.
    if (c.图片框1->decoding()) {
        // While the picture decodes, the filter click waits under a busy cursor and the filter has
        // not run yet.
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        EXPECT_NE(c.状态条1->partText(0), QStringLiteral("完成")); // not run on a half state
    }
    // Once decoded, the deferred filter runs; the loop polls every 10 ms, for at most 60 seconds,
    // until the status shows 完成.
    ASSERT_TRUE(picture::test::settled(*c.图片框1));
    QElapsedTimer t;
    t.start();
    while (c.状态条1->partText(0) != QStringLiteral("完成") && t.elapsed() < 60000)
        QTest::qWait(10);
    // The busy cursor is removed once the deferred filter has run.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Darkened grey, not the darkened background of an empty box.
    const QRgb p = rt::captureSurface(c.图片框1->client()).pixel(90, 40);
    // The sampled pixel is grey darkened below 128 but above 20, so the filter ran on the decoded
    // picture and not on an empty box.
    EXPECT_EQ(qRed(p), qBlue(p));
    EXPECT_LT(qRed(p), 128);
    EXPECT_GT(qRed(p), 20);
}

namespace {

// Delivers a drag over `target` and, when it is taken, the drop: true when
// the drop was accepted.
bool dropOn(QWidget* target, QMimeData* mime)
{
    // Sends a drag-enter and, only when it was accepted, a drop at the centre of the target, the
    // same order a real drag takes.
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A refused drag-enter means Qt would never send the drop, so none is sent here either.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// Writes a 16 x 16 BMP of one colour so any sampled pixel tells which file was opened.
QString writeBmp(const QTemporaryDir& dir, const QString& name, QColor colour)
{
    // Format_RGB32 has no alpha, so the fill colour survives the BMP round trip unchanged.
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(colour);
    const QString path = dir.filePath(name);
    img.save(path, "BMP");
    return path;
}

} // namespace

TEST_F(ShownWindow, DroppedPictureFileOpensAsIfConfirmedInTheDialog)
{
    const app::Controls& c = w.controls();
    QTemporaryDir dir;
    const QString red = writeBmp(dir, QStringLiteral("red.bmp"), Qt::red);
    // A BMP saved under a .jpg name; opening must follow the file's content, not its extension.
    const QString blue = writeBmp(dir, QStringLiteral("blue picture.jpg"), Qt::blue); // content decides
    // A folder and a remote URL are among the dropped items and must be skipped in favour of the
    // first local file that exists.
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    const QUrl folder = QUrl::fromLocalFile(dir.filePath(QStringLiteral("folder")));
    const QUrl remote(QStringLiteral("https://example.org/picture.bmp"));

    // Each case drops a list of URLs on one target; an empty `opened` means the drop must be
    // refused and nothing may change.
    const struct {
        const char* name;
        QWidget* target;
        QList<QUrl> urls;
        QString opened; // empty: the drop is not taken
        QRgb colour;
    } cases[] = {
        {"first file of several, after a remote one and a folder", &w,
         {remote, folder, QUrl::fromLocalFile(red), QUrl::fromLocalFile(blue)}, red, qRgb(255, 0, 0)},
        {"on the path edit box, which would insert text", c.编辑框1, {QUrl::fromLocalFile(blue)}, blue,
         qRgb(0, 0, 255)},
        {"on the picture box", c.图片框1->client(), {QUrl::fromLocalFile(red)}, red, qRgb(255, 0, 0)},
        {"a folder alone", &w, {folder}, {}, 0},
        {"a remote file alone", &w, {remote}, {}, 0},
        {"a file that does not exist", &w, {QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.bmp")))}, {}, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Display mode 2 is set before each drop so a successful open shows by resetting it to 1.
        c.图片框1->setDisplayMode(2);
        const QString textBefore = c.编辑框1->text();
        const QString nameBefore = c.通用对话框1->fileName;
        QMimeData mime;
        mime.setUrls(k.urls);
        // The path edit box and the picture client are targets too, so the window's handling must
        // take over there.
        const bool taken = dropOn(k.target, &mime);
        EXPECT_EQ(taken, !k.opened.isEmpty());
        ASSERT_TRUE(picture::test::settled(*c.图片框1));
        // A refused drop leaves the path text, the dialog's file name and the display mode as they
        // were.
        if (k.opened.isEmpty()) {
            EXPECT_EQ(c.编辑框1->text(), textBefore);
            EXPECT_EQ(c.通用对话框1->fileName, nameBefore);
            EXPECT_EQ(c.图片框1->displayMode(), 2);
            continue;
        }
        // A taken drop fills the path box and the dialog's file name with the opened path, as a
        // confirmed open dialog would.
        EXPECT_EQ(c.编辑框1->text(), k.opened);
        EXPECT_EQ(c.通用对话框1->fileName, k.opened);
        EXPECT_EQ(c.图片框1->displayMode(), 1);
        EXPECT_EQ(rt::captureSurface(c.图片框1->client()).pixel(90, 90), k.colour);
    }
}

// Accessible names come from the controls' own text or, for controls without text, from the label
// that describes them.
TEST(MainWindowAccessibility, EveryControlHasAnAccessibleName)
{
    MainWindow w;
    // Names made only of spaces count as missing, hence the trimmed check.
    for (const Row& row : kLayout) {
        QWidget* c = find(w, row.name);
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->accessibleName().trimmed().isEmpty()) << row.name;
    }
    // These three are checked by name, without trimming.
    for (const char* name : {"标签1", "状态条1", "进度条1"})
        EXPECT_FALSE(find(w, name)->accessibleName().isEmpty()) << name;
    // Controls named by the label beside them carry that label's text.
    EXPECT_EQ(find(w, "编辑框3")->accessibleName(), QStringLiteral("宽度:"));
    // The picker takes the text of the label beside it, and the button takes its caption.
    EXPECT_EQ(find(w, "颜色选择器4")->accessibleName(), QStringLiteral("渐变色Ⅱ"));
    EXPECT_EQ(find(w, "按钮7")->accessibleName(), QStringLiteral("滤镜黑白"));
    // No widget of the window that a screen reader can reach is nameless.
    for (QWidget* c : w.findChildren<QWidget*>())
        if (c->focusPolicy() != Qt::NoFocus && c->window() == &w && c->isVisibleTo(&w))
            EXPECT_FALSE(c->accessibleName().isEmpty()) << c->objectName().toStdString();
}

namespace {

// Closes the next modal dialog from inside its event loop and keeps it in
// `seen` (its class name and title) before it goes.
struct ModalCloser {
    // Holds the class name and window title of the modal widget that was closed, or stays empty
    // when none appeared.
    QString seen;
    // Polls every 10 ms for up to 3000 tries, about 30 seconds, for a modal widget; the timer
    // fires inside the modal loop the key press starts.
    void arm(int triesLeft = 3000)
    {
        // The lambda captures `this`, so the closer must outlive the timer, as it does in the
        // tests that hold it on the stack across the blocking key press.
        QTimer::singleShot(10, [this, triesLeft] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) {
                if (triesLeft > 0)
                    arm(triesLeft - 1);
                return;
            }
            // The class name lets a test tell a QFileDialog from another modal widget.
            seen = QString::fromLatin1(modal->metaObject()->className()) + QLatin1Char(' ') + modal->windowTitle();
            // A QDialog is rejected so its exec returns as cancelled; other modal widgets are
            // simply closed.
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
    }
};

// Lists a menu's entries in order, writing "-" for each separator so the whole layout compares as
// one list.
QStringList entries(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

} // namespace

TEST_F(ShownWindow, PictureMenuOverTheBoxAndTheOverlayDisablesWhatCannotAct)
{
    const app::Controls& c = w.controls();
    // pictureMenu returns the context menu shown over the picture box and the label on it.
    QMenu* menu = w.pictureMenu();
    ASSERT_NE(menu, nullptr);
    // Three separators split the menu into open, clipboard and save, region and preview, and
    // about.
    EXPECT_EQ(entries(menu), (QStringList{QStringLiteral("打开图片…"), QStringLiteral("-"), QStringLiteral("粘贴图片"),
                                          QStringLiteral("复制头像"), QStringLiteral("另存为…"), QStringLiteral("-"),
                                          QStringLiteral("选取区域…"), QStringLiteral("圆形预览"), QStringLiteral("-"),
                                          QStringLiteral("关于…")}));
    // The menu's actions carry the shortcuts, so the keys work without opening the menu.
    const app::MainWindow::MenuCommands& m = w.menuCommands();
    EXPECT_EQ(m.open->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(m.paste->shortcut(), QKeySequence(QStringLiteral("Ctrl+V")));
    EXPECT_EQ(m.copy->shortcut(), QKeySequence(QStringLiteral("Ctrl+C")));
    EXPECT_EQ(m.saveAs->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    EXPECT_EQ(m.chooseRegion->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    // Choosing a region needs a picture; the start picture is already shown, so the entry is
    // enabled.
    EXPECT_TRUE(m.chooseRegion->isEnabled()); // the start picture shows

    // With only text on the clipboard there is no picture to paste.
    QGuiApplication::clipboard()->setText(QStringLiteral("only words"));
    // The menu must open from the label over the picture, from the client area and from the box
    // itself.
    for (QWidget* target : {static_cast<QWidget*>(c.标签1), c.图片框1->client(), static_cast<QWidget*>(c.图片框1)}) {
        SCOPED_TRACE(target->objectName().toStdString());
        // The event position is in the target's coordinates and the global position is mapped from
        // the same point.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(target, &event);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
        // While the menu is open the paste entry reflects the clipboard: text alone disables it.
        EXPECT_FALSE(m.paste->isEnabled()); // text is no picture
        menu->hide();
        // On hide the paste entry is enabled again so the Ctrl+V shortcut keeps working and
        // decides for itself at key time.
        EXPECT_TRUE(m.paste->isEnabled()); // the key stays live
    }
    // The menu's copy entry copies the avatar the fixed save would write.
    ASSERT_TRUE(menu->actions().contains(m.copy));
    // Copying runs as a job; the spy waits for its finished signal before the clipboard is read.
    QSignalSpy copied(&w.copyJob(), &render::CopyJob::finished);
    m.copy->trigger();
    ASSERT_TRUE(copied.wait(60000));
    // With both numbers 0, snapshotWindow gives the bytes of the fixed save, a BMP, which the
    // copied image must match.
    const picture::Snapshot fixed = picture::snapshotWindow(c.图片框1, 0, 0);
    ASSERT_TRUE(fixed.ok());
    // Both sides are converted to RGB32 so a difference in image format alone cannot fail the
    // comparison.
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
              QImage::fromData(fixed.bytes, "BMP").convertToFormat(QImage::Format_RGB32));

    // The clipboard takes ownership of the mime data passed to setMimeData, so it is allocated on
    // the heap and not deleted here.
    QMimeData* picture = new QMimeData;
    picture->setImageData(QImage(4, 4, QImage::Format_RGB32));
    // With image data on the clipboard the paste entry is enabled when the menu opens.
    QGuiApplication::clipboard()->setMimeData(picture);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), c.标签1->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(c.标签1, &event);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    EXPECT_TRUE(m.paste->isEnabled());
    menu->hide();

    // Elsewhere in the window, no such menu.
    QContextMenuEvent elsewhere(QContextMenuEvent::Mouse, QPoint(5, 5), c.按钮4->mapToGlobal(QPoint(5, 5)));
    // A context menu request on a filter button must not open the picture menu; the short wait
    // gives a wrongly opened menu time to show.
    QApplication::sendEvent(c.按钮4, &elsewhere);
    QTest::qWait(20);
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(ShownWindow, CopyAndPasteKeysKeepTheirTextMeaningInTheEditBoxes)
{
    const app::Controls& c = w.controls();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // 100 and -50 are the typed sizes that the copy below renders at.
    c.编辑框3->setText(QStringLiteral("100"));
    c.编辑框4->setText(QStringLiteral("-50"));

    // Ctrl+C in an edit box copies its selected text.
    c.编辑框2->setFocus();
    // With text selected in an edit box, Ctrl+C keeps its usual meaning and copies only that text,
    // leaving no image on the clipboard.
    c.编辑框2->selectAll();
    QTest::keyClick(c.编辑框2, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("Tamsel"));
    EXPECT_TRUE(clipboard->image().isNull());

    // Elsewhere it copies the avatar drawn at the typed size (100 x 93).
    c.按钮4->setFocus();
    // With focus on a button, Ctrl+C instead copies the avatar as an image through the copy job.
    QSignalSpy copied(&w.copyJob(), &render::CopyJob::finished);
    QTest::keyClick(c.按钮4, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(copied.wait(60000));
    // The expected image is rendered separately from the same scene and applied filters at the
    // size the test comment gives, so the copy must use the typed sizes.
    const picture::Avatar drawn = render::renderAvatar(render::sceneOf(*c.图片框1, w.filterRunner().applied()), QSize(100, 93));
    ASSERT_TRUE(drawn.ok());
    EXPECT_EQ(clipboard->image().convertToFormat(QImage::Format_RGB32), drawn.image.convertToFormat(QImage::Format_RGB32));

    // Ctrl+V in an edit box pastes text when there is text...
    QMimeData* both = new QMimeData;
    both->setText(QStringLiteral("X"));
    // The clipboard now holds both text and a PNG; in an edit box the text wins.
    both->setData(QStringLiteral("image/png"), picture::test::encode(QImage(4, 4, QImage::Format_RGB32), "PNG"));
    clipboard->setMimeData(both);
    c.编辑框2->setFocus();
    c.编辑框2->setText(QString());
    // The pasted text replaces the empty edit box content, and no picture decode starts.
    QTest::keyClick(c.编辑框2, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(c.编辑框2->text(), QStringLiteral("X"));
    EXPECT_FALSE(c.图片框1->decoding());

    // ... and the picture when the clipboard holds a picture and no text.
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    // This clipboard holds only a PNG, so Ctrl+V in an edit box leaves the edit text unchanged and
    // loads the picture.
    QMimeData* pictureOnly = new QMimeData;
    pictureOnly->setData(QStringLiteral("image/png"), picture::test::encode(red, "PNG"));
    clipboard->setMimeData(pictureOnly);
    // A pasted picture has no file, so the earlier path in 编辑框1 must be cleared.
    c.编辑框1->setText(QStringLiteral("/earlier.jpg"));
    QTest::keyClick(c.编辑框2, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(c.编辑框2->text(), QStringLiteral("X"));
    ASSERT_TRUE(picture::test::settled(*c.图片框1));
    EXPECT_TRUE(c.编辑框1->text().isEmpty());
    // The pasted picture is decoded asynchronously; after it settles the client shows its red.
    EXPECT_EQ(rt::captureSurface(c.图片框1->client()).pixel(90, 90), qRgb(255, 0, 0));

    // Elsewhere Ctrl+V pastes the picture.
    QImage blue(8, 8, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QMimeData* another = new QMimeData;
    another->setData(QStringLiteral("image/png"), picture::test::encode(blue, "PNG"));
    clipboard->setMimeData(another);
    c.按钮4->setFocus();
    // Outside the edit boxes Ctrl+V pastes the clipboard picture straight away.
    QTest::keyClick(c.按钮4, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(picture::test::settled(*c.图片框1));
    EXPECT_EQ(rt::captureSurface(c.图片框1->client()).pixel(90, 90), qRgb(0, 0, 255));
}

TEST_F(ShownWindow, CtrlOIsTheOpenButtonsCommand)
{
    const app::Controls& c = w.controls();
    c.按钮4->setFocus();
    // The closer is armed before the key press because the open dialog blocks inside keyClick
    // until it is closed.
    ModalCloser closer;
    closer.arm();
    QTest::keyClick(c.按钮4, Qt::Key_O, Qt::ControlModifier);
    // Ctrl+O runs the open button's command, which shows a QFileDialog.
    EXPECT_TRUE(closer.seen.startsWith(QStringLiteral("QFileDialog"))) << closer.seen.toStdString();
    // The dialog component is given the picture filter as part of that command.
    EXPECT_EQ(c.通用对话框1->filter, picture::kPictureFilter);
}

TEST_F(ShownWindow, SaveAsOpensOnTheDesktopWithTheFixedNameAsPng)
{
    const app::Controls& c = w.controls();
    // The timer reads the dialog's start folder and proposed file name and then cancels it.
    QFileDialog* seen = nullptr;
    QString directory, selected;
    QTimer::singleShot(10, [&] {
        seen = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!seen)
            return;
        directory = seen->directory().absolutePath();
        selected = seen->selectedFiles().value(0);
        seen->reject();
    });
    c.按钮4->setFocus();
    // Ctrl+Shift+S opens the save-as dialog from a button with focus; keyClick returns once the
    // timer has rejected it.
    QTest::keyClick(c.按钮4, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_NE(seen, nullptr);
    const QString desktop = picture::desktopFolder();
    // The dialog starts in the desktop folder, or in the home folder when no desktop folder is
    // known.
    EXPECT_EQ(QDir(directory), QDir(desktop.isEmpty() ? QDir::homePath() : desktop));
    // The proposed name is fixed and ends in .png.
    EXPECT_EQ(QFileInfo(selected).fileName(), QStringLiteral("处理后的图片(TamselPelorin).png"));
}

TEST_F(ShownWindow, AStartFileOpensAsADroppedOne)
{
    const app::Controls& c = w.controls();
    QTemporaryDir dir;
    const QString green = writeBmp(dir, QStringLiteral("green.bmp"), Qt::green);
    // A missing file and a folder both leave the window untouched: no decode starts and the path
    // box stays empty.
    for (const QString& nothing : {dir.filePath(QStringLiteral("gone.bmp")), dir.path()}) {
        w.openStartFile(nothing);
        EXPECT_FALSE(c.图片框1->decoding());
        EXPECT_TRUE(c.编辑框1->text().isEmpty());
    }
    // An existing file is opened like a dropped one: path box and dialog file name take its path.
    w.openStartFile(green);
    EXPECT_EQ(c.编辑框1->text(), green);
    EXPECT_EQ(c.通用对话框1->fileName, green);
    ASSERT_TRUE(picture::test::settled(*c.图片框1));
    EXPECT_EQ(rt::captureSurface(c.图片框1->client()).pixel(90, 90), qRgb(0, 255, 0));
}

TEST(MainWindowAbout, NamesTheVersionTheLicenceAndTheNotices)
{
    // aboutText is static, so it is checked without building a window.
    const QString text = MainWindow::aboutText();
    EXPECT_TRUE(text.contains(QStringLiteral("TamselPelorin 1.0"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("MIT")));
#ifdef Q_OS_WIN
    // The notice location differs by platform: a licenses folder on Windows, the shared doc folder
    // elsewhere.
    EXPECT_TRUE(text.contains(QStringLiteral("\\licenses")));
#else
    EXPECT_TRUE(text.contains(QStringLiteral("/share/doc/tamselpelorin/copyright")));
#endif
}

TEST_F(ShownWindow, RoundPreviewIsOnTheScreenOnlyAndOutlivesThePicture)
{
    const app::Controls& c = w.controls();
    // The fixed-save bytes and a plain grab are taken before the preview is turned on, for
    // comparison afterwards.
    const picture::Snapshot before = picture::snapshotWindow(c.图片框1, 0, 0);
    // grab renders the widget itself, so the preview's dimming shows in it.
    const QImage plain = c.图片框1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QAction* preview = w.menuCommands().roundPreview;
    ASSERT_TRUE(preview->isCheckable());
    EXPECT_FALSE(preview->isChecked());

    // The action is checkable, so each trigger flips the preview on or off.
    preview->trigger();
    EXPECT_TRUE(preview->isChecked());
    EXPECT_TRUE(c.图片框1->roundPreview());
    // On the screen: a corner of the picture is dimmed, its middle is not.
    const QImage shown = c.图片框1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The corner at (3, 3) is darker under the preview, while the centre at (92, 92) is unchanged.
    EXPECT_LT(qGray(shown.pixel(3, 3)), qGray(plain.pixel(3, 3)));
    EXPECT_EQ(shown.pixel(92, 92), plain.pixel(92, 92));
    // Never in what is saved or copied.
    EXPECT_EQ(picture::snapshotWindow(c.图片框1, 0, 0).bytes, before.bytes);
    // The fixed save bytes stayed the same; the copy below must also match them, so neither
    // includes the preview.
    c.按钮4->setFocus();
    QSignalSpy copied(&w.copyJob(), &render::CopyJob::finished);
    QTest::keyClick(c.按钮4, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(copied.wait(60000));
    // The copied avatar equals the BMP written before the preview, so the preview affects the
    // screen only.
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
              QImage::fromData(before.bytes, "BMP").convertToFormat(QImage::Format_RGB32));

    // Another picture: the preview stays.
    QTemporaryDir dir;
    // Opening another picture keeps the preview state of the box.
    w.openStartFile(writeBmp(dir, QStringLiteral("blue.bmp"), Qt::blue));
    ASSERT_TRUE(picture::test::settled(*c.图片框1));
    EXPECT_TRUE(c.图片框1->roundPreview());
    const QImage blue = c.图片框1->grab().toImage();
    EXPECT_EQ(blue.pixel(92, 92), qRgb(0, 0, 255));
    // The blue picture's corner is still dimmed while its centre is pure blue.
    EXPECT_NE(blue.pixel(3, 3), qRgb(0, 0, 255));

    preview->trigger();
    EXPECT_FALSE(c.图片框1->roundPreview());
    // Turning the preview off makes the corner the picture's own blue again.
    EXPECT_EQ(c.图片框1->grab().toImage().pixel(3, 3), qRgb(0, 0, 255));
}

namespace {

// Two frames on a 30 x 20 screen, red then blue, 100 ms each, looping.
QString writeAnimation(const QTemporaryDir& dir)
{
    // The builder emits a GIF: a 30 x 20 screen with a two-entry palette, red at index 0 and blue
    // at index 1, and a loop count of 0.
    picture::GifBuilder b;
    b.screen(30, 20, {{255, 0, 0}, {0, 0, 255}}).loop(0);
    // Each frame fills all 600 = 30 x 20 pixels with one palette index; a delay of 10 hundredths
    // of a second gives the 100 ms read back after export.
    b.control(1, 10).image({0, 0, 30, 20, std::vector<std::uint8_t>(600, 0), {}});
    b.control(1, 10).image({0, 0, 30, 20, std::vector<std::uint8_t>(600, 1), {}});
    // The file name contains a space, which the open path must handle.
    const QString path = dir.filePath(QStringLiteral("two frames.gif"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(reinterpret_cast<const char*>(b.trailer().bytes().data()), qsizetype(b.bytes().size()));
    return path;
}

// Confirms the save-as dialog on `path` from inside its event loop.
void confirmSaveAs(const QString& path)
{
    // Retries every 10 ms until the save-as dialog is the active modal widget, then selects `path`
    // and accepts it.
    QTimer::singleShot(10, [path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Until the dialog appears, the function re-arms itself through the recursive call.
        if (!dialog)
            return confirmSaveAs(path);
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept(); // the dialog's own accept, as Enter would
    });
}

} // namespace

TEST_F(ShownWindow, SaveAsGifKeepsTheAnimationWithTheFiltersAskedFor)
{
    const app::Controls& c = w.controls();
    QTemporaryDir dir;
    // The animation is opened as a start file, so the box shows it in animated form.
    w.openStartFile(writeAnimation(dir));
    ASSERT_TRUE(picture::test::settled(*c.图片框1));
    ASSERT_TRUE(c.图片框1->isAnimated());
    // Filters asked for are recorded by the filter runner; the black-and-white click records one
    // Gray entry.
    QTest::mouseClick(c.按钮7, Qt::LeftButton); // 滤镜黑白
    ASSERT_EQ(w.filterRunner().applied(), std::vector<filters::FilterKind>{filters::FilterKind::Gray});

    // The save runs as a job; the spy waits for its finished signal.
    QSignalSpy finished(&w.saveJob(), &picture::SaveJob::finished);
    const QString out = dir.filePath(QStringLiteral("avatar.gif"));
    // The confirmation timer is armed before the key press, since the dialog blocks inside
    // keyClick.
    confirmSaveAs(out);
    c.按钮4->setFocus();
    QTest::keyClick(c.按钮4, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(finished.wait(60000));
    // The finished signal's second argument carries the save error, which must be None.
    EXPECT_EQ(finished.at(0).at(1).value<picture::SaveError>(), picture::SaveError::None);

    const QByteArray file = rt::readFileBytes(out);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.constData()),
                                              std::size_t(file.size()));
    // The exported GIF keeps both frames and the loop count of 0.
    EXPECT_EQ(picture::readGifFacts(bytes).images, 2);
    EXPECT_EQ(picture::readGifFacts(bytes).loopCount, std::optional<int>(0));
    // The composer decodes the exported frames in order; next yields false once none remain.
    picture::GifComposer composer(bytes);
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(composer.next());
        EXPECT_EQ(composer.delayMs(), 100);
        // Both frames grey in the middle of the picture: red and blue made grey.
        const std::uint32_t p = composer.image().pixels[std::size_t(60 * 185 + 92)];
        // The shifts take bits 16-23, 8-15 and 0-7 of the pixel at 60 * 185 + 92, column 92 of row
        // 60 for frames 185 pixels wide; all three equal means the red and blue frames were made
        // grey.
        EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF) << frame;
        EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF) << frame;
    }

    // Another picture starts with no filter asked for.
    w.openStartFile(writeBmp(dir, QStringLiteral("green.bmp"), Qt::green));
    // Opening another picture clears the filters asked for.
    EXPECT_TRUE(w.filterRunner().applied().empty());
}

TEST_F(ShownWindow, SaveAsGifOfAStillPictureIsOneFrame)
{
    // The start picture is a still image, so its GIF export must hold exactly one image.
    QSignalSpy finished(&w.saveJob(), &picture::SaveJob::finished);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("still.gif"));
    confirmSaveAs(out);
    w.controls().按钮4->setFocus();
    QTest::keyClick(w.controls().按钮4, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(finished.wait(60000));
    const QByteArray file = rt::readFileBytes(out);
    EXPECT_EQ(picture::readGifFacts({reinterpret_cast<const std::uint8_t*>(file.constData()), std::size_t(file.size())}).images, 1);
}

TEST_F(ShownWindow, ClosingTheWindowCancelsAnAnimationExportAndLeavesNoFile)
{
    const app::Controls& c = w.controls();
    QTemporaryDir dir;
    // A large animation is written to disk and opened, so that its export takes long enough to be
    // interrupted.
    const auto& big = picture::movingBands(500, 50, 2);
    const QString source = dir.filePath(QStringLiteral("bands.gif"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(big.data()), qsizetype(big.size()));
    }
    w.openStartFile(source);
    ASSERT_TRUE(picture::test::settled(*c.图片框1));
    // Sizes of 2000 x 2000 make the export take seconds, so the window can be closed while it
    // runs.
    c.编辑框3->setText(QStringLiteral("2000")); // many seconds of work
    c.编辑框4->setText(QStringLiteral("2000"));
    QSignalSpy finished(&w.saveJob(), &picture::SaveJob::finished);
    const QString out = dir.filePath(QStringLiteral("closed.gif"));
    confirmSaveAs(out);
    c.按钮4->setFocus();
    QTest::keyClick(c.按钮4, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // The save job starts inside the key press, once the confirmation timer has accepted the
    // dialog.
    ASSERT_TRUE(w.saveJob().running());
    QTest::qWait(50);
    // After 50 ms either the progress bar shows or the job is still running, so the close below
    // hits a running export.
    EXPECT_TRUE(c.进度条1->isVisible() || w.saveJob().running());
    w.close();
    // Closing the window cancels the export before close returns.
    EXPECT_FALSE(w.saveJob().running());
    // The 200 ms wait gives a late finished signal time to arrive; none may come.
    QTest::qWait(200);
    EXPECT_EQ(finished.size(), 0);
    // Hidden files are listed too, so a partial or temporary output file would fail the
    // comparison; only the source remains.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("bands.gif")}); // no file, whole or partial
}

// Ctrl+R chooses the square: the dialog's frame has the aspect of the typed
// sizes, 确定 shows the region in the box as a new picture (the filters
// asked for are forgotten), and the fixed save writes what the box shows.
TEST_F(ShownWindow, CtrlRChoosesTheSquareThatTheBoxAndTheSaveShow)
{
    const app::Controls& c = w.controls();
    QTemporaryDir dir;
    // A 400 x 200 picture, red on the left half and blue on the right, so the chosen region shows
    // by its colour.
    QImage halves(400, 200, QImage::Format_RGB32);
    halves.fill(Qt::red);
    QPainter(&halves).fillRect(200, 0, 200, 200, Qt::blue);
    const QString file = dir.filePath(QStringLiteral("halves.bmp"));
    ASSERT_TRUE(halves.save(file, "BMP"));
    w.openStartFile(file);
    ASSERT_TRUE(picture::test::settled(*c.图片框1));
    QTest::mouseClick(c.按钮7, Qt::LeftButton); // 滤镜黑白
    ASSERT_FALSE(w.filterRunner().applied().empty());
    // 370 with the default 185 of 编辑框4 gives the crop frame an aspect of 2.
    c.编辑框3->setText(QStringLiteral("370"));

    double aspect = 0;
    // A zero timer runs at the first turn of the event loop, which happens inside the crop
    // dialog's modal loop started by Ctrl+R.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<crop::CropDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The frame is a QRectF, so the division is in floating point.
        aspect = dialog->frame().width() / dialog->frame().height();
        // Picture coordinates: x from 200 covers the blue half, and 200 x 100 keeps the aspect of
        // 2.
        dialog->setFrame(QRectF(200, 50, 200, 100)); // the blue half's middle
        // Return on the dialog's view confirms the region, as the 确定 button would.
        QTest::keyClick(dialog->view(), Qt::Key_Return);
    });
    c.按钮4->setFocus();
    QTest::keyClick(c.按钮4, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(picture::test::settled(*c.图片框1));
    // 370 / 185 = 2.0 exactly.
    EXPECT_DOUBLE_EQ(aspect, 2.0); // 370 x 185
    ASSERT_TRUE(c.图片框1->region().has_value());
    // The region kept by the box is the chosen frame, converted to integer picture coordinates.
    EXPECT_EQ(c.图片框1->region()->rect, QRect(200, 50, 200, 100));
    EXPECT_TRUE(w.filterRunner().applied().empty());
    // The filters were forgotten with the new region, so the client shows pure blue instead of
    // grey from corner to corner.
    const QImage client = rt::captureSurface(c.图片框1->client());
    EXPECT_EQ(client.pixel(5, 5), qRgb(0, 0, 255)); // blue, no longer grey
    EXPECT_EQ(client.pixel(177, 177), qRgb(0, 0, 255));
    const picture::Snapshot fixed = picture::snapshotWindow(c.图片框1, 0, 0);
    ASSERT_TRUE(fixed.ok());
    // The fixed save writes what the box shows: the saved BMP is blue at (92, 20).
    EXPECT_EQ(QImage::fromData(fixed.bytes, "BMP").pixel(92, 20), qRgb(0, 0, 255));

    // Opening a picture forgets the square; with no picture there is none to choose.
    w.openStartFile(file);
    ASSERT_TRUE(picture::test::settled(*c.图片框1));
    // Reopening a file drops the region, and with a shown picture the region command stays
    // enabled.
    EXPECT_FALSE(c.图片框1->region().has_value());
    EXPECT_TRUE(w.menuCommands().chooseRegion->isEnabled());
    const QString damaged = dir.filePath(QStringLiteral("damaged.bmp"));
    // The file starts with a bitmap signature but holds no picture, so decoding fails.
    ASSERT_TRUE(rt::writeFileBytes(damaged, {QByteArray("BM this is no picture")}));
    w.openStartFile(damaged);
    ASSERT_TRUE(picture::test::settled(*c.图片框1));
    // After a failed open there is no picture, so choosing a region is disabled.
    EXPECT_FALSE(w.menuCommands().chooseRegion->isEnabled());
}

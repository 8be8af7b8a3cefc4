/*
 * Drives ColorPicker and its ColorPopup through real Qt events in a shown window: mouse presses
 * and releases, keys, tooltip help events and application deactivation. The tests check the
 * palette, the marked item, what is chosen or cancelled, the colour dialog path, the Color
 * property, the drawing and where the pop-up is placed. Host owns a window and a picker and
 * records each colorChosen together with the property value read at that moment. open() and
 * settle() bracket each pop-up, since the picker takes the choice from the event loop.
 * whenColorDialogOpens polls for the modal QColorDialog so a test can act on it from inside the
 * dialog's own loop.
 */
#include "app/widgets/color_picker.h"

#include <QApplication>
#include <QColorDialog>
#include <QHelpEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

using app::ColorPicker;
using app::ColorPopup;
using rt::composeRgb;

namespace {

// One palette cell as the user should see it; `name` is UTF-8 and is compared through
// QString::fromUtf8.
struct Expected {
    const char* name;
    int r, g, b;
};

// The palette as the user sees it, cell by cell, row by row.
const Expected kPalette[32] = {
    {"黑色", 0, 0, 0},       {"藏青", 0, 0, 128},     {"墨绿", 0, 128, 0},     {"深青", 0, 128, 128},
    {"红褐", 128, 0, 0},     {"紫红", 128, 0, 128},   {"褐绿", 128, 128, 0},   {"浅灰", 192, 192, 192},
    {"灰色", 128, 128, 128}, {"蓝色", 0, 0, 255},     {"绿色", 0, 255, 0},     {"艳青", 0, 255, 255},
    {"红色", 255, 0, 0},     {"品红", 255, 0, 255},   {"黄色", 255, 255, 0},   {"白色", 255, 255, 255},
    {"蓝灰", 128, 128, 255}, {"藏蓝", 88, 48, 224},   {"嫩绿", 128, 224, 0},   {"青绿", 0, 224, 128},
    {"黄褐", 192, 96, 0},    {"粉红", 255, 168, 255}, {"嫩黄", 216, 216, 0},   {"银白", 236, 236, 236},
    {"紫色", 144, 0, 255},   {"天蓝", 0, 136, 255},   {"灰绿", 128, 160, 128}, {"青蓝", 0, 96, 192},
    {"橙黄", 255, 128, 0},   {"桃红", 255, 80, 128},  {"芙红", 255, 128, 192}, {"深灰", 96, 96, 96},
};

// Valid for cells 0 to 31 only, as kPalette holds 32 entries; builds the rt::Rgb the picker should
// report for that cell.
rt::Rgb expectedColor(int cell) { return composeRgb(kPalette[cell].r, kPalette[cell].g, kPalette[cell].b); }

// Centre of a palette cell: 18 x 18 cells, 7 to a row, inside a 2-pixel edge.
QPoint cellCentre(int cell) { return {2 + (cell % 7) * 18 + 9, 2 + (cell / 7) * 18 + 9}; }

// A shown window with one picker, a record of every colorChosen and the
// colour the picker showed at that moment.
struct Host {
    // Declared before `picker`, so the window exists when the picker is parented to it, and the
    // window's destruction deletes the picker.
    QWidget window;
    ColorPicker* picker = new ColorPicker(&window);
    // Every colour colorChosen carried, in signal order; tests count the entries to check one
    // signal per choice.
    std::vector<rt::Rgb> chosen;
    // The picker's Color property read inside the handler, showing what the picker already held
    // when it signalled.
    std::vector<int> shownWhenChosen;

    // The default, 0,128,128, is cell 3 (深青); the keyboard tests start from it.
    explicit Host(rt::Rgb initial = composeRgb(0, 128, 128))
    {
        window.resize(300, 250);
        // 80 x 22 at (64, 94): ColourIsAControlProperty expects width 80, and (290, 240) in the
        // window lies clear of the picker and of its pop-up.
        picker->setGeometry(64, 94, 80, 22);
        picker->setColor(initial);
        // The connection has no context object, so it lasts until the picker is deleted with the
        // window.
        QObject::connect(picker, &ColorPicker::colorChosen, [this](rt::Rgb c) {
            chosen.push_back(c);
            shownWhenChosen.push_back(rt::readInt(picker, rt::Property::Color));
        });
        window.show();
        // Clicks are sent only after the window is mapped, so they reach it.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~Host()
    {
        // If a test ended with QTest still recording a pressed button, it is released at a point
        // away from the picker so the next test does not start with a held button.
        if (QTestPrivate::qtestMouseButtons != Qt::NoButton)
            QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, QPoint(290, 240));
    }

    // Opens the pop-up as the user does: press and release on the picker.
    ColorPopup* open()
    {
        // The click point is the picker's centre in window coordinates, since its geometry is
        // relative to the window.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, picker->geometry().center());
        ColorPopup* popup = picker->popup();
        EXPECT_NE(popup, nullptr);
        if (popup) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(popup));
        }
        return popup;
    }

    // Lets the picker take the choice (it does so from the event loop) and
    // waits until the pop-up is gone.
    void settle()
    {
        // qWaitFor spins the event loop up to its default timeout; the extra 20 ms lets work
        // queued around the close run before the test checks.
        EXPECT_TRUE(QTest::qWaitFor([&] { return picker->popup() == nullptr; }));
        QTest::qWait(20);
    }
};

// Calls `act` on the colour dialog once it is the modal window, from the
// dialog's own event loop. Returns a flag that tells whether it ran.
std::shared_ptr<bool> whenColorDialogOpens(std::function<void(QColorDialog*)> act)
{
    // Shared with the caller so the flag outlives this call and the timer's slot can still set it
    // later.
    auto ran = std::make_shared<bool>(false);
    // No parent: the timer goes only through deleteLater below, either when the dialog appears or
    // after five seconds.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // Polls every 10 ms; the timer also fires inside the dialog's own event loop, which is where
    // `act` must run.
    QObject::connect(timer, &QTimer::timeout, [timer, act, ran] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopping first keeps a later tick from running `act` twice; deleteLater rather than
        // delete keeps the timer alive while this slot still runs.
        timer->stop();
        timer->deleteLater();
        *ran = true;
        act(dialog);
    });
    timer->start();
    // The single shot has the timer as context, so it never fires once the timer is deleted;
    // otherwise polling ends after five seconds.
    QTimer::singleShot(5000, timer, [timer] { timer->deleteLater(); });
    return ran;
}

} // namespace

// For each of the 32 cells this checks the name, the colour, and that paletteIndexOf maps the
// colour back to its index; (1, 2, 3) is in no cell and gives -1.
TEST(ColorPalette, CellsHoldTheNamedColoursInOrder)
{
    const auto& palette = app::colorPalette();
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(palette[size_t(i)].name, QString::fromUtf8(kPalette[i].name)) << i;
        EXPECT_EQ(palette[size_t(i)].color, expectedColor(i)) << i;
        EXPECT_EQ(app::paletteIndexOf(expectedColor(i)), i);
    }
    EXPECT_EQ(app::paletteIndexOf(composeRgb(1, 2, 3)), -1);
}

// Every cell, driven through a real pop-up: the tooltip names the colour,
// and a click on the cell gives that colour.
TEST(ColorPicker, EachCellShowsItsNameAndAClickChoosesItsColour)
{
    // Starts on a colour that is in no cell; chosen grows by exactly one per cell, so its size
    // checks one signal per click.
    Host host(composeRgb(1, 2, 3));
    for (int cell = 0; cell < 32; ++cell) {
        SCOPED_TRACE(cell);
        ColorPopup* popup = host.open();
        ASSERT_NE(popup, nullptr);
        const QPoint at = cellCentre(cell);

        // The help event goes straight to the pop-up with the cell's global position, so the
        // tooltip is produced without waiting for a hover.
        QHelpEvent help(QEvent::ToolTip, at, popup->mapToGlobal(at));
        QCoreApplication::sendEvent(popup, &help);
        EXPECT_EQ(QToolTip::text(), QString::fromUtf8(kPalette[cell].name));
        // Hidden so that each cell's check reads a tooltip shown for that cell.
        QToolTip::hideText();

        // Hovering alone moves the mark to the cell under the pointer.
        QTest::mouseMove(popup->windowHandle(), at);
        EXPECT_EQ(popup->markedItem(), cell);
        QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, at);
        host.settle();
        ASSERT_EQ(host.chosen.size(), size_t(cell + 1));
        EXPECT_EQ(host.chosen.back(), expectedColor(cell));
        EXPECT_EQ(host.picker->color(), expectedColor(cell));
    }
}

TEST(ColorPicker, PopupLiesBelowThePickerAndHoldsGridAndOtherBox)
{
    Host host;
    ColorPopup* popup = host.open();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isWindow());
    // The pop-up's top-left is the picker's bottom-left corner in global coordinates.
    EXPECT_EQ(popup->geometry().topLeft(), host.picker->mapToGlobal(QPoint(0, host.picker->height())));
    // 130 pixels: a 2-pixel edge on each side plus seven 18-pixel cells.
    EXPECT_EQ(popup->width(), 2 * 2 + 7 * 18);
    // The "其它颜色..." box lies below the grid, across the pop-up.
    const QRect other = popup->itemRect(ColorPopup::kOtherItem);
    // 92 is the bottom of the fifth row: 32 cells at 7 a row fill rows 0 to 4, the last row
    // holding cells 28 to 31.
    EXPECT_GE(other.top(), 2 + 5 * 18);
    // 126, the width of the grid.
    EXPECT_EQ(other.width(), 7 * 18);
    EXPECT_EQ(popup->itemAt(other.center()), ColorPopup::kOtherItem);
    QTest::keyClick(popup, Qt::Key_Escape);
    host.settle();
}

TEST(ColorPicker, PopupMarksTheCurrentColourOrTheOtherBox)
{
    struct Case {
        rt::Rgb color;
        int marked;
    };
    // Only exact matches are marked: 0,128,129 differs from cell 3 by one in blue, so the box is
    // marked.
    const Case cases[] = {
        {composeRgb(0, 128, 128), 3},  {composeRgb(0, 0, 0), 0},
        {composeRgb(88, 48, 224), 17}, {composeRgb(96, 96, 96), 31},
        {composeRgb(1, 2, 3), ColorPopup::kOtherItem},
        // Near a palette colour is not the palette colour.
        {composeRgb(0, 128, 129), ColorPopup::kOtherItem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        // A fresh Host per case, so each pop-up opens on that case's colour.
        Host host(c.color);
        ColorPopup* popup = host.open();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->markedItem(), c.marked);
        QTest::keyClick(popup, Qt::Key_Escape);
        host.settle();
        EXPECT_TRUE(host.chosen.empty());
    }
}

// Keys move the mark and confirm it; each row starts on the picker's colour
// "深青" (cell 3).
TEST(ColorPicker, KeysMoveTheMarkAndConfirmIt)
{
    struct Case {
        const char* what;
        std::vector<Qt::Key> keys;
        int cell;
    };
    // Traced from cell 3 (row 0, column 3): Down adds 7, so Down, Down, Right gives 10, 17, 18;
    // Left stops at 0 without wrapping; five Downs pass 10, 17, 24 and 31 to the box, and Up
    // returns to 31.
    const Case cases[] = {
        {"Enter on the current colour", {Qt::Key_Return}, 3},
        {"keypad Enter", {Qt::Key_Enter}, 3},
        {"Space", {Qt::Key_Space}, 3},
        {"Right", {Qt::Key_Right, Qt::Key_Return}, 4},
        {"Left", {Qt::Key_Left, Qt::Key_Space}, 2},
        {"Down", {Qt::Key_Down, Qt::Key_Return}, 10},
        {"Up stays in the first row", {Qt::Key_Up, Qt::Key_Return}, 3},
        {"Down twice, Right", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Return}, 18},
        {"Left past the start stays", {Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Return}, 0},
        {"Down to the box and back up",
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return},
         31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host host(composeRgb(0, 128, 128));
        ColorPopup* popup = host.open();
        ASSERT_NE(popup, nullptr);
        for (Qt::Key key : c.keys)
            QTest::keyClick(popup, key);
        host.settle();
        // Exactly one signal per confirmed key sequence.
        ASSERT_EQ(host.chosen.size(), 1u);
        EXPECT_EQ(host.chosen[0], expectedColor(c.cell));
    }
}

TEST(ColorPicker, ArrowsReachTheOtherBoxFromTheLastRow)
{
    Host host(composeRgb(96, 96, 96)); // cell 31, last of the fifth row
    ColorPopup* popup = host.open();
    ASSERT_NE(popup, nullptr);
    // Down from the last row leaves the grid for the box.
    QTest::keyClick(popup, Qt::Key_Down);
    EXPECT_EQ(popup->markedItem(), ColorPopup::kOtherItem);
    QTest::keyClick(popup, Qt::Key_Up); // column 3 has a cell in the fifth row
    EXPECT_EQ(popup->markedItem(), 31);
    // Right from cell 31, the last cell, also reaches the box.
    QTest::keyClick(popup, Qt::Key_Right);
    EXPECT_EQ(popup->markedItem(), ColorPopup::kOtherItem);
    QTest::keyClick(popup, Qt::Key_Escape);
    host.settle();
}

TEST(ColorPicker, ChoosingTheShownColourStillRaisesColorChosen)
{
    Host host(composeRgb(88, 48, 224));
    ColorPopup* popup = host.open();
    ASSERT_NE(popup, nullptr);
    // Cell 17 holds the colour already shown.
    QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, cellCentre(17));
    host.settle();
    ASSERT_EQ(host.chosen.size(), 1u);
    EXPECT_EQ(host.chosen[0], composeRgb(88, 48, 224));
}

TEST(ColorPicker, HandlerAlreadySeesTheNewColour)
{
    Host host(composeRgb(0, 0, 0));
    ColorPopup* popup = host.open();
    ASSERT_NE(popup, nullptr);
    QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, cellCentre(12)); // 红色
    host.settle();
    ASSERT_EQ(host.shownWhenChosen.size(), 1u);
    // The picker already holds red when the handler runs: the property read inside it equals red's
    // value.
    EXPECT_EQ(host.shownWhenChosen[0], int(composeRgb(255, 0, 0)));
}

TEST(ColorPicker, EscapeCancels)
{
    Host host(composeRgb(0, 0, 255));
    ColorPopup* popup = host.open();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Right); // the mark moves, but nothing is confirmed
    QTest::keyClick(popup, Qt::Key_Escape);
    host.settle();
    EXPECT_TRUE(host.chosen.empty());
    EXPECT_EQ(host.picker->color(), composeRgb(0, 0, 255));
}

// Clicks outside the pop-up, as the window system delivers them to the
// pop-up that holds the mouse: each cancels.
TEST(ColorPicker, ClickOutsideCancels)
{
    struct Case {
        const char* what;
        QPoint pressAt, releaseAt; // in the pop-up's coordinates
    };
    // (-30, 40) lies left of the pop-up; (200, 300) lies beyond its 130-pixel width.
    const Case cases[] = {
        {"press and release outside", {-30, 40}, {-30, 40}},
        {"press on a cell, release outside", cellCentre(12), {200, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host host(composeRgb(0, 0, 255));
        ColorPopup* popup = host.open();
        ASSERT_NE(popup, nullptr);
        QTest::mousePress(popup->windowHandle(), Qt::LeftButton, {}, c.pressAt);
        // If the press alone closed the pop-up, the release goes to the main window at a point
        // clear of the picker, so no button stays held.
        if (host.picker->popup())
            QTest::mouseRelease(popup->windowHandle(), Qt::LeftButton, {}, c.releaseAt);
        else
            QTest::mouseRelease(host.window.windowHandle(), Qt::LeftButton, {}, QPoint(290, 240));
        host.settle();
        EXPECT_TRUE(host.chosen.empty());
        EXPECT_EQ(host.picker->color(), composeRgb(0, 0, 255));
    }
}

// Only the left button's release decides, wherever the press was: inside
// it confirms the item under the pointer, outside it cancels; the right
// button does nothing at all.
TEST(ColorPicker, TheLeftReleaseDecides)
{
    enum Outcome { StaysOpen, Confirms, Cancels };
    struct Case {
        const char* what;
        Qt::MouseButton button;
        QPoint pressAt, releaseAt; // in the pop-up's coordinates
        Outcome outcome;
    };
    const QPoint outside(-30, 40);
    // The start colour 0,0,255 is cell 9, so only a confirmed release on cell 12 changes it; a
    // press on cell 3 is overridden by the release on cell 12.
    const Case cases[] = {
        {"left press outside, release on a cell", Qt::LeftButton, outside, cellCentre(12), Confirms},
        {"left press on a cell, release on another", Qt::LeftButton, cellCentre(3), cellCentre(12), Confirms},
        {"left press on a cell, release outside", Qt::LeftButton, cellCentre(12), outside, Cancels},
        {"right click outside", Qt::RightButton, outside, outside, StaysOpen},
        {"right click on a cell", Qt::RightButton, cellCentre(12), cellCentre(12), StaysOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host host(composeRgb(0, 0, 255));
        ColorPopup* popup = host.open();
        ASSERT_NE(popup, nullptr);
        QTest::mousePress(popup->windowHandle(), c.button, {}, c.pressAt);
        ASSERT_EQ(host.picker->popup(), popup) << "a press alone decides nothing";
        QTest::mouseRelease(popup->windowHandle(), c.button, {}, c.releaseAt);
        // The right button leaves the pop-up open; Escape then closes it so settle can finish.
        if (c.outcome == StaysOpen) {
            QTest::qWait(20);
            EXPECT_EQ(host.picker->popup(), popup);
            QTest::keyClick(popup, Qt::Key_Escape);
        }
        host.settle();
        if (c.outcome == Confirms)
            EXPECT_EQ(host.chosen, std::vector<rt::Rgb>{expectedColor(12)});
        else
            EXPECT_TRUE(host.chosen.empty());
        // Only a confirmation changes the colour.
        EXPECT_EQ(host.picker->color(), c.outcome == Confirms ? expectedColor(12) : composeRgb(0, 0, 255));
    }
}

TEST(ColorPicker, ClickOnThePickerWhileOpenClosesWithoutReopening)
{
    Host host;
    ASSERT_NE(host.open(), nullptr);
    // The user clicks the picker itself again; the pop-up holds the mouse,
    // so press and release both reach it, and the release outside cancels.
    const QPoint onPicker = host.picker->geometry().center();
    QTest::mousePress(host.window.windowHandle(), Qt::LeftButton, {}, onPicker);
    // The press alone leaves the pop-up open.
    ASSERT_NE(host.picker->popup(), nullptr);
    QTest::mouseRelease(host.window.windowHandle(), Qt::LeftButton, {}, onPicker);
    host.settle();
    EXPECT_EQ(host.picker->popup(), nullptr);
    EXPECT_TRUE(host.chosen.empty());
}

TEST(ColorPicker, LosingActivationCancels)
{
    Host host(composeRgb(0, 0, 255));
    ColorPopup* popup = host.open();
    ASSERT_NE(popup, nullptr);
    // Sent straight to qApp, as the event the application receives when it loses activation.
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(qApp, &deactivate);
    host.settle();
    EXPECT_TRUE(host.chosen.empty());
    EXPECT_EQ(host.picker->color(), composeRgb(0, 0, 255));
}

TEST(ColorPicker, OtherColoursOpensTheColourDialogOnTheCurrentColour)
{
    Host host(composeRgb(1, 2, 3));
    ColorPopup* popup = host.open();
    ASSERT_NE(popup, nullptr);
    // (1, 2, 3) is in no cell, so the box is marked and Return opens the dialog.
    ASSERT_EQ(popup->markedItem(), ColorPopup::kOtherItem);

    QColor startedOn;
    bool nonNative = false;
    Qt::WindowModality modality = Qt::NonModal;
    // Runs inside the dialog's loop: records how the dialog opened, picks 10,20,30 and accepts.
    auto ran = whenColorDialogOpens([&](QColorDialog* dialog) {
        startedOn = dialog->currentColor();
        nonNative = dialog->testOption(QColorDialog::DontUseNativeDialog);
        modality = dialog->windowModality();
        dialog->setCurrentColor(QColor(10, 20, 30));
        dialog->accept();
    });
    QTest::keyClick(popup, Qt::Key_Return);
    // Waits, running events, until the dialog's accept has led to colorChosen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.chosen.empty(); }));
    EXPECT_TRUE(*ran);
    EXPECT_EQ(startedOn, QColor(1, 2, 3));
    EXPECT_TRUE(nonNative);
    EXPECT_EQ(modality, Qt::ApplicationModal);
    ASSERT_EQ(host.chosen.size(), 1u);
    EXPECT_EQ(host.chosen[0], composeRgb(10, 20, 30));
    EXPECT_EQ(host.picker->color(), composeRgb(10, 20, 30));
    // No modal window is left once the dialog has closed.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ColorPicker, OkInTheColourDialogOnTheSameColourStillRaisesColorChosen)
{
    Host host(composeRgb(1, 2, 3));
    ColorPopup* popup = host.open();
    ASSERT_NE(popup, nullptr);
    // Accepting without a change keeps 1,2,3, and the signal still comes.
    auto ran = whenColorDialogOpens([](QColorDialog* dialog) { dialog->accept(); });
    // A click on the box's centre opens the dialog just as Return does.
    QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {},
                      popup->itemRect(ColorPopup::kOtherItem).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.chosen.empty(); }));
    EXPECT_EQ(host.chosen[0], composeRgb(1, 2, 3));
}

TEST(ColorPicker, CancelInTheColourDialogChangesNothing)
{
    Host host(composeRgb(0, 128, 128));
    ColorPopup* popup = host.open();
    ASSERT_NE(popup, nullptr);
    auto ran = whenColorDialogOpens([](QColorDialog* dialog) {
        dialog->setCurrentColor(QColor(200, 100, 50));
        dialog->reject();
    });
    // From the marked "深青" down to the box, then Space.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(popup, Qt::Key_Down);
    // Five Downs from cell 3 pass 10, 17, 24 and 31, ending on the box.
    ASSERT_EQ(popup->markedItem(), ColorPopup::kOtherItem);
    QTest::keyClick(popup, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *ran; }));
    // Gives any late signal time to arrive before checking that none came.
    QTest::qWait(50);
    EXPECT_TRUE(host.chosen.empty());
    EXPECT_EQ(host.picker->color(), composeRgb(0, 128, 128));
    EXPECT_EQ(host.picker->popup(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ColorPicker, PickerGoneWhileTheColourDialogIsOpen)
{
    // Held by unique_ptr so the dialog handler can destroy the whole Host from inside the dialog's
    // loop.
    auto host = std::make_unique<Host>(composeRgb(1, 2, 3));
    ColorPopup* popup = host->open();
    ASSERT_NE(popup, nullptr);
    // Another handler, run inside the dialog's event loop, closes the
    // window; the dialog goes with it and nothing is raised afterwards.
    auto ran = whenColorDialogOpens([&](QColorDialog*) { host.reset(); });
    QTest::keyClick(popup, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *ran; }));
    // After the reset `host` is null, so only the absence of a modal window is checked.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ColorPicker, ColourIsAControlProperty)
{
    Host host(composeRgb(0, 0, 0));
    // Black reads as 0 through the Color property.
    EXPECT_EQ(rt::readInt(host.picker, rt::Property::Color), 0);
    rt::writeProperty(host.picker, rt::Property::Color, int(composeRgb(88, 48, 224)));
    EXPECT_EQ(host.picker->color(), composeRgb(88, 48, 224));
    EXPECT_EQ(rt::readInt(host.picker, rt::Property::Color), int(composeRgb(88, 48, 224)));
    // A colour value's top byte is 0: stray bits there are dropped.
    rt::writeProperty(host.picker, rt::Property::Color, int(0x7F0000FF));
    // 0x7F0000FF loses its top byte and reads back as 0xFF.
    EXPECT_EQ(rt::readInt(host.picker, rt::Property::Color), 0xFF);
    // Setting the colour is no choice by the user.
    EXPECT_TRUE(host.chosen.empty());
    // Geometry still comes from the standard properties.
    EXPECT_EQ(rt::readInt(host.picker, rt::Property::Width), 80);
}

TEST(ColorPicker, DrawsTheColourInsideTheWhiteBox)
{
    Host host(composeRgb(255, 0, 0));
    const QImage shown = host.picker->grab().toImage();
    // (20, 11) is inside the colour area of the 80 x 22 picker; (3, 11) and (4, 11) sample the
    // white box and its outline.
    EXPECT_EQ(QColor(shown.pixel(20, 11)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shown.pixel(3, 11)), QColor(Qt::white));     // the box
    EXPECT_EQ(QColor(shown.pixel(4, 11)), QColor(Qt::black));     // the outline
    rt::writeProperty(host.picker, rt::Property::Color, int(composeRgb(0, 0, 255)));
    // Writing the property repaints the picker: a fresh grab shows blue at the same point.
    EXPECT_EQ(QColor(host.picker->grab().toImage().pixel(20, 11)), QColor(0, 0, 255));
}

TEST(ColorPopupPlacement, ShiftsOntoTheScreen)
{
    // fitOnScreen is checked on its own, with the pop-up's 130 x 116 size.
    const QRect screen(0, 0, 1024, 768);
    const QSize size(130, 116);
    struct Case {
        const char* what;
        QPoint anchor, expected;
    };
    // A pop-up that would pass an edge is pushed back inside: anchor x 1000 gives 1024 - 130 =
    // 894, and x -40 gives 0.
    const Case cases[] = {
        {"room enough", {100, 200}, {100, 200}},
        {"right edge", {1000, 200}, {1024 - 130, 200}},
        {"bottom edge", {100, 700}, {100, 768 - 116}},
        {"bottom-right corner", {1000, 760}, {1024 - 130, 768 - 116}},
        {"left of the screen", {-40, 200}, {0, 200}},
        {"exactly fits", {1024 - 130, 768 - 116}, {1024 - 130, 768 - 116}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::fitOnScreen(c.anchor, size, screen), c.expected) << c.what;
    // A second screen to the right of the first.
    EXPECT_EQ(app::fitOnScreen({2250, 100}, size, QRect(1024, 0, 1280, 1024)), QPoint(1024 + 1280 - 130, 100));
    // Here 900 lies left of the second screen and is moved to its edge at 1024; above, 2250 + 130
    // passes its right edge at 2304 and gives 2174.
    EXPECT_EQ(app::fitOnScreen({900, 100}, size, QRect(1024, 0, 1280, 1024)), QPoint(1024, 100));
}

TEST(ColorPicker, PopupNearTheScreenEdgeStaysOnTheScreen)
{
    Host host;
    const QRect area = host.picker->screen()->availableGeometry();
    // Puts the window near the bottom-right of the available area, so a pop-up placed below the
    // picker would run off it.
    host.window.move(area.right() - 100, area.bottom() - 60);
    // Waits until the window system has applied the move.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.window.pos() != QPoint(); }));
    host.picker->move(host.window.width() - 90, host.window.height() - 30);
    ColorPopup* popup = nullptr;
    host.picker->openPopup();
    popup = host.picker->popup();
    ASSERT_NE(popup, nullptr);
    // The whole frame, not just the client area, must lie inside the available area.
    EXPECT_TRUE(area.contains(popup->frameGeometry())) << popup->frameGeometry().x() << ","
                                                       << popup->frameGeometry().y();
    QTest::keyClick(popup, Qt::Key_Escape);
    host.settle();
}

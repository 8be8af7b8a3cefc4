// The dialog that chooses the square: where it opens, its keys (inside the
// dialog, the slider's arrows only while it has the focus), the mouse and
// the wheel, a turn and a mirror, and 确定 / 取消 / 整张图片 with the wait
// for the caller's answer.

#include "crop/crop_dialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace crop;

namespace {

// Fills each quarter with its own colour (left-top red, left-bottom green, right-top blue,
// right-bottom yellow), so a turn or mirror would move the colours visibly; with odd sizes, w / 2
// and h / 2 round down and the right and bottom quarters get the extra pixels.
QImage quadrants(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, x < w / 2 ? (y < h / 2 ? 0xFFFF0000 : 0xFF00FF00) : (y < h / 2 ? 0xFF0000FF : 0xFFFFFF00));
    return image;
}

// All frames and regions in these tests are in the 400 x 300 size given here, not in the 200 x 150
// pixels of the copy; aspect is the frame's width over its height.
CropDialog::Setup photo(std::optional<picture::Region> region = std::nullopt, double aspect = 1.0)
{
    // Shown from a copy at half its size, as the box keeps a large JPEG.
    return {quadrants(200, 150), QSize(400, 300), aspect, region, false};
}

// Records every apply call's region and counts abandon calls, so each test can check what the
// dialog handed to its caller.
struct ShownDialog : ::testing::Test {
    std::unique_ptr<CropDialog> dialog;
    std::vector<std::optional<picture::Region>> applied;
    int abandoned = 0;

    // Reassigning the pointer destroys any dialog opened before, so a test can open again with
    // another setup; an ASSERT failing here returns only from open, not from the test.
    void open(CropDialog::Setup setup)
    {
        // The callbacks are set before the dialog shows, so no apply or abandon can happen unseen.
        dialog = std::make_unique<CropDialog>(std::move(setup));
        dialog->apply = [this](const std::optional<picture::Region>& r) { applied.push_back(r); };
        dialog->abandon = [this] { ++abandoned; };
        dialog->show();
        // Keys and mouse events sent before the window is exposed could be lost, and the view
        // needs the focus for the key tests.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        dialog->view()->setFocus();
    }
    void SetUp() override { open(photo()); }
};

} // namespace

TEST_F(ShownDialog, OpensOnTheLargestCentredFrameOrTheOneChosenBefore)
{
    // Largest square in 400 x 300 is 300 high; centred across: (400 - 300) / 2 = 50 on the left, 0
    // on top.
    EXPECT_EQ(dialog->frame(), QRectF(50, 0, 300, 300));
    EXPECT_EQ(dialog->region(), (picture::Region{0, false, QRect(50, 0, 300, 300)}));
    EXPECT_GE(dialog->view()->width(), 480);
    EXPECT_GE(dialog->view()->height(), 480);

    const picture::Region before{1, true, QRect(100, 150, 100, 100)};
    open(photo(before));
    EXPECT_EQ(dialog->region(), before);
    // Sizes of another aspect since: the same middle, the new aspect.
    open(photo(before, 2.0));
    // Centre of (100, 150, 100, 100) is (150, 200); the new frame keeps it while taking width = 2
    // x height.
    EXPECT_EQ(dialog->frame().center(), QRectF(100, 150, 100, 100).center());
    EXPECT_DOUBLE_EQ(dialog->frame().width(), 2 * dialog->frame().height());
}

TEST_F(ShownDialog, ArrowsMoveByOnePixelShiftByTenPlusAndMinusZoomAboutTheCentre)
{
    dialog->setFrame(QRectF(100, 100, 100, 100));
    QWidget* view = dialog->view();
    // Traced: Left gives x 99, Shift+Down gives y 110, Up gives y 109, Shift+Right gives x 109.
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(dialog->frame(), QRectF(99, 100, 100, 100));
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(dialog->frame(), QRectF(99, 110, 100, 100));
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(dialog->frame(), QRectF(109, 109, 100, 100));

    const QPointF centre = dialog->frame().center();
    // Plus shrinks the frame by a factor 1.1 (100 to about 90.91) and Minus undoes it, both
    // keeping the centre.
    QTest::keyClick(view, Qt::Key_Plus);
    EXPECT_NEAR(dialog->frame().width(), 100 / 1.1, 1e-9);
    EXPECT_EQ(dialog->frame().center(), centre);
    QTest::keyClick(view, Qt::Key_Minus);
    EXPECT_NEAR(dialog->frame().width(), 100, 1e-9);
    EXPECT_EQ(dialog->frame().center(), centre);

    // From a button too: the keys act anywhere inside the dialog.
    dialog->okButton()->setFocus();
    // The arrow moves the frame even with the OK button focused, and must not press it: nothing is
    // applied.
    QTest::keyClick(dialog->okButton(), Qt::Key_Right);
    EXPECT_EQ(dialog->frame().center(), centre + QPointF(1, 0));
    EXPECT_TRUE(applied.empty());
}

TEST_F(ShownDialog, TheSliderZoomsAndTakesTheArrowsOnlyWithTheFocus)
{
    dialog->setFrame(QRectF(100, 50, 200, 200));
    QSlider* slider = dialog->zoomSlider();
    // With this 400 x 300 picture the slider runs from 0 (300 wide, the largest square) to 100 (16
    // wide); zoomPosition turns a width into that position.
    EXPECT_EQ(slider->value(), zoomPosition(200, QSize(400, 300), 1.0));
    const QPointF centre = dialog->frame().center();
    slider->setValue(100);
    EXPECT_NEAR(dialog->frame().width(), 16, 1e-9); // the smallest frame
    EXPECT_EQ(dialog->frame().center(), centre);
    slider->setValue(0);
    EXPECT_NEAR(dialog->frame().width(), 300, 1e-9); // the largest

    slider->setValue(50);
    slider->setFocus();
    const QRectF before = dialog->frame();
    // With the focus the slider takes Right itself: 50 becomes 51 and the frame shrinks about its
    // centre instead of moving one pixel.
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(slider->value(), 51);
    EXPECT_LT(dialog->frame().width(), before.width()); // zoomed, not moved
    EXPECT_NEAR(dialog->frame().center().x(), before.center().x(), 1e-9);
    EXPECT_NEAR(dialog->frame().center().y(), before.center().y(), 1e-9);
}

TEST_F(ShownDialog, TheMouseDragsAndResizesTheWheelZoomsAboutThePointer)
{
    dialog->setFrame(QRectF(100, 100, 100, 100));
    CropView* view = dialog->view();
    // Drag from inside the frame: it moves by as many picture pixels.
    const QPoint inside = view->toView({150, 150}).toPoint();
    const QPointF picked = view->toPicture(inside);
    QTest::mousePress(view, Qt::LeftButton, {}, inside);
    const QPoint to = view->toView(picked + QPointF(40, -30)).toPoint();
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    const QPointF moved = view->toPicture(to) - picked;
    EXPECT_NEAR(dialog->frame().left(), 100 + moved.x(), 1e-6);
    EXPECT_NEAR(dialog->frame().top(), 100 + moved.y(), 1e-6);

    // A corner resizes, the opposite corner stays.
    dialog->setFrame(QRectF(100, 100, 100, 100));
    const QPoint corner = view->toView({200, 200}).toPoint();
    // Only a press on a handle resizes; a press elsewhere inside the frame would drag it as above.
    EXPECT_EQ(view->handleAt(corner), Handle::BottomRight);
    QTest::mousePress(view, Qt::LeftButton, {}, corner);
    const QPoint out = view->toView({250, 240}).toPoint();
    QTest::mouseMove(view, out);
    QTest::mouseRelease(view, Qt::LeftButton, {}, out);
    EXPECT_EQ(dialog->frame().topLeft(), QPointF(100, 100));
    // The top-left corner (100, 100) stays fixed, so the width follows the pointer's x; the height
    // follows the width as the aspect is 1.
    EXPECT_NEAR(dialog->frame().width(), view->toPicture(out).x() - 100, 1e-6);
    EXPECT_DOUBLE_EQ(dialog->frame().width(), dialog->frame().height());

    // The wheel zooms about the picture point under the pointer.
    dialog->setFrame(QRectF(100, 100, 100, 100));
    // Rounded through the view first so the wheel event's point and the expected point agree; 120
    // is one wheel notch, zooming in by 1.1.
    const QPointF under = view->toPicture(view->toView({120, 180}));
    QWheelEvent wheel(view->toView(under), view->mapToGlobal(view->toView(under)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    const QRectF f = dialog->frame();
    EXPECT_NEAR(f.width(), 100 / 1.1, 1e-9);
    // The point under the pointer keeps its fraction across the frame: (under.x - 100) / 100 of
    // the old width equals its fraction of the new one.
    EXPECT_NEAR(f.left() + (under.x() - 100) / 100 * f.width(), under.x(), 1e-9);
    EXPECT_NEAR(f.top() + (under.y() - 100) / 100 * f.height(), under.y(), 1e-9);
}

TEST_F(ShownDialog, TurnsAndMirrorsAsShown)
{
    dialog->setFrame(QRectF(10, 20, 100, 100));
    // Turning (true) in a 400 x 300 picture: the new x is 300 - (20 + 100) = 180 and the new y is
    // the old x, 10, in the turned 300 x 400 picture.
    dialog->turn(true);
    EXPECT_EQ(dialog->region(), (picture::Region{1, false, QRect(180, 10, 100, 100)}));
    dialog->mirror();
    // Mirroring across the turned width 300: 300 - (180 + 100) = 20.
    EXPECT_EQ(dialog->region(), (picture::Region{1, true, QRect(20, 10, 100, 100)}));
    // Under the mirror, what shows still turns the way asked: the picture
    // turns back, and the frame follows what shows.
    dialog->turn(true);
    EXPECT_EQ(dialog->region().quarterTurns, 0);
    EXPECT_TRUE(dialog->region().mirrored);
    // The mirrored frame shows at (20, 10) of 300 x 400; turning what shows: x = 400 - (10 + 100)
    // = 290, y = 20, and the quarter turns return to 0.
    EXPECT_EQ(dialog->region().rect, QRect(290, 20, 100, 100));
}

TEST_F(ShownDialog, ReturnAppliesAndWaitsForTheAnswer)
{
    dialog->setFrame(QRectF(100, 100, 100, 100));
    QTest::keyClick(dialog->view(), Qt::Key_Return);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], (picture::Region{0, false, QRect(100, 100, 100, 100)}));
    EXPECT_TRUE(dialog->waiting());
    EXPECT_TRUE(dialog->isVisible());
    // While waiting the dialog stays open with a busy cursor until applied is called.
    EXPECT_EQ(dialog->cursor().shape(), Qt::BusyCursor);
    // Meanwhile nothing happens: no key moves the frame, no second apply.
    QTest::keyClick(dialog->view(), Qt::Key_Left);
    QTest::keyClick(dialog->view(), Qt::Key_Return);
    EXPECT_EQ(dialog->frame(), QRectF(100, 100, 100, 100));
    EXPECT_EQ(applied.size(), 1u);
    // An empty message means success: the dialog closes as Accepted.
    dialog->applied({});
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(ShownDialog, EscapeLeavesWithoutAChangeAndAbandonsAWait)
{
    // Escape before any apply closes as Rejected and does not call abandon, which is only for a
    // wait in progress.
    QTest::keyClick(dialog->view(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(abandoned, 0);

    open(photo());
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    ASSERT_EQ(applied.size(), 1u);
    // Sent to the dialog itself, not the view, after OK has started a wait.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(abandoned, 1);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(ShownDialog, TheWholePictureAndAFailedRegion)
{
    QTest::mouseClick(dialog->wholeButton(), Qt::LeftButton);
    ASSERT_EQ(applied.size(), 1u);
    // Whole picture is applied as no region at all.
    EXPECT_FALSE(applied[0].has_value());
    dialog->applied({});
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    open(photo());
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    QString told;
    // A zero timer runs inside the message box's own loop that applied opens; accepting the box
    // lets applied return.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            told = box->text();
            box->accept();
        }
    });
    // A message means failure: it is shown to the user and the dialog ends Rejected.
    dialog->applied(QStringLiteral("数据已损坏"));
    EXPECT_TRUE(told.contains(QStringLiteral("数据已损坏")));
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

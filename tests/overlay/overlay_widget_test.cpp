// The overlay widget: its operations on the settings, geometry, properties
// read through the run-time services, repaint rules, the gradient as painted
// and the painted-on layer of the parent's surface.
#include "tests/overlay/overlay_test_util.h"
#include "runtime/surface.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <climits>
#include <functional>
#include <gtest/gtest.h>

using namespace overlay;
using namespace overlay::test;

namespace {

// Fixture with a 183 x 183 parent and one overlay box on it. Both are members, so each test starts
// with a fresh pair at the initial settings.
class Overlay : public ::testing::Test {
protected:
    void SetUp() override { parent.resize(183, 183); }

    // Covers the parent's painted-on layer with opaque red.
    void paintLayerRed()
    {
        // Every pixel of the layer becomes opaque red, so any pixel whose alpha later reads 0 was
        // erased by the overlay.
        QImage red(parent.size(), QImage::Format_ARGB32_Premultiplied);
        red.fill(Qt::red);
        rt::paintedLayer(&parent).put(red);
    }

    // Checks that the layer is clear exactly inside `erased` (parent
    // coordinates) and still red elsewhere.
    ::testing::AssertionResult layerErasedExactly(const QRegion& erased)
    {
        const QImage& layer = rt::paintedLayer(&parent).image();
        for (int y = 0; y < layer.height(); ++y)
            for (int x = 0; x < layer.width(); ++x) {
                // Only an alpha of exactly 0 counts as erased; a partly transparent pixel counts
                // as kept.
                const bool clear = qAlpha(layer.pixel(x, y)) == 0;
                // A mismatch either way fails, whether a pixel is erased outside the region or
                // kept inside it. Only the first mismatch is reported.
                if (clear != erased.contains(QPoint(x, y)))
                    return ::testing::AssertionFailure()
                           << "layer at " << x << "," << y << (clear ? " erased" : " kept");
            }
        return ::testing::AssertionSuccess();
    }

    QWidget parent;
    OverlayWidget box{&parent};
};

// Counts the paint events of a widget and remembers their areas.
class PaintSpy : public QObject {
public:
    // The filter is installed in the constructor, so paint events delivered before the spy exists
    // are not counted.
    explicit PaintSpy(QWidget* w) { w->installEventFilter(this); }
    QList<QRect> rects;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            rects.append(static_cast<QPaintEvent*>(e)->rect());
        // Returning false lets the event reach the widget, so the spy only observes and never
        // changes painting.
        return false;
    }
};

} // namespace

// The box starts at the initial settings, which equal a default-constructed OverlayLabel.
TEST_F(Overlay, StartsWithTheInitialSettingsAtItsPlace)
{
    EXPECT_EQ(box.parentWidget(), &parent);
    EXPECT_EQ(box.geometry(), QRect(0, 140, 183, 32));
    EXPECT_EQ(box.settings(), OverlayLabel{});
}

// Each setter must change exactly one field of the settings. The angle 3650 is stored as 50, and
// gradient colour 4 leaves every field as it was.
TEST_F(Overlay, EachOperationChangesOnlyItsSetting)
{
    struct Case {
        const char* name;
        std::function<void(OverlayWidget&)> apply;
        std::function<void(OverlayLabel&)> expect;
    };
    const rt::Rgb c = rt::composeRgb(12, 34, 56);
    const Case cases[] = {
        {"caption", [](auto& o) { o.setCaption(QString::fromUtf8("头像")); },
         [](auto& s) { s.caption = QString::fromUtf8("头像"); }},
        {"empty caption", [](auto& o) { o.setCaption(QString()); }, [](auto& s) { s.caption.clear(); }},
        {"text colour", [c](auto& o) { o.setTextColor(c); }, [c](auto& s) { s.textColor = c; }},
        {"back colour", [c](auto& o) { o.setBackColor(c); }, [c](auto& s) { s.backColor = c; }},
        {"effect", [](auto& o) { o.setEffect(2); }, [](auto& s) { s.effect = 2; }},
        {"gradient mode", [](auto& o) { o.setGradientMode(4); }, [](auto& s) { s.gradientMode = 4; }},
        {"gradient 1", [c](auto& o) { o.setGradientColor(1, c); }, [c](auto& s) { s.gradientColor1 = c; }},
        {"gradient 2", [c](auto& o) { o.setGradientColor(2, c); }, [c](auto& s) { s.gradientColor2 = c; }},
        {"gradient 3", [c](auto& o) { o.setGradientColor(3, c); }, [c](auto& s) { s.gradientColor3 = c; }},
        {"gradient 4", [c](auto& o) { o.setGradientColor(4, c); }, [](auto&) {}},
        {"angle", [](auto& o) { o.setFontField(FontField::Angle, 3650); }, [](auto& s) { s.fontAngle = 50; }},
        {"bold", [](auto& o) { o.setFontField(FontField::Bold, 0); }, [](auto& s) { s.fontBold = false; }},
        {"italic", [](auto& o) { o.setFontField(FontField::Italic, 1); }, [](auto& s) { s.fontItalic = true; }},
        {"strikeout", [](auto& o) { o.setFontField(FontField::Strikeout, 1); },
         [](auto& s) { s.fontStrikeout = true; }},
        {"underline", [](auto& o) { o.setFontField(FontField::Underline, 1); },
         [](auto& s) { s.fontUnderline = true; }},
        {"left", [](auto& o) { o.setLeft(-1); }, [](auto& s) { s.left = -1; }},
        {"top", [](auto& o) { o.setTop(142); }, [](auto& s) { s.top = 142; }},
        {"width", [](auto& o) { o.setWidth(0); }, [](auto& s) { s.width = 0; }},
        {"height", [](auto& o) { o.setHeight(33); }, [](auto& s) { s.height = 33; }},
    };
    // Every case uses its own host and widget, so a change from an earlier case cannot leak into a
    // later one.
    for (const Case& k : cases) {
        QWidget host;
        host.resize(183, 183);
        OverlayWidget o(&host);
        k.apply(o);
        // The expected settings are the defaults with the one field changed by the case's expect
        // function.
        OverlayLabel expected;
        k.expect(expected);
        EXPECT_EQ(o.settings(), expected) << k.name;
    }
}

// Sizes are given in points and stored in pixels through the screen's logical vertical resolution.
// For example, at 96 dpi, 25 points gives 25 × 96 / 72 = 33.3, stored as 33.
TEST_F(Overlay, SizeIsConvertedWithTheScreensLogicalResolution)
{
    const double dpi = box.screen()->logicalDotsPerInchY();
    for (int points : {12, 25, 50}) {
        box.setFontField(FontField::Size, points);
        EXPECT_EQ(box.settings().fontHeight, fontHeightForPoints(points, dpi)) << points;
    }
    // The fixed value is checked only at 96 dpi, because other resolutions give other heights.
    if (dpi == 96) { // the offscreen platform's resolution
        box.setFontField(FontField::Size, 25);
        EXPECT_EQ(box.settings().fontHeight, 33);
    }
}

// Left and top are clamped to ±32627, and width and height to 0..32627. For example, INT_MIN for
// left gives -32627 and -1 for width gives 0. The geometry and the stored settings must both show
// the clamped value right after the call.
TEST_F(Overlay, GeometryIsClampedAndTakesEffectAtOnce)
{
    // A pointer to a member setter lets one table drive all four setters.
    struct Case { void (OverlayWidget::*set)(int); int in; QRect expected; };
    const Case cases[] = {
        {&OverlayWidget::setLeft, -32628, QRect(-32627, 140, 183, 32)},
        {&OverlayWidget::setLeft, INT_MIN, QRect(-32627, 140, 183, 32)},
        {&OverlayWidget::setLeft, 32628, QRect(32627, 140, 183, 32)},
        {&OverlayWidget::setTop, INT_MAX, QRect(0, 32627, 183, 32)},
        {&OverlayWidget::setTop, -40000, QRect(0, -32627, 183, 32)},
        {&OverlayWidget::setTop, 142, QRect(0, 142, 183, 32)},
        {&OverlayWidget::setWidth, -1, QRect(0, 140, 0, 32)},
        {&OverlayWidget::setWidth, 32628, QRect(0, 140, 32627, 32)},
        {&OverlayWidget::setHeight, INT_MIN, QRect(0, 140, 183, 0)},
        {&OverlayWidget::setHeight, INT_MAX, QRect(0, 140, 183, 32627)},
        {&OverlayWidget::setHeight, 1, QRect(0, 140, 183, 1)},
    };
    for (const Case& c : cases) {
        QWidget host;
        host.resize(183, 183);
        OverlayWidget o(&host);
        (o.*c.set)(c.in);
        EXPECT_EQ(o.geometry(), c.expected) << c.in;
        const OverlayLabel s = o.settings();
        EXPECT_EQ(QRect(s.left, s.top, s.width, s.height), c.expected) << c.in;
    }
}

// The run-time services report the settings. The size reads back in points as 16, and bold reads
// as 1.
TEST_F(Overlay, RunTimeServicesReadAndWriteThroughTheOverlay)
{
    EXPECT_EQ(rt::readInt(&box, rt::Property::Left), 0);
    EXPECT_EQ(rt::readInt(&box, rt::Property::Top), 140);
    EXPECT_EQ(rt::readInt(&box, rt::Property::Width), 183);
    EXPECT_EQ(rt::readInt(&box, rt::Property::Height), 32);
    EXPECT_EQ(rt::readText(&box), QStringLiteral("Tamsel"));
    EXPECT_EQ(rt::readInt(&box, rt::Property::FontField, int(FontField::Size)), 16);
    EXPECT_EQ(rt::readInt(&box, rt::Property::FontField, int(FontField::Bold)), 1);

    // Writes go through the overlay's own operations, clamping included.
    rt::writeProperty(&box, rt::Property::Top, -50000);
    // As with top, where -50000 clamps to -32627, a width of 40000 clamps to 32627 and an angle of
    // -1 wraps to 3599. The caption is read back raw, with its ampersand unresolved.
    rt::writeProperty(&box, rt::Property::Width, 40000);
    rt::writeProperty(&box, rt::Property::Text, QStringLiteral("A&B"));
    rt::writeProperty(&box, rt::Property::FontField, int(FontField::Angle), -1);
    EXPECT_EQ(box.geometry(), QRect(0, -32627, 32627, 32));
    EXPECT_EQ(rt::readText(&box), QStringLiteral("A&B"));
    EXPECT_EQ(box.settings().fontAngle, 3599);

    // A nudge reads the current value afresh each time.
    rt::writeProperty(&box, rt::Property::Top, rt::readInt(&box, rt::Property::Top) - 1);
    // Top already sits at the lower bound, so writing -32628 clamps back to -32627. Likewise a
    // width of 32628 clamps to 32627.
    EXPECT_EQ(box.y(), -32627);
    rt::writeProperty(&box, rt::Property::Width, rt::readInt(&box, rt::Property::Width) + 1);
    EXPECT_EQ(box.width(), 32627);
}

// Colours, effect and gradient mode are read and written by slot through the run-time accessors,
// and each slot maps to one field of the settings.
TEST_F(Overlay, ColoursEffectAndModeThroughTheTypedAccessors)
{
    const OverlayLabel initial = box.settings();
    struct Case {
        int slot;
        rt::Rgb OverlayLabel::*field;
    };
    // Each slot is paired with a member pointer, so one loop can check both the accessor and the
    // stored field.
    const Case cases[] = {{BackColor, &OverlayLabel::backColor},
                          {TextColor, &OverlayLabel::textColor},
                          {GradientColor1, &OverlayLabel::gradientColor1},
                          {GradientColor2, &OverlayLabel::gradientColor2},
                          {GradientColor3, &OverlayLabel::gradientColor3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.slot);
        EXPECT_EQ(rt::colourOf(&box, k.slot), initial.*k.field);
        // The red channel depends on the slot, so every slot gets a different colour.
        const rt::Rgb colour = rt::composeRgb(k.slot * 40, 7, 255);
        rt::setColour(&box, colour, k.slot);
        EXPECT_EQ(box.settings().*k.field, colour);
        EXPECT_EQ(rt::colourOf(&box, k.slot), colour);
    }
    // A member that names no colour of the overlay changes nothing.
    const OverlayLabel before = box.settings();
    // The slots -1, 5 and 1000 name no colour of the overlay. They are ignored, and the settings
    // stay equal to the earlier snapshot.
    for (int slot : {-1, 5, 1000})
        rt::setColour(&box, rt::composeRgb(1, 2, 3), slot);
    EXPECT_EQ(box.settings(), before);

    rt::setEffect(&box, WhiteCopyInFront);
    rt::setGradientMode(&box, LeftToRight);
    EXPECT_EQ(box.settings().effect, WhiteCopyInFront);
    EXPECT_EQ(box.settings().gradientMode, LeftToRight);
    EXPECT_EQ(rt::readInt(&box, rt::Property::Effect), WhiteCopyInFront);
    EXPECT_EQ(rt::readInt(&box, rt::Property::GradientMode), LeftToRight);
}

// The caption is cleared so that every pixel shows background. Each pixel is then compared with
// gradientColorAt for all modes from 0 to 4.
TEST_F(Overlay, PaintsTheGradientOfTheWholeBoxInEveryMode)
{
    box.setCaption(QString());
    box.setGradientColor(1, rt::composeRgb(10, 20, 30));
    box.setGradientColor(2, rt::composeRgb(250, 130, 0));
    box.setGradientColor(3, rt::composeRgb(0, 255, 90));
    // 123 rows: the tiles of 50 rows end part-way down; 1 row: a segment
    // length of 0 in mode 1, so the first colour throughout.
    for (int height : {123, 1}) {
        box.setHeight(height);
        for (int mode = 0; mode <= 4; ++mode) {
            box.setGradientMode(mode);
            const OverlayLabel s = box.settings();
            const QImage image = renderBox(box);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    ASSERT_EQ(image.pixel(x, y), rgbOf(gradientColorAt(s, x, y)))
                        << "mode " << mode << " height " << height << " at " << x << "," << y;
            // At a height of 1, mode 1 gives all 183 pixels of the single row the first gradient
            // colour.
            if (height == 1 && mode == 1) {
                EXPECT_EQ(countColour(image, qRgb(10, 20, 30)), 183);
            }
        }
    }
}

// Painting a sub-area must give the colours of the whole box's gradient at those coordinates, not
// a gradient restarted inside the area. The magenta fill marks every pixel that was left
// untouched.
TEST_F(Overlay, PaintsOnlyTheAreaToRepaintWithColoursOfTheWholeBox)
{
    box.setCaption(QString());
    box.setHeight(140);
    box.setGradientMode(3);
    const OverlayLabel s = box.settings();
    const QRect area(37, 45, 90, 61); // meets nine tiles, none fully
    QImage image(box.size(), QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 255));
    {
        QPainter p(&image);
        box.paintOverlay(p, area);
        // An empty area and an area outside the box must both paint nothing, which leaves the
        // magenta outside `area` intact.
        box.paintOverlay(p, QRect()); // nothing to repaint
        box.paintOverlay(p, QRect(500, 0, 10, 10)); // outside the box
    }
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb want = area.contains(x, y) ? rgbOf(gradientColorAt(s, x, y)) : qRgb(255, 0, 255);
            ASSERT_EQ(image.pixel(x, y), want) << x << "," << y;
        }
}

TEST_F(Overlay, ModeZeroRestoresTheSolidColourAndKeepsTheGradient)
{
    // Test 688 makes the same check before rendering a box with its caption.
    ASSERT_TRUE(chineseFaceInstalled()); // the caption is drawn too
    box.setGradientColor(1, rt::composeRgb(200, 0, 0));
    box.setGradientMode(3);
    const QImage gradient = renderBox(box);
    const OverlayLabel withGradient = box.settings();

    // Mode 0 shows the back colour teal again. The gradient colours stay in the settings, so
    // returning to mode 3 reproduces the earlier image exactly.
    box.setGradientMode(0);
    const QImage solid = renderBox(box);
    EXPECT_TRUE(isColour(solid, 0, 0, qRgb(0, 128, 128)));
    EXPECT_TRUE(isColour(solid, 182, 31, qRgb(0, 128, 128)));
    OverlayLabel expected = withGradient;
    expected.gradientMode = 0;
    EXPECT_EQ(box.settings(), expected);

    box.setGradientMode(3);
    EXPECT_EQ(renderBox(box), gradient);
    EXPECT_TRUE(isColour(gradient, 0, 0, qRgb(200, 0, 0)));
}

TEST_F(Overlay, SettingChangeRepaintsTheWholeBoxAtTheNextPaint)
{
    // The spy is created only after the window is exposed and pending events are processed, so the
    // first paints of the window are not counted.
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QCoreApplication::processEvents();
    PaintSpy spy(&box);

    box.setTextColor(rt::composeRgb(255, 0, 0));
    EXPECT_TRUE(spy.rects.isEmpty()); // nothing is drawn synchronously
    box.setFontField(FontField::Italic, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !spy.rects.isEmpty(); }, 2000));
    // After the first paint, pending events are processed once more, so a second paint would show
    // up in the count.
    QCoreApplication::processEvents();
    ASSERT_EQ(spy.rects.size(), 1); // two changes, one repaint
    // The repaint covers the whole box rect, not just the parts that changed.
    EXPECT_EQ(spy.rects.front(), box.rect());
}

TEST_F(Overlay, SettingChangeErasesTheLayerOverTheBoxOnly)
{
    // A setting change erases the layer exactly over the box's rect in parent coordinates, (0,
    // 140, 183, 32), and nowhere else.
    paintLayerRed();
    box.setEffect(1);
    EXPECT_TRUE(layerErasedExactly(QRect(0, 140, 183, 32)));

    // The parent's capture shows the box's own pixels there again.
    rt::paintedLayer(&parent).eraseAll();
    paintLayerRed();
    box.setCaption(QString());
    const QImage shown = rt::captureSurface(&parent);
    // At (5, 150) the capture shows the box's teal inside it. At (5, 139), one row above the box,
    // the red layer is still shown.
    EXPECT_TRUE(isColour(shown, 5, 150, qRgb(0, 128, 128)));
    EXPECT_TRUE(isColour(shown, 5, 139, qRgb(255, 0, 0)));
}

TEST_F(Overlay, MoveAndResizeEraseTheOldAndTheNewBox)
{
    // A move erases both the old rect at y = 140 and the new one at y = 100.
    paintLayerRed();
    box.setTop(100);
    EXPECT_TRUE(layerErasedExactly(QRegion(0, 140, 183, 32) + QRegion(0, 100, 183, 32)));

    paintLayerRed();
    // A resize to 40 pixels wide erases only the old rect, because the new rect lies inside it.
    box.setWidth(40);
    EXPECT_TRUE(layerErasedExactly(QRect(0, 100, 183, 32)));

    paintLayerRed();
    // The new rect (-10, 100, 40, 32) is clipped to the surface. Its union with the old rect (0,
    // 100, 40, 32) is exactly the old rect.
    box.setLeft(-10);
    EXPECT_TRUE(layerErasedExactly(QRegion(0, 100, 40, 32))); // the new box is partly off the surface

    // A move that stays where the box is erases nothing.
    paintLayerRed();
    box.setLeft(-10);
    EXPECT_TRUE(layerErasedExactly(QRegion()));
}

TEST_F(Overlay, MovesByOtherMeansAlsoEraseAndClamp)
{
    // moveControl also erases the old and the new rect and clamps like the setters.
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    paintLayerRed();
    rt::moveControl(&box, 20, 10, 50, 60);
    EXPECT_TRUE(layerErasedExactly(QRegion(0, 140, 183, 32) + QRegion(20, 10, 50, 60)));

    // std::nullopt leaves that coordinate unchanged. The width of 50000 clamps to 32627.
    rt::moveControl(&box, std::nullopt, std::nullopt, 50000, std::nullopt);
    EXPECT_EQ(box.geometry(), QRect(20, 10, 32627, 60));
}

TEST_F(Overlay, ShowsAtItsPlaceInTheParentsCapture)
{
    ASSERT_TRUE(chineseFaceInstalled());
    // The parent's capture must contain, at rows 140 to 171, the same pixels as the box rendered
    // on its own.
    QImage parentAlone = rt::captureSurface(&parent);
    const QImage alone = renderBox(box);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 183; ++x)
            ASSERT_EQ(parentAlone.pixel(x, 140 + y), alone.pixel(x, y)) << x << "," << y;
}

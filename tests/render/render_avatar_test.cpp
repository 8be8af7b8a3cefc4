#include "render/render_avatar.h"
#include "render/scaled_filters.h"
#include "tests/render/render_fixture.h"

#include <gtest/gtest.h>

using namespace render;
using namespace render::test;
using picture::SaveError;

namespace {

struct Rendered : SceneBox {
    void SetUp() override
    {
        SceneBox::SetUp();
        openPhoto();
        addText();
        runner.blurFilter();
        runner.yellowFilter();
        ASSERT_EQ(runner.applied().size(), 2u);
    }
};

} // namespace

TEST_F(Rendered, AtTheBoxsOwnSizeItIsTheCapturePixelForPixel)
{
    const QImage shown = capture();
    const picture::Avatar avatar = renderAvatar(scene(), QSize(185, 185));
    ASSERT_TRUE(avatar.ok());
    ASSERT_EQ(avatar.image.size(), shown.size());
    const Difference d = difference(avatar.image, shown);
    EXPECT_EQ(d.largest, 0) << "mean " << d.mean;
    EXPECT_EQ(avatar.image.convertToFormat(QImage::Format_RGB32), shown);
}

// Larger, also with unequal sides: each block of fx x fy pixels averages
// back to the capture's pixel, and the border is fx pixels wide across and
// fy down.
TEST_F(Rendered, LargerItReducesToTheCaptureBlockByBlock)
{
    const QImage shown = capture();
    const QRgb border = shown.pixel(0, 0);
    for (auto [fx, fy] : {std::pair{4, 4}, {4, 2}}) {
        const QSize size(185 * fx, 185 * fy);
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        const picture::Avatar avatar = renderAvatar(scene(), size);
        ASSERT_TRUE(avatar.ok());
        ASSERT_EQ(avatar.image.size(), size);
        const Difference d = difference(reduced(avatar.image, fx, fy), shown);
        std::printf("%d x %d reduced by %d x %d blocks against the capture: mean %.2f, largest %d\n", size.width(),
                    size.height(), fx, fy, d.mean, d.largest);
        EXPECT_LE(d.mean, 4.0);
        const int right = size.width() - 1, bottom = size.height() - 1;
        for (int k : {0, 200, bottom}) {
            EXPECT_EQ(avatar.image.pixel(fx - 1, k), border);
            EXPECT_EQ(avatar.image.pixel(right - fx + 1, k), border);
        }
        for (int k : {0, 200, right}) {
            EXPECT_EQ(avatar.image.pixel(k, fy - 1), border);
            EXPECT_EQ(avatar.image.pixel(k, bottom - fy + 1), border);
        }
        EXPECT_NE(avatar.image.pixel(fx, 200), border);
        EXPECT_NE(avatar.image.pixel(200, fy), border);
    }
}

// Without filters, so nothing blurs on purpose: the text and the picture's
// edges drawn at the size are much sharper than the capture stretched.
TEST_F(SceneBox, TheTextAndThePictureAreDrawnSharpAtTheSize)
{
    openPhoto();
    addText();
    const picture::Avatar avatar = renderAvatar(scene(), QSize(740, 740));
    ASSERT_TRUE(avatar.ok());
    const QImage stretched = capture().scaled(740, 740, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The text, and the red disc's left edge in the picture.
    const QRect textArea((1 + 8) * 4, (1 + 120) * 4, 167 * 4, 48 * 4);
    const QRect discEdge(90, 200, 60, 120);
    for (const QRect& area : {textArea, discEdge}) {
        const double sharp = edgeEnergy(avatar.image, area), blurred = edgeEnergy(stretched, area);
        std::printf("mean square step: drawn %.1f, stretched %.1f\n", sharp, blurred);
        EXPECT_GT(sharp, 2 * blurred);
    }
}

TEST_F(SceneBox, EveryDisplayModeReducesToTheCapture)
{
    addText();
    const QByteArray small = picture::test::encode(photo(120, 90), "BMP");
    const QByteArray large = picture::test::encode(photo(600, 500), "BMP");
    for (int mode : {0, 1, 2})
        for (const QByteArray* bytes : {&small, &large}) {
            SCOPED_TRACE(std::to_string(mode) + (bytes == &small ? " small" : " large"));
            box->setDisplayMode(mode);
            box->setPicture(*bytes);
            ASSERT_TRUE(picture::test::settled(*box));
            ASSERT_FALSE(box->decodedPicture().isNull());
            runner.cancelFilters();
            runner.grayFilter();
            const QImage shown = capture();
            EXPECT_EQ(renderAvatar(scene(), QSize(185, 185)).image.convertToFormat(QImage::Format_RGB32), shown);
            const picture::Avatar large3 = renderAvatar(scene(), QSize(555, 555));
            ASSERT_TRUE(large3.ok());
            EXPECT_LE(difference(reduced(large3.image, 3, 3), shown).mean, 4.0);
        }
}

// A region of the picture, turned a quarter clockwise and mirrored (which
// together transpose it), stretched over the client area.
TEST_F(SceneBox, ARegionIsCutTurnedMirroredAndStretched)
{
    const QImage upright = photo(400, 300);
    AvatarScene s = scene();
    s.source = {picture::test::encode(upright, "BMP"), picture::Region{1, true, QRect(30, 50, 200, 240)}, upright.size()};
    ASSERT_EQ(s.source.shownSize(), QSize(200, 240));
    // Transposed: the region's column x, row y is the upright picture's
    // column 50 + y, row 30 + x.
    QImage expected(200, 240, QImage::Format_RGB32);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 200; ++x)
            expected.setPixel(x, y, upright.pixel(50 + y, 30 + x));
    for (QSize size : {QSize(185, 185), QSize(370, 300)}) {
        SCOPED_TRACE(size.width());
        const picture::Avatar avatar = renderAvatar(s, size);
        ASSERT_TRUE(avatar.ok());
        const SceneLayout layout = layoutAt(s, size);
        const QImage client = avatar.image.copy(layout.client);
        const QImage want = expected.scaled(client.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const Difference d = difference(client, want);
        EXPECT_LE(d.largest, 2);
        EXPECT_LT(d.mean, 0.5);
    }
}

TEST_F(SceneBox, CancelledAndRefusedSizesGiveNoImage)
{
    openPhoto();
    addText();
    const AvatarScene s = scene();
    const std::atomic<bool> cancel{true};
    EXPECT_EQ(renderAvatar(s, QSize(400, 400), &cancel).error, SaveError::Cancelled);
    const struct {
        QSize size;
        SaveError error;
    } refused[] = {{QSize(0, 10), SaveError::SizeNotPositive},
                   {QSize(10, -1), SaveError::SizeNotPositive},
                   {QSize(65536, 1), SaveError::SizeTooLarge},
                   {QSize(20000, 20000), SaveError::SizeTooLarge}};
    for (const auto& r : refused) {
        const picture::Avatar a = renderAvatar(s, r.size);
        EXPECT_EQ(a.error, r.error);
        EXPECT_TRUE(a.image.isNull());
    }
    // An empty box: its background and border, at any size.
    box->setPicture({});
    ASSERT_TRUE(picture::test::settled(*box));
    EXPECT_TRUE(renderAvatar(scene(), QSize(90, 300)).ok());
}

// The blur at a scale: drawn k times larger from a picture k times larger
// pixel for pixel, each k x k block averages back to the box's blur.
TEST(ScaledFilters, TheBlurAtAScaleAveragesBackToTheBlur)
{
    QImage small = photo(60, 45);
    QImage large = small.scaled(240, 180, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    filters::applyFilter(filters::FilterKind::Blur, small);
    ASSERT_TRUE(applyFilterScaled(filters::FilterKind::Blur, large, 4, 4));
    const Difference d = difference(reduced(large, 4, 4), small);
    EXPECT_LE(d.mean, 1.5);
    EXPECT_LE(d.largest, 40);

    // At scale 1 (and below 1.5) it is the box's own blur.
    QImage own = photo(50, 40), same = own;
    filters::applyFilter(filters::FilterKind::Blur, own);
    ASSERT_TRUE(applyFilterScaled(filters::FilterKind::Blur, same, 1.4, 1.0));
    EXPECT_EQ(own, same);

    const std::atomic<bool> cancel{true};
    EXPECT_FALSE(applyFilterScaled(filters::FilterKind::Blur, large, 4, 4, &cancel));
}

// A region chosen in the box: at 185 the render is still the box's
// capture pixel for pixel, turned and mirrored, text and filters included.
TEST_F(SceneBox, ARegionShownByTheBoxRendersAsTheCapture)
{
    openPhoto();
    addText();
    QString answer = QStringLiteral("<none>");
    box->setRegion(picture::Region{1, true, QRect(100, 200, 700, 700)}, [&](const QString& e) { answer = e; });
    ASSERT_TRUE(picture::test::settled(*box));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer != QStringLiteral("<none>"); }, 60000));
    ASSERT_EQ(answer, QString());
    runner.grayFilter();
    const QImage shown = capture();
    const picture::Avatar avatar = renderAvatar(scene(), QSize(185, 185));
    ASSERT_TRUE(avatar.ok());
    EXPECT_EQ(avatar.image.convertToFormat(QImage::Format_RGB32), shown);
}

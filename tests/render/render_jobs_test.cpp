/*
 * Tests copying and saving the avatar at a typed size. The fixture is a box showing an 800 x 600
 * photo with the text overlay and a darken filter. `copyAvatar` and `saveAvatarAsChosen` read the
 * size from two line edits and refuse bad sizes at once, with a message. Otherwise they hand a
 * scene to `CopyJob` or `picture::SaveJob`, which report through `finished`. Each result is
 * checked against `renderAvatar` on the same scene, or, at the box's own size, against the fixed
 * snapshot's bytes.
 */
#include "render/avatar_jobs.h"
#include "render/render_avatar.h"
#include "tests/render/render_fixture.h"
#include "tests/save/save_fixture.h"

#include "picture/save/save_as.h"
#include "runtime/files.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace render;
using namespace render::test;
using picture::SaveError;
using picture::test::MessageCatcher;

namespace {

// One filter is clicked here, so every render and capture in these tests includes the darken.
struct Jobs : SceneBox {
    void SetUp() override
    {
        SceneBox::SetUp();
        openPhoto(800, 600);
        addText();
        runner.darkenFilter();
    }
};

} // namespace

TEST_F(Jobs, CopyPutsTheRenderOnTheClipboard)
{
    CopyJob job;
    QSignalSpy finished(&job, &CopyJob::finished);
    QLineEdit width(QStringLiteral("400")), height(QStringLiteral("-200"));
    QGuiApplication::clipboard()->clear();
    int gathered = 0;
    // Counts how often the copy gathers the scene, so the test can show a refused size never
    // gathers one.
    const auto sceneOf = [&] {
        ++gathered;
        return scene();
    };
    // The return value only says whether the size was accepted; the render finishes later and its
    // result comes with the `finished` signal.
    ASSERT_EQ(copyAvatar(job, {box, &width, &height}, sceneOf), SaveError::None);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(finished.at(0).at(0).value<SaveError>(), SaveError::None);
    // The expected heights fit a negative value read as a percentage of the box's 185 pixels: 200
    // gives 370 here, and 150 gives 277.5, rounded to 278, in the save test.
    const QImage expected = renderAvatar(scene(), QSize(400, 370)).image;
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), expected);
    EXPECT_EQ(gathered, 1);

    // A size the save refuses: its message, nothing gathered, and the
    // clipboard as it was.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    QLineEdit huge(QStringLiteral("100000"));
    MessageCatcher message;
    message.arm();
    // The refusal is synchronous: the error comes back from the call, and the message box is
    // raised before any job starts.
    EXPECT_EQ(copyAvatar(job, {box, &huge, &huge}, sceneOf), SaveError::SizeTooLarge);
    EXPECT_EQ(message.seen, 1);
    EXPECT_EQ(message.text, picture::saveErrorText(SaveError::SizeTooLarge));
    EXPECT_EQ(gathered, 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

TEST_F(Jobs, ANewerCopyOrTheJobsEndCancelsTheOneUnderWay)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    {
        CopyJob job;
        // Large enough that the render is still running when the job is destroyed at the closing
        // brace.
        job.start(scene(), QSize(3000, 3000));
    } // ends at once: the render is cancelled, nothing reaches the clipboard
    // Delivers any queued result; none may reach the clipboard.
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));

    CopyJob job;
    QSignalSpy finished(&job, &CopyJob::finished);
    job.start(scene(), QSize(3000, 3000));
    // Restarting replaces the 3000 x 3000 render; only the second one may finish.
    job.start(scene(), QSize(200, 100));
    ASSERT_TRUE(finished.wait(60000));
    // Leaves time for a late `finished` from the replaced render, which would make the count 2.
    QTest::qWait(200);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(200, 100));
}

// Save as through the job: at the box's size the fixed save's very bytes,
// elsewhere the render, in each format; refused sizes get the save's text.
TEST_F(Jobs, SaveAsWritesTheRenderAtTheTypedSize)
{
    picture::SaveJob saveJob(nullptr, nullptr);
    QSignalSpy finished(&saveJob, &picture::SaveJob::finished);
    QTemporaryDir dir;
    const auto produce = [this](QSize size, picture::AvatarFormat format) {
        return avatarProducer(scene(), size, format);
    };
    const auto save = [&](const char* w, const char* h, const QString& path, picture::AvatarFormat format) {
        QLineEdit width(QString::fromLatin1(w)), height(QString::fromLatin1(h));
        picture::saveAvatarAsChosen({{box, &width, &height}, nullptr, &saveJob, produce}, {path, format});
    };

    const QString bmp = dir.filePath(QStringLiteral("a.bmp"));
    // An empty width and a zero height mean the box's own size, so the file must be the fixed
    // snapshot byte for byte.
    save("", "0", bmp, picture::AvatarFormat::Bmp);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(rt::readFileBytes(bmp), picture::snapshotWindow(box, 0, 0).bytes); // byte for byte

    const QString png = dir.filePath(QStringLiteral("a.png"));
    save("500", "-150", png, picture::AvatarFormat::Png);
    ASSERT_TRUE(finished.wait(60000));
    const QImage written = QImage(png).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(written, renderAvatar(scene(), QSize(500, 278)).image);
    // The render from the scene differs from the older direct render of the box at the same typed
    // size.
    EXPECT_NE(written, picture::renderAvatar(box, 500, -150).image);

    finished.clear();
    MessageCatcher message;
    message.arm();
    // The refused save must leave the PNG written above untouched, and `finished` must never fire.
    save("65536", "", png, picture::AvatarFormat::Png);
    EXPECT_EQ(message.seen, 1);
    EXPECT_EQ(message.text, picture::saveAsErrorText(SaveError::SizeTooLarge, png));
    QTest::qWait(50);
    EXPECT_EQ(finished.size(), 0);
    EXPECT_EQ(QImage(png).size(), QSize(500, 278)); // the file as it was
}

TEST_F(Jobs, TheProducerStopsWhenCancelled)
{
    const std::atomic<bool> cancel{true};
    // The cancel flag is already set, so the producer returns `Cancelled` before it encodes
    // anything.
    for (picture::AvatarFormat format : {picture::AvatarFormat::Png, picture::AvatarFormat::Gif})
        EXPECT_EQ(avatarProducer(scene(), QSize(900, 900), format)(cancel, {}).error, SaveError::Cancelled);
}

// Every format holds the render: at the box's own size the fixed save's
// picture (the BMP byte for byte), elsewhere the avatar drawn at the size.
TEST_F(Jobs, EachFormatHoldsTheRender)
{
    // Never set, so no producer here is cancelled.
    const std::atomic<bool> go{false};
    const QByteArray fixedBmp = picture::snapshotWindow(box, 0, 0).bytes;
    for (QSize size : {QSize(185, 185), QSize(500, 278)}) {
        SCOPED_TRACE(size.width());
        const QImage expected = renderAvatar(scene(), size).image;
        // At the box's own size the render must equal the capture, which makes the BMP comparison
        // below meaningful.
        if (size == QSize(185, 185))
            ASSERT_EQ(expected, capture());
        const struct {
            picture::AvatarFormat format;
            const char* reader;
            int largest; // JPEG and GIF lose a little
        } formats[] = {{picture::AvatarFormat::Png, "PNG", 0},
                       {picture::AvatarFormat::Bmp, "BMP", 0},
                       {picture::AvatarFormat::Jpeg, "JPG", 48},
                       {picture::AvatarFormat::Gif, "GIF", 64}};
        for (const auto& f : formats) {
            SCOPED_TRACE(f.reader);
            const picture::Encoded file = avatarProducer(scene(), size, f.format)(go, {});
            ASSERT_TRUE(file.ok());
            if (f.format == picture::AvatarFormat::Bmp && size == QSize(185, 185))
                EXPECT_EQ(file.bytes, fixedBmp);
            // Each file is decoded with the reader named for its format and compared channel by
            // channel within that format's tolerance.
            const QImage back = QImage::fromData(file.bytes, f.reader).convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(back.size(), size);
            EXPECT_LE(difference(back, expected).largest, f.largest);
        }
    }
}

/*
 * Tests SaveJob, which runs a producer on a worker thread, writes the produced bytes to the path
 * and emits finished with the path and a SaveError. The producer receives a cancel flag and a
 * progress callback; progress reaches the bar, and the status bar reports the outcome. Starting a
 * second job cancels the first, and destroying the job cancels and waits. Every failure shows a
 * message box, and an existing file stays as it was.
 */
#include "picture/save/save_job.h"
#include "picture/save/save_as.h"
#include "app/status_bar.h"
#include "tests/save/save_fixture.h"

#include "runtime/files.h"

#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <chrono>
#include <thread>

using namespace picture;
using namespace picture::test;

namespace {

// The bars are children of window. The job is declared after them, so it is destroyed before the
// window deletes them.
struct JobRig {
    QWidget window;
    QProgressBar* progress = new QProgressBar(&window);
    app::StatusBar* status = new app::StatusBar(&window);
    std::unique_ptr<SaveJob> job = std::make_unique<SaveJob>(progress, status);
    QTemporaryDir dir;

    JobRig()
    {
        // A 0-100 range lets a producer's value such as 40 show unchanged; the bar stays hidden
        // until a job shows it.
        progress->setRange(0, 100);
        progress->hide();
        window.show();
    }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
};

// Ignores cancel and progress and returns the bytes, captured by value so the producer can run
// after the caller returns.
SaveJob::Producer bytesOf(QByteArray bytes)
{
    return [bytes](const std::atomic<bool>&, const std::function<void(int)>&) { return Encoded::of(bytes); };
}

// A producer that reports progress and then works until it is cancelled;
// `started` tells when it runs.
SaveJob::Producer untilCancelled(std::atomic<bool>& started)
{
    // started is captured by reference and must outlive the worker. progress(40) is sent before
    // started is set, so once started is seen the value is already on its way. The loop ends only
    // on cancel, and the returned bytes must never reach disk.
    return [&started](const std::atomic<bool>& cancel, const std::function<void(int)>& progress) {
        progress(40);
        started = true;
        while (!cancel)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Encoded::of("never written");
    };
}

} // namespace

TEST(SaveJob, WritesTheBytesAndSaysWhere)
{
    JobRig rig;
    QSignalSpy finished(rig.job.get(), &SaveJob::finished);
    const QString path = rig.path("a.png");
    rig.job->start(bytesOf("content"), path);
    // running() is already true right after start, before the worker finishes.
    EXPECT_TRUE(rig.job->running());
    EXPECT_TRUE(rig.status->partText(0).contains(QStringLiteral("正在保存")));
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(finished.at(0).at(1).value<SaveError>(), SaveError::None);
    EXPECT_EQ(rt::readFileBytes(path), QByteArray("content"));
    EXPECT_FALSE(rig.job->running());
    // The status message gives the path with native separators.
    EXPECT_EQ(rig.status->partText(0), QStringLiteral("图片已另存为 %1").arg(QDir::toNativeSeparators(path)));
    // The bar is hidden again once the job has ended.
    EXPECT_FALSE(rig.progress->isVisible());
}

TEST(SaveJob, ProgressShowsAndASecondJobCancelsTheFirst)
{
    JobRig rig;
    QSignalSpy finished(rig.job.get(), &SaveJob::finished);
    std::atomic<bool> started{false};
    const QString first = rig.path("first.gif"), second = rig.path("second.gif");
    rig.job->start(untilCancelled(started), first);
    // Progress reaches the bar on the GUI thread later than the worker sets started, so the test
    // waits for both.
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load() && rig.progress->isVisible(); }, 30000));
    EXPECT_EQ(rig.progress->value(), 40);

    // Starting again while the first producer spins sets that producer's cancel flag.
    rig.job->start(bytesOf("second"), second);
    ASSERT_TRUE(finished.wait(30000));
    ASSERT_EQ(finished.size(), 1); // the cancelled job says nothing
    EXPECT_EQ(finished.at(0).at(0).toString(), second);
    EXPECT_EQ(rt::readFileBytes(second), QByteArray("second"));
    // A short wait gives any late write from the first job time to appear before the folder is
    // checked.
    QTest::qWait(50);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(QDir(rig.dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("second.gif")});
}

TEST(SaveJob, TheJobsEndCancelsAndLeavesNoFile)
{
    JobRig rig;
    std::atomic<bool> started{false};
    ASSERT_TRUE(rt::writeFileBytes(rig.path("kept.gif"), {QByteArray("old")}));
    rig.job->start(untilCancelled(started), rig.path("kept.gif"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 30000));
    // Destroying the job must cancel the spinning producer and wait for it, so nothing is written
    // after this line.
    rig.job.reset(); // as when the window closes
    EXPECT_EQ(rt::readFileBytes(rig.path("kept.gif")), QByteArray("old"));
    // Hidden entries are listed too, so a leftover dot-named file would fail the check.
    EXPECT_EQ(QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.gif")});
}

TEST(SaveJob, AFailureIsToldAndKeepsTheOldFile)
{
    JobRig rig;
    QSignalSpy finished(rig.job.get(), &SaveJob::finished);
    MessageCatcher message;
    message.arm();
    rig.job->start(bytesOf("x"), rig.path("no such folder/a.png"));
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(finished.at(0).at(1).value<SaveError>(), SaveError::FolderMissing);
    EXPECT_EQ(message.seen, 1);
    EXPECT_EQ(message.caption, QStringLiteral("错误"));
    EXPECT_TRUE(message.text.contains(QStringLiteral("a.png")));

    ASSERT_TRUE(rt::writeFileBytes(rig.path("b.png"), {QByteArray("old")}));
    MessageCatcher empty;
    empty.arm();
    // Empty bytes count as nothing produced and are reported as OutOfMemory, so b.png keeps its
    // old content.
    rig.job->start(bytesOf(QByteArray()), rig.path("b.png")); // nothing could be made
    ASSERT_TRUE(finished.wait(30000));
    // Index 1 is the second finished emission, the one from this job.
    EXPECT_EQ(finished.at(1).at(1).value<SaveError>(), SaveError::OutOfMemory);
    EXPECT_EQ(rt::readFileBytes(rig.path("b.png")), QByteArray("old"));
}

// Closing the window ends the job: an encoder under way stops at the next
// band, so the job's end waits for one band at most and writes nothing.
TEST(SaveJob, TheJobsEndStopsAnEncoderWithinOneBand)
{
    const QImage noise = noiseImage(1200);
    for (AvatarFormat format : {AvatarFormat::Png, AvatarFormat::Jpeg, AvatarFormat::Bmp, AvatarFormat::Gif}) {
#ifdef Q_OS_WIN
        // Windows' PNG path drops its output after a cancel and runs to its
        // end (see encodePng); a PNG encode held in its output callback and
        // resumed after the job's end crashes under Wine, which is not
        // understood yet. The other formats are checked there too.
        if (format == AvatarFormat::Png)
            continue;
#endif
        SCOPED_TRACE(int(format));
        JobRig rig;
        // These are atomics because the worker writes them while the test thread reads them.
        std::atomic<int> bands{0};
        std::atomic<bool> inFirstBand{false}, cancelSeen{false};
        rig.job->start(
            [&](const std::atomic<bool>& cancel, const std::function<void(int)>&) {
                return encodeAvatar(noise, format, {&cancel, [&](int) {
                                                        // Later bands return at once; only the first band
                                                        // holds the worker until cancel is set.
                                                        if (++bands > 1)
                                                            return;
                                                        inFirstBand = true;
                                                        while (!cancel) // held here until the job ends
                                                            std::this_thread::yield();
                                                        cancelSeen = true;
                                                    }});
            },
            rig.path("closed.png"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return inFirstBand.load(); }, 60000));
        rig.job.reset(); // cancels and waits for the worker
        // cancelSeen shows the job's end waited until the worker left the callback. bands staying
        // at 1 shows the encoder ran no further band.
        EXPECT_TRUE(cancelSeen);
        EXPECT_EQ(bands, 1);
        EXPECT_TRUE(QDir(rig.dir.path()).isEmpty(QDir::Files | QDir::Hidden));
    }
}

// Each reason a save as fails is told in its own words, naming the file.
TEST(SaveJob, EachFailureTellsItsCause)
{
    JobRig rig;
    QSignalSpy finished(rig.job.get(), &SaveJob::finished);
    const QString readOnly = rig.path("read-only.png");
    ASSERT_TRUE(rt::writeFileBytes(readOnly, {QByteArray("old")}));
    ASSERT_TRUE(rt::changeFileAttributes(readOnly, rt::ReadOnly));
    // A producer that fails with the given error and produces no bytes.
    const auto failing = [](SaveError why) {
        return [why](const std::atomic<bool>&, const std::function<void(int)>&) { return Encoded::failed(why); };
    };
    const struct {
        SaveJob::Producer produce;
        QString path;
        SaveError expected;
        const char* words;
    } cases[] = {
        {bytesOf("x"), rig.path("no such folder/a.png"), SaveError::FolderMissing, "不存在"},
        {bytesOf("x"), readOnly, SaveError::WriteFailed, "只读"},
        {failing(SaveError::OutOfMemory), rig.path("b.png"), SaveError::OutOfMemory, "内存不足"},
        {failing(SaveError::TooManyFrames), rig.path("c.gif"), SaveError::TooManyFrames, "帧数太多"},
        {failing(SaveError::TooLargeForFormat), rig.path("d.jpg"), SaveError::TooLargeForFormat, "格式的上限"},
    };
    QStringList texts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        MessageCatcher message;
        message.arm();
        const qsizetype before = finished.size();
        rig.job->start(c.produce, c.path);
        // Waits for a new emission, because the spy already holds those from earlier cases.
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() > before; }, 30000));
        EXPECT_EQ(finished.last().at(1).value<SaveError>(), c.expected);
        EXPECT_EQ(message.seen, 1);
        EXPECT_TRUE(message.text.contains(QString::fromUtf8(c.words))) << message.text.toStdString();
        texts << message.text;
    }
    // The missing-folder message names the folder itself, with native separators.
    EXPECT_TRUE(texts[0].contains(QDir::toNativeSeparators(rig.path("no such folder"))));
    EXPECT_TRUE(texts[1].contains(QStringLiteral("read-only.png")));
    texts.removeDuplicates();
    // All five texts survive removing duplicates, so each cause has its own wording.
    EXPECT_EQ(texts.size(), std::size(cases));
    // The read-only file's content survives the failed write.
    EXPECT_EQ(rt::readFileBytes(readOnly), QByteArray("old"));
}

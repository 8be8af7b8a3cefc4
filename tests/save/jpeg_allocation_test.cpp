// A JPEG save whose memory runs out while libjpeg-turbo writes: the writer
// owns its output buffer, so the error path frees it once (no double free,
// which AddressSanitizer would catch) and the user is told why. This test
// program's operator new fails every large request while a thread asks it to.

#include "picture/save/jpeg_writer.h"
#include "picture/save/save_as.h"
#include "picture/save/save_job.h"
#include "runtime/files.h"
#include "tests/save/save_fixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {
thread_local bool failLargeRequests = false;
constexpr std::size_t kLarge = 128 * 1024;
} // namespace

void* operator new(std::size_t n)
{
    if (failLargeRequests && n >= kLarge)
        throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace picture;
using namespace picture::test;

namespace {

// Runs `encode` with large requests failing on this thread.
template <typename F>
auto starved(F encode)
{
    failLargeRequests = true;
    auto result = encode();
    failLargeRequests = false;
    return result;
}

} // namespace

TEST(JpegAllocation, OutputThatCannotGrowFailsAsOutOfMemory)
{
    const QImage image = noiseImage(800); // compresses to well beyond the first 64 KiB
    EXPECT_TRUE(encodeJpeg(image).ok());
    const Encoded starvedJpeg = starved([&] { return encodeJpeg(image); });
    EXPECT_EQ(starvedJpeg.error, SaveError::OutOfMemory);
    EXPECT_TRUE(starvedJpeg.bytes.isEmpty());
    EXPECT_TRUE(encodeJpeg(image).ok()); // and the next save works again
}

TEST(JpegAllocation, TheSaveAsJobTellsTheUserAndKeepsTheOldFile)
{
    QWidget window;
    window.show();
    SaveJob job(nullptr, nullptr);
    QSignalSpy finished(&job, &SaveJob::finished);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("avatar.jpg"));
    ASSERT_TRUE(rt::writeFileBytes(path, {QByteArray("old")}));
    MessageCatcher message;
    message.arm();
    const QImage image = noiseImage(800);
    job.start(
        [image](const std::atomic<bool>& cancel, const std::function<void(int)>& progress) {
            return starved([&] { return encodeAvatar(image, AvatarFormat::Jpeg, {&cancel, progress}); });
        },
        path);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(finished.at(0).at(1).value<SaveError>(), SaveError::OutOfMemory);
    EXPECT_EQ(message.seen, 1);
    EXPECT_EQ(message.text, saveAsErrorText(SaveError::OutOfMemory, path));
    EXPECT_TRUE(message.text.contains(QStringLiteral("内存不足")));
    EXPECT_EQ(rt::readFileBytes(path), QByteArray("old"));
}

/*
 * Tests the `rt` file helpers. `writeFileBytes` joins a list of chunks into one file and replaces
 * the whole file, going through a temporary file, so a failed write leaves the old content and no
 * leftover. `readFileBytes` returns empty for a missing path, a folder or a file over the size
 * limit. `writeFileBytesWhy` names the failure. The tests also cover `changeFileAttributes`,
 * `fileExists`, `joinPath` and `runDirectory`, with platform guards where the behaviour differs.
 */
#include "runtime/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/mount.h>
#endif

using namespace rt;

namespace {
// Reads with `QFile` directly, independent of `rt`; the "<missing>" marker keeps a missing file
// from comparing equal to an empty one.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

TEST(Files, WriteAndReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.bin");
    // Chunks are concatenated in order, and an empty chunk adds nothing.
    ASSERT_TRUE(writeFileBytes(path, {"abc", QByteArray(), "def"}));
    EXPECT_EQ(contents(path), "abcdef");
    EXPECT_EQ(readFileBytes(path), "abcdef");
    // A second write replaces the file rather than appending, so the shorter content is all that
    // remains.
    ASSERT_TRUE(writeFileBytes(path, {"x"}));
    EXPECT_EQ(readFileBytes(path), "x");
}

TEST(Files, EmptyPathOrMissingFileGivesNothing)
{
    EXPECT_FALSE(writeFileBytes(QString(), {"abc"}));
    EXPECT_TRUE(readFileBytes(QString()).isEmpty());
    EXPECT_TRUE(readFileBytes("/nonexistent/file").isEmpty());
    QTemporaryDir dir;
    const QString empty = dir.filePath("empty");
    // An empty chunk list still creates the file, with zero bytes.
    ASSERT_TRUE(writeFileBytes(empty, {}));
    EXPECT_TRUE(readFileBytes(empty).isEmpty());
    EXPECT_TRUE(readFileBytes(dir.path()).isEmpty()); // a folder is not a file
}

TEST(Files, ReadRefusesFilesBeyondTheLimit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big");
    ASSERT_TRUE(writeFileBytes(path, {QByteArray(100, 'a')}));
    // The limit is inclusive: a 100-byte file is refused at 99 and read whole at 100.
    EXPECT_TRUE(readFileBytes(path, 99).isEmpty());
    EXPECT_EQ(readFileBytes(path, 100).size(), 100);
}

TEST(Files, FailedWriteKeepsTheOldFile)
{
#ifndef _WIN32
    // Root bypasses permission bits, so both read-only cases below would succeed in writing.
    if (geteuid() == 0)
        GTEST_SKIP() << "root ignores permissions";
#endif
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.bin");
    ASSERT_TRUE(writeFileBytes(path, {"old contents"}));

    // Target read-only: refused, old content intact.
    ASSERT_TRUE(changeFileAttributes(path, ReadOnly));
    EXPECT_FALSE(writeFileBytes(path, {"new"}));
    EXPECT_EQ(contents(path), "old contents");
    // Clears the attributes again, so the folder case below tests only the folder and the
    // temporary directory can be removed.
    ASSERT_TRUE(changeFileAttributes(path, 0));

#ifndef _WIN32 // a Windows folder's read-only attribute does not stop new files
    // Folder read-only: the temporary file cannot be made, nothing changes.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The helper writes a temporary file beside the target first, so a folder without write
    // permission fails the write before the target is touched.
    EXPECT_FALSE(writeFileBytes(path, {"new"}));
    EXPECT_EQ(contents(path), "old contents");
    // Restores write permission so `QTemporaryDir` can delete its contents.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#endif
}

TEST(Files, ReadOnlyTargetSurvivesAlsoForRoot)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ro.bin");
    ASSERT_TRUE(writeFileBytes(path, {"old"}));
    // Not skipped for root: setting read-only must clear every write bit, owner, group and other,
    // and the write must still be refused.
    ASSERT_TRUE(changeFileAttributes(path, ReadOnly | Hidden));
    EXPECT_FALSE(QFileInfo(path).permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    EXPECT_FALSE(writeFileBytes(path, {"new"}));
    EXPECT_EQ(contents(path), "old");
}

TEST(Files, WriteIntoMissingFolderFails)
{
    QTemporaryDir dir;
    EXPECT_FALSE(writeFileBytes(dir.filePath("no/such/folder/x"), {"abc"}));
    // A failed write creates none of the missing folders on the way.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("no")));
}

TEST(Files, FileExistsCountsEveryKindOfEntry)
{
    QTemporaryDir dir;
    EXPECT_TRUE(fileExists(dir.path()));
    EXPECT_FALSE(fileExists(dir.filePath("nothing")));
    EXPECT_FALSE(fileExists(QString()));
#ifndef _WIN32 // Windows makes no dangling symbolic link without extra privileges
    // A dangling link counts as an entry even though its target does not exist.
    ASSERT_EQ(symlink("/nonexistent/target", QFile::encodeName(dir.filePath("dangling")).constData()), 0);
    EXPECT_TRUE(fileExists(dir.filePath("dangling")));
#endif
}

TEST(Files, JoinPathPutsOneSeparatorBetweenFolderAndName)
{
    const struct {
        const char *folder, *name, *expected;
    } cases[] = {
#ifndef Q_OS_WIN
        {"/opt/app", "SkinH_EL.dll", "/opt/app/SkinH_EL.dll"},
        {"/", "SkinH_EL.dll", "/SkinH_EL.dll"},
#endif
        {"/opt/app/", "SkinH_EL.dll", "/opt/app/SkinH_EL.dll"},
        {"", "SkinH_EL.dll", "SkinH_EL.dll"},
#ifdef Q_OS_WIN
        {"C:", "SkinH_EL.dll", "C:\\SkinH_EL.dll"}, // the run directory of a drive's root folder
        {"C:\\", "SkinH_EL.dll", "C:\\SkinH_EL.dll"},
        {"C:/", "SkinH_EL.dll", "C:/SkinH_EL.dll"},
        {"C:\\Program Files\\app", "SkinH_EL.dll", "C:\\Program Files\\app\\SkinH_EL.dll"},
#endif
    };
    // The folder is streamed on failure, since several cases share the same name.
    for (const auto& c : cases)
        EXPECT_EQ(joinPath(QString::fromUtf8(c.folder), QString::fromUtf8(c.name)), QString::fromUtf8(c.expected))
            << c.folder;
}

TEST(Files, RunDirectoryHasNoTrailingSeparator)
{
    // Must be an existing folder with no trailing separator, which is why `joinPath` has to add
    // one.
    const QString d = runDirectory();
    EXPECT_FALSE(d.isEmpty());
    EXPECT_FALSE(d.endsWith('/'));
    EXPECT_FALSE(d.endsWith('\\'));
    EXPECT_TRUE(QDir(d).exists());
#ifdef _WIN32
    EXPECT_FALSE(d.contains('/')) << qPrintable(d); // spelled with backslashes
#endif
}

#ifdef _WIN32
// The attribute set becomes exactly the value given, masked to read-only,
// hidden, system and archive.
TEST(Files, AttributesBecomeExactlyTheMaskedValue)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("attributes.bin");
    ASSERT_TRUE(writeFileBytes(path, {"x"}));
    const auto attributesOf = [&] {
        return GetFileAttributesW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()));
    };
    // Wine reports every regular file as archived, whatever was set; the
    // other three are exactly what was asked for.
    const DWORD mask = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const struct {
        int value;
        DWORD expected;
    } cases[] = {
        {Hidden, FILE_ATTRIBUTE_HIDDEN},
        {ReadOnly | System, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM},
        {ReadOnly | Hidden | System | Archive, mask},
        {Hidden | 8 | 16 | 64, FILE_ATTRIBUTE_HIDDEN}, // bits outside the four are dropped
        {0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(changeFileAttributes(path, c.value));
        EXPECT_EQ(attributesOf() & mask, c.expected);
    }
    // A missing file and an empty path are both reported as failures, not ignored.
    EXPECT_FALSE(changeFileAttributes(dir.filePath("missing"), Hidden));
    EXPECT_FALSE(changeFileAttributes(QString(), Hidden));
}
#endif

TEST(Files, AFailedWriteTellsWhy)
{
    QTemporaryDir dir;
    // Each cause maps to its own value, and a successful write returns `None`.
    EXPECT_EQ(writeFileBytesWhy(dir.filePath("no/such/folder/x"), {"abc"}), WriteFailure::NoFolder);
    const QString readOnly = dir.filePath("ro.bin");
    ASSERT_TRUE(writeFileBytes(readOnly, {"old"}));
    ASSERT_TRUE(changeFileAttributes(readOnly, ReadOnly));
    EXPECT_EQ(writeFileBytesWhy(readOnly, {"new"}), WriteFailure::NoPermission);
    EXPECT_EQ(writeFileBytesWhy(dir.filePath("fine.bin"), {"new"}), WriteFailure::None);
}

#ifdef __linux__
// A disk that fills up during the write: told as such, and the old file
// stays whole. Needs a small file system of its own, which only a user
// allowed to mount can make.
TEST(Files, AFullDiskIsToldAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    // A 64 KiB tmpfs mounted over the temporary folder gives a disk that fills up; mounting needs
    // privileges, hence the skip.
    if (::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    const QString path = dir.filePath("kept.bin");
    // 1000 bytes fits, so this write must succeed and become the content to keep.
    const WriteFailure small = writeFileBytesWhy(path, {QByteArray(1000, 'o')});
    // 200 KiB is over the 64 KiB limit, so the write must fail part way through.
    const WriteFailure large = writeFileBytesWhy(path, {QByteArray(200 * 1024, 'n')});
    const QByteArray kept = contents(path);
    // Listed with hidden files so a leftover temporary file would be seen, and read before
    // unmounting, since the folder's content vanishes with the mount.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    ::umount(folder.constData());
    EXPECT_EQ(small, WriteFailure::None);
    EXPECT_EQ(large, WriteFailure::DiskFull);
    EXPECT_EQ(kept, QByteArray(1000, 'o'));
    EXPECT_EQ(left, QStringList{QStringLiteral("kept.bin")}); // no temporary file left behind
}
#endif

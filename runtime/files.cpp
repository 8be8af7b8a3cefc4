#include "runtime/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace rt {

QString runDirectory()
{
    // Windows spells it with backslashes; a drive's root folder is the drive
    // name alone ("C:").
    QString dir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    while (dir.size() > 1 && dir.endsWith(QDir::separator()))
        dir.chop(1);
    return dir;
}

QString joinPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
#ifdef Q_OS_WIN
    // Windows takes either separator and shows the backslash.
    const bool endsInSeparator = folder.endsWith(u'/') || folder.endsWith(u'\\');
    const QChar separator = u'\\';
#else
    const bool endsInSeparator = folder.endsWith(u'/');
    const QChar separator = u'/';
#endif
    return endsInSeparator ? folder + name : folder + separator + name;
}

bool fileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

#ifdef Q_OS_WIN
bool changeFileAttributes(const QString& path, int attributes)
{
    // The attribute set becomes exactly the masked value; none at all is
    // spelled "normal".
    DWORD value = DWORD(attributes) & (ReadOnly | Hidden | System | Archive);
    if (value == 0)
        value = FILE_ATTRIBUTE_NORMAL;
    const QString native = QDir::toNativeSeparators(path);
    return !path.isEmpty() && SetFileAttributesW(reinterpret_cast<const wchar_t*>(native.utf16()), value);
}
#else
bool changeFileAttributes(const QString& path, int attributes)
{
    QFile file(path);
    if (!file.exists())
        return false;
    QFileDevice::Permissions perms = file.permissions();
    const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteUser
                         | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (attributes & ReadOnly)
        perms &= ~writeBits;
    else
        perms |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    return file.setPermissions(perms);
}
#endif

bool writeFileBytes(const QString& path, const QList<QByteArray>& parts)
{
    return writeFileBytesWhy(path, parts) == WriteFailure::None;
}

namespace {

// What a failed open, write or commit of a QSaveFile says about its cause.
// A write that stops short at a full disk may leave no error behind (the
// system took part of it), so the free space of the folder tells too.
WriteFailure failureOf(const QSaveFile& file, const QString& path, qint64 bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir())
        return WriteFailure::NoFolder;
    switch (file.error()) {
    case QFileDevice::PermissionsError:
        return WriteFailure::NoPermission;
    case QFileDevice::ResourceError: // ENOSPC (and EDQUOT) on a write or the commit
        return WriteFailure::DiskFull;
    case QFileDevice::OpenError:
        // The temporary file could not be made beside the target: the folder
        // does not take new files.
        return QFileInfo(folder).isWritable() ? WriteFailure::Other : WriteFailure::NoPermission;
    default: {
        const QStorageInfo storage(folder);
        return storage.isValid() && storage.bytesAvailable() < bytes ? WriteFailure::DiskFull : WriteFailure::Other;
    }
    }
}

} // namespace

WriteFailure writeFileBytesWhy(const QString& path, const QList<QByteArray>& parts)
{
    if (path.isEmpty())
        return WriteFailure::Other;
    QSaveFile file(path);
    // A read-only target (no write bit at all) must stay untouched, also for
    // root; QSaveFile would otherwise replace it through the folder.
    const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (QFileInfo info(path); info.exists() && !(info.permissions() & writeBits))
        return WriteFailure::NoPermission;
    qint64 total = 0;
    for (const QByteArray& part : parts)
        total += part.size();
    if (!file.open(QIODevice::WriteOnly))
        return failureOf(file, path, total);
    for (const QByteArray& part : parts) {
        if (!part.isEmpty() && file.write(part) != part.size()) {
            const WriteFailure why = failureOf(file, path, total);
            file.cancelWriting();
            return why;
        }
    }
    return file.commit() ? WriteFailure::None : failureOf(file, path, total);
}

namespace {

// Opens a regular file for reading. A pipe, a device or a socket may block
// the reader for good or never end, so they are refused before reading.
bool openRegularFile(const QString& path, QFile& file)
{
    if (path.isEmpty())
        return false;
#ifdef Q_OS_UNIX
    // Opened without blocking (opening a pipe waits for its writer
    // otherwise), then judged by what was opened, not by the name.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    if (!QFileInfo(path).isFile())
        return false;
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
#endif
}

} // namespace

QByteArray readFileBytes(const QString& path, qint64 limit)
{
    QFile file;
    if (!openRegularFile(path, file))
        return {};
    const qint64 size = file.size();
    if (size <= 0 || size > limit)
        return {};
    QByteArray bytes = file.readAll();
    if (bytes.size() != size)
        return {};
    return bytes;
}

QByteArray readFileHead(const QString& path, qint64 count)
{
    QFile file;
    return openRegularFile(path, file) ? file.read(count) : QByteArray();
}

} // namespace rt

#pragma once
// Files as the handlers see them: whole byte strings in and out.

#include <QByteArray>
#include <QList>
#include <QString>

namespace rt {

// The program's folder, without a trailing separator, in the platform's own
// spelling (backslashes on Windows).
QString runDirectory();

// The path of `name` inside `folder`, with exactly one separator between
// them, also when the folder is a root ("/", or C:\ on Windows) or ends
// in a separator already.
QString joinPath(const QString& folder, const QString& name);

// True when the folder holds an entry of that name: file, folder or link.
bool fileExists(const QString& path);

enum FileAttribute : int { ReadOnly = 1, Hidden = 2, System = 4, Archive = 32 };
// On Windows the file's attribute set becomes exactly `attributes` masked to
// these four. On POSIX read-only clears every write permission and its
// absence gives the owner write permission back; hidden, system and archive
// have no POSIX meaning.
bool changeFileAttributes(const QString& path, int attributes);

// Writes the non-empty strings in order, atomically: the file is replaced
// only when everything was written, so a failure leaves the old file as it
// was and never a partial or empty one. False for an empty path or any
// failure.
bool writeFileBytes(const QString& path, const QList<QByteArray>& parts);

// Why a write failed, as far as the system tells: the folder is missing, the
// file or folder may not be written (read-only, no permission), the disk
// is full, or anything else.
enum class WriteFailure { None, NoFolder, NoPermission, DiskFull, Other };

// writeFileBytes, telling why it failed.
WriteFailure writeFileBytesWhy(const QString& path, const QList<QByteArray>& parts);

// The whole file, or an empty byte string when the path is empty or the file
// cannot be read or is empty. Only regular files are read: pipes, devices and
// sockets are refused before any read, so this never blocks. `limit` bounds
// what is read, so a huge file cannot exhaust memory; a larger file counts as
// unreadable.
QByteArray readFileBytes(const QString& path, qint64 limit = qint64(1) << 30);

// The first `count` bytes of a regular file (fewer when it is shorter), by
// the same rules as readFileBytes: empty for anything else, never blocking.
QByteArray readFileHead(const QString& path, qint64 count);

} // namespace rt

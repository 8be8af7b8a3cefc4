/*
 * Binds a named function of an outside library at run time. librarySearchOrder lists the places to
 * try, and tryBind opens each through openLibrary, then looks the function up in the first library
 * that opens. Outside Windows and macOS, openLibrary first has elfSegmentsWithinFile check that an
 * ELF file is not cut short. Once a function is bound its library handle is kept and never closed.
 * One mutex guards the bound address and the place it came from, so first calls made at the same
 * time bind only once.
 */
#include "app/skin/bound_function.h"

#include "app/fatal_error.h"
#include "runtime/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace app {

namespace {

// Builds a value from sizeof(T) bytes starting at at, in the byte order asked for: bytes 01 02
// read as quint16 give 0x0102 big-endian and 0x0201 little-endian. The caller makes sure all the
// bytes are there.
template <typename T>
T readValue(const QByteArray& bytes, qsizetype at, bool bigEndian)
{
    T v = 0;
    for (qsizetype i = 0; i < qsizetype(sizeof(T)); ++i) {
        const T byte = static_cast<unsigned char>(bytes[at + (bigEndian ? i : qsizetype(sizeof(T)) - 1 - i)]);
        v = T(v << 8) | byte;
    }
    return v;
}

} // namespace

bool elfSegmentsWithinFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // the loader will say no itself
    const qint64 size = file.size();
    const QByteArray head = file.read(64);
    // Sixteen bytes cover the ELF identification: magic, class and byte order.
    if (head.size() < 16 || !head.startsWith("\x7f" "ELF"))
        return true; // not ELF: the loader refuses it by its header alone
    // Byte 4 is the ELF class (1 for 32-bit, 2 for 64-bit) and byte 5 the data encoding (2 for
    // big-endian).
    const bool is64 = head[4] == 2, big = head[5] == 2;
    const qsizetype headerSize = is64 ? 64 : 52;
    // The whole header for the class, 52 or 64 bytes, must have been read before its fields are
    // used.
    if ((head[4] != 1 && head[4] != 2) || head.size() < headerSize)
        return false;
    // These are the header's program-header offset, entry size and entry count fields, which sit
    // at different places for each class.
    const quint64 phoff = is64 ? readValue<quint64>(head, 32, big) : readValue<quint32>(head, 28, big);
    const quint16 phentsize = readValue<quint16>(head, is64 ? 54 : 42, big);
    const quint16 phnum = readValue<quint16>(head, is64 ? 56 : 44, big);
    // The smallest entry size for the class, so the offset and size fields read from each entry
    // below always fit inside it.
    const quint64 entryMin = is64 ? 56 : 32;
    // All in 64 bits from 16-bit counts: no product can wrap.
    if (phentsize < entryMin || phoff > quint64(size) || quint64(phnum) * phentsize > quint64(size) - phoff)
        return false;
    if (!file.seek(qint64(phoff)))
        return false;
    const QByteArray table = file.read(qint64(phnum) * phentsize);
    if (table.size() != qsizetype(phnum) * phentsize)
        return false;
    for (quint16 i = 0; i < phnum; ++i) {
        const qsizetype e = qsizetype(i) * phentsize;
        const quint32 type = readValue<quint32>(table, e, big);
        if (type != 1 && type != 2) // PT_LOAD and PT_DYNAMIC are what the loader maps and reads
            continue;
        const quint64 offset = is64 ? readValue<quint64>(table, e + 8, big) : readValue<quint32>(table, e + 4, big);
        const quint64 fileSize = is64 ? readValue<quint64>(table, e + 32, big) : readValue<quint32>(table, e + 16, big);
        // The check subtracts rather than adds, so offset plus size cannot wrap around past the
        // end.
        if (offset > quint64(size) || fileSize > quint64(size) - offset)
            return false;
    }
    return true;
}

namespace {

void* openLibrary(const QString& place)
{
#if !defined(Q_OS_WIN) && !defined(Q_OS_DARWIN)
    // The loader maps a library's segments straight from the file; a file cut
    // short would fault (SIGBUS) on first touch instead of failing to load.
    if (place.contains(u'/') && QFileInfo(place).isFile() && !elfSegmentsWithinFile(place))
        return nullptr;
#endif
#ifdef Q_OS_WIN
    return reinterpret_cast<void*>(LoadLibraryW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(place).utf16())));
#else
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here and not at the
    // first call; RTLD_LOCAL keeps the library's symbols away from later loads.
    return dlopen(QFile::encodeName(place).constData(), RTLD_NOW | RTLD_LOCAL);
#endif
}

void* findFunction(void* library, const QByteArray& name)
{
#ifdef Q_OS_WIN
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name.constData()));
#else
    return dlsym(library, name.constData());
#endif
}

void closeLibrary(void* library)
{
#ifdef Q_OS_WIN
    FreeLibrary(static_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
}

} // namespace

QStringList librarySearchOrder(const QString& library, const QString& runDirectory, const QString& programFolder)
{
    QStringList places;
    if (!QDir::isAbsolutePath(library)) {
        // With a relative name and both folders the same, the place is listed once: for run folder
        // and program folder both /a, the name x gives /a/x and then x.
        for (const QString& folder : {runDirectory, programFolder}) {
            if (folder.isEmpty())
                continue;
            const QString place = rt::joinPath(folder, library);
            if (!places.contains(place))
                places << place;
        }
    }
    // The name alone always comes last, so the platform's ordinary search still gets a turn.
    places << library;
    return places;
}

QString bindingFailureMessage(const QString& library, const QByteArray& function)
{
    return QStringLiteral("无法找到指定DLL库文件“%1”中的输出命令“%2”").arg(library, QString::fromUtf8(function));
}

LibraryBinder::LibraryBinder(QString library, QByteArray function)
    : library_(std::move(library)), function_(std::move(function))
{
}

void* LibraryBinder::tryBind()
{
    // The lock is held through loading, so two callers never load the library twice.
    std::lock_guard lock(mutex_);
    if (entry_)
        return entry_;
    const QString programFolder = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
    for (const QString& place : librarySearchOrder(library_, rt::runDirectory(), programFolder)) {
        void* handle = openLibrary(place);
        if (!handle)
            continue;
        // The first library that loads is the one; a function missing from
        // it is not looked for elsewhere.
        entry_ = findFunction(handle, function_);
        // A library that loads but lacks the function is closed and no later place is tried;
        // entry_ stays null, so a later call tries the whole order again.
        if (!entry_) {
            closeLibrary(handle);
            return nullptr;
        }
        // The handle itself is not kept, so the library stays loaded for the rest of the process.
        loadedFrom_ = place;
        return entry_;
    }
    return nullptr;
}

void* LibraryBinder::entry()
{
    if (void* e = tryBind())
        return e;
    // Reached only when binding failed.
    reportFatalError(bindingFailureMessage(library_, function_));
}

bool LibraryBinder::bound() const
{
    std::lock_guard lock(mutex_);
    return entry_ != nullptr;
}

QString LibraryBinder::loadedFrom() const
{
    std::lock_guard lock(mutex_);
    return loadedFrom_;
}

} // namespace app

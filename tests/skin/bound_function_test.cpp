#include "app/fatal_error.h"
#include "app/skin/bound_function.h"

#include <gtest/gtest.h>

TEST(LibrarySearchOrder, RunDirectoryThenProgramFolderThenOrdinarySearch)
{
    struct Case {
        QString library, runDir, programDir;
        QStringList expected;
    };
    const Case cases[] = {
#ifdef _WIN32
        {"SkinH_EL.dll", "C:\\run", "C:\\prog", {"C:\\run\\SkinH_EL.dll", "C:\\prog\\SkinH_EL.dll", "SkinH_EL.dll"}},
        {"SkinH_EL.dll", "C:\\app", "C:\\app", {"C:\\app\\SkinH_EL.dll", "SkinH_EL.dll"}},
        // A program in the root folder of a drive: the run directory is the
        // drive alone, and one separator follows it.
        {"SkinH_EL.dll", "C:", "C:\\", {"C:\\SkinH_EL.dll", "SkinH_EL.dll"}},
        {"sub\\lib.dll", "C:\\app", "C:\\app", {"C:\\app\\sub\\lib.dll", "sub\\lib.dll"}},
        // A name with a colon (a drive) is tried as it is, and only there.
        {"C:\\lib\\zlib1.dll", "C:\\app", "C:\\app", {"C:\\lib\\zlib1.dll"}},
        {"D:zlib1.dll", "C:\\app", "C:\\app", {"D:zlib1.dll"}},
#else
        {"SkinH_EL.dll", "/opt/run", "/opt/prog", {"/opt/run/SkinH_EL.dll", "/opt/prog/SkinH_EL.dll", "SkinH_EL.dll"}},
        {"SkinH_EL.dll", "/opt/app", "/opt/app", {"/opt/app/SkinH_EL.dll", "SkinH_EL.dll"}},
        // A program in the root folder: one separator, not two.
        {"SkinH_EL.dll", "/", "/", {"/SkinH_EL.dll", "SkinH_EL.dll"}},
        {"sub/lib.so", "/opt/app", "/opt/app", {"/opt/app/sub/lib.so", "sub/lib.so"}},
        // An absolute path is tried as it is, and only there.
        {"/usr/lib/libz.so.1", "/opt/app", "/opt/app", {"/usr/lib/libz.so.1"}},
#endif
        {"SkinH_EL.dll", "", "", {"SkinH_EL.dll"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::librarySearchOrder(c.library, c.runDir, c.programDir), c.expected) << qPrintable(c.library);
}

TEST(BindingFailure, MessageNamesLibraryAndFunction)
{
    EXPECT_EQ(app::bindingFailureMessage("SkinH_EL.dll", "SkinH_AttachRes"),
              QStringLiteral("无法找到指定DLL库文件“SkinH_EL.dll”中的输出命令“SkinH_AttachRes”"));
}

#if defined(Q_OS_LINUX) || defined(Q_OS_WIN)
namespace {
// A system library with the C maths functions, found by the ordinary search.
#ifdef Q_OS_WIN
const QString kMathLibrary = QStringLiteral("msvcrt.dll");
const QString kNoLibrary = QStringLiteral("no-such-library-anywhere.dll");
const QString kAbsentPath = QStringLiteral("C:\\nonexistent\\folder\\msvcrt.dll");
#else
const QString kMathLibrary = QStringLiteral("libm.so.6");
const QString kNoLibrary = QStringLiteral("libno-such-library-anywhere.so");
const QString kAbsentPath = QStringLiteral("/nonexistent/folder/libm.so.6");
#endif
} // namespace

TEST(BoundFunction, BindsAtFirstCallAndKeepsTheBinding)
{
    app::BoundFunction<double(double)> cosine(kMathLibrary, "cos");
    EXPECT_FALSE(cosine.binder().bound());
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_TRUE(cosine.binder().bound());
    EXPECT_EQ(cosine.binder().loadedFrom(), kMathLibrary);
    const void* first = cosine.binder().tryBind();
    EXPECT_EQ(cosine.binder().tryBind(), first);
    EXPECT_DOUBLE_EQ(cosine(3.141592653589793), -1.0);
}

TEST(BoundFunction, MissingLibraryOrFunctionDoesNotBind)
{
    app::LibraryBinder noFunction(kMathLibrary, "no_such_function_here");
    EXPECT_EQ(noFunction.tryBind(), nullptr);
    EXPECT_FALSE(noFunction.bound());
    app::LibraryBinder noLibrary(kNoLibrary, "cos");
    EXPECT_EQ(noLibrary.tryBind(), nullptr);
    app::LibraryBinder absent(kAbsentPath, "cos");
    EXPECT_EQ(absent.tryBind(), nullptr);
}
#endif

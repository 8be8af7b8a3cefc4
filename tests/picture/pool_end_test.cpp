// The picture box's decode threads end with the application object. A pool
// thread still alive when the application is gone is never given back: its
// thread data stays allocated (the leak checker of the sanitizer build
// reported it whenever a window test ended while the start photo was
// still decoding). This program owns its application object, so it can look at the
// process after the object is gone: no pooled thread may be left, also when
// the last picture's decode was cancelled in flight.
//
// Exit status 0 when no pooled thread outlives the application object.

#include "picture/box/picture_box.h"
#include "runtime/controls.h"
#include "tests/picture/hostile_files.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

// Threads of this process whose name says they belong to a thread pool.
int pooledThreads()
{
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("Thread (pooled)"))
            ++n;
    }
    return n;
}

// Polls `ready` every 10 ms for up to `seconds`; its last answer.
template <class Ready>
bool waitUntil(Ready ready, int seconds)
{
    for (int i = 0; i < seconds * 100; ++i) {
        if (ready())
            return true;
        QThread::msleep(10);
    }
    return ready();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int during = 0;
    {
        QApplication application(argc, argv);
        {
            auto window = std::make_unique<QWidget>();
            auto* box = new picture::PictureBox(window.get());
            window->show();
            // A decode that takes seconds, cancelled by the box's end while
            // it runs.
            const hostile::Bytes slow = hostile::wideRestoreToPrevious(65535, 1953);
            box->setPicture(QByteArray(reinterpret_cast<const char*>(slow.data()), qsizetype(slow.size())));
            // The worker names itself once it runs, which on a busy
            // machine takes a while.
            waitUntil([&] { return pooledThreads() >= 1; }, 10);
            during = pooledThreads();
        }
        rt::settleBeforeExit();
    }
    // A thread the pool has ended may still be listed for a moment while
    // the system takes it down; one the pool kept would stay for its 30
    // seconds of idle expiry.
    waitUntil([] { return pooledThreads() == 0; }, 5);
    const int after = pooledThreads();
    std::printf("pooled threads while decoding: %d, after the application object: %d\n", during, after);
    return during >= 1 && after == 0 ? 0 : 1;
}

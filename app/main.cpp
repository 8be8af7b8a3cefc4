#include "app/main_window.h"
#include "runtime/controls.h"
#include "runtime/files.h"

#include <QApplication>
#include <QDir>
#include <thread>

#ifdef TP_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

int main(int argc, char** argv)
{
#ifdef TP_HAVE_FONTCONFIG
    // The first caption measured reads the font configuration, a few
    // milliseconds of XML and caches. Read on a second core while the
    // application object connects to the display, it is ready before the
    // window needs it; Qt then finds it loaded.
    std::thread fontConfiguration([] { FcInit(); });
#endif
    QApplication application(argc, argv);
#ifdef TP_HAVE_FONTCONFIG
    fontConfiguration.join();
#endif
    // From start-up on, the current directory is the program's own folder.
    QDir::setCurrent(rt::runDirectory());

    // Builds every control and raises the start-up events (created, position
    // changed, size changed) before the window is first shown.
    app::MainWindow window;
    window.show();
    const int status = application.exec();
    rt::settleBeforeExit();
    return status;
}

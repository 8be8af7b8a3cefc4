#include "app/font_configuration.h"
#include "app/main_window.h"
#include "app/qt_translation.h"
#include "picture/box/open_picture.h"
#include "picture/box/paste_picture.h"
#include "runtime/controls.h"
#include "runtime/files.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>

namespace {

// The steps of start-up with the time from the start of main, for work on
// start-up: QT_LOGGING_RULES="tp.startup.debug=true" prints them.
Q_LOGGING_CATEGORY(startupLog, "tp.startup", QtWarningMsg)

// Reports when the window's first paint has been handed to the window
// system: the paint events of the window and its controls are sent in one
// go, so the first call after them comes once all are painted.
class FirstPaintReport : public QObject {
public:
    explicit FirstPaintReport(const QElapsedTimer& clock) : clock_(clock) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                qCDebug(startupLog, "first paint done: %.1f ms", clock_.nsecsElapsed() / 1e6);
            });
        }
        return false;
    }

private:
    const QElapsedTimer& clock_;
};

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();
    app::FontConfigurationReader fontConfiguration;
    QApplication application(argc, argv);
    fontConfiguration.wait();
    picture::allowPastedPictureSizes(); // before any thread reads a picture
    qCDebug(startupLog, "application object: %.1f ms", clock.nsecsElapsed() / 1e6);
    // Qt's own words (确定, 取消, the file dialog) in the system's language.
    app::installQtTranslation();
    // A picture to open ("Open with"), made absolute while the current
    // directory is still the caller's.
    const QString startFile = picture::commandLinePicture(QCoreApplication::arguments());
    // From start-up on, the current directory is the program's own folder.
    QDir::setCurrent(rt::runDirectory());

    // Builds every control and raises the start-up events (created, position
    // changed, size changed) before the window is first shown.
    app::MainWindow window;
    qCDebug(startupLog, "window built: %.1f ms", clock.nsecsElapsed() / 1e6);
    if (!startFile.isEmpty())
        window.openStartFile(startFile);
    FirstPaintReport firstPaint(clock);
    if (startupLog().isDebugEnabled())
        window.installEventFilter(&firstPaint);
    window.show();
    qCDebug(startupLog, "window shown: %.1f ms", clock.nsecsElapsed() / 1e6);
    const int status = application.exec();
    rt::settleBeforeExit();
    return status;
}

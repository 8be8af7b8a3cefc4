/*
 * Runs one producer at a time on a worker through rt::WorkerJobs and brings its progress and
 * outcome back to the GUI thread. start cancels any job under way, shows where the file goes, and
 * hands the worker a lambda that runs the producer, turns bad_alloc into OutOfMemory and writes
 * the bytes with writeEncoded unless the ticket was cancelled. Calls posted from the worker arrive
 * through event() and run progressed or done, which act only while their ticket is still
 * jobs_.current(), so posts from a replaced job are dropped. done ends the ticket, hides the bar,
 * tells the result and then emits finished.
 */
#include "picture/save/save_job.h"

#include "picture/save/save_as.h"
#include "runtime/controls.h"
#include "runtime/posted_call.h"

#include <QDir>
#include <new>

namespace picture {

SaveJob::SaveJob(QWidget* progressBar, QWidget* statusBar, QObject* parent)
    : QObject(parent)
    , progressBar_(progressBar)
    , statusBar_(statusBar)
{
}

SaveJob::~SaveJob() = default; // jobs_ cancels and waits for its workers

void SaveJob::cancel()
{
    // With no job under way there is nothing to cancel, and the progress bar is left as it is.
    if (!running())
        return;
    jobs_.cancel();
    if (progressBar_)
        rt::setVisible(progressBar_, false);
}

void SaveJob::start(Producer produce, const QString& path)
{
    // Once the new ticket is current, any late posts from the previous job fail the ticket checks
    // in progressed and done.
    cancel();
    if (statusBar_)
        rt::setStatusText(statusBar_, 0, QStringLiteral("正在保存 %1 …").arg(QDir::toNativeSeparators(path)));
    jobs_.start([produce = std::move(produce), path](const Ticket& ticket) {
        // Reports of 5, 5, 6 post only 5 and 6, so a chatty producer does not flood the GUI
        // thread's event queue.
        int shownPercent = -1; // the last percent posted
        Encoded encoded;
        try {
            encoded = produce(ticket->cancel, [&](int percent) {
                if (percent < 0 || percent > 100 || percent == shownPercent)
                    return;
                shownPercent = percent;
                rt::WorkerJobs::post(ticket, [ticket, percent](QObject* owner) {
                    static_cast<SaveJob*>(owner)->progressed(ticket, percent);
                });
            });
        } catch (const std::bad_alloc&) {
            encoded = Encoded::failed(SaveError::OutOfMemory);
        }
        // Checked before writing, so a cancel that arrives during encoding leaves no file and
        // posts no done, which means no finished signal.
        if (ticket->cancel || encoded.error == SaveError::Cancelled)
            return; // nothing is written for a cancelled job
        const SaveError error = writeEncoded(path, encoded);
        rt::WorkerJobs::post(ticket, [ticket, path, error](QObject* owner) {
            static_cast<SaveJob*>(owner)->done(ticket, path, error);
        });
    });
}

// The worker's posted calls arrive here as events; anything else goes to QObject.
bool SaveJob::event(QEvent* event) { return rt::runPostedCall(event) || QObject::event(event); }

void SaveJob::progressed(const Ticket& ticket, int percent)
{
    // A stale ticket belongs to a cancelled or replaced job, whose progress must not move the bar.
    if (ticket != jobs_.current() || !progressBar_)
        return;
    rt::setPosition(progressBar_, percent);
    rt::setVisible(progressBar_, true);
}

void SaveJob::done(const Ticket& ticket, const QString& path, SaveError error)
{
    if (ticket != jobs_.current())
        return;
    jobs_.finish();
    if (progressBar_)
        rt::setVisible(progressBar_, false);
    const QString shown = QDir::toNativeSeparators(path);
    if (statusBar_)
        rt::setStatusText(statusBar_, 0, error == SaveError::None ? QStringLiteral("图片已另存为 %1").arg(shown) : QString());
    if (error != SaveError::None)
        showSaveError(saveAsErrorText(error, path));
    Q_EMIT finished(path, error);
}

} // namespace picture

#pragma once
// A file made and written off the GUI thread: the bytes come from a
// producer that runs on a worker (an encoder, or the export of a whole
// animation) and reports its progress; they are written atomically, and
// only once they are complete, so a cancelled job leaves no file and no
// trace of one. One job at a time: starting another cancels the one under
// way, and so does the job's end (the window closing).

#include "picture/save/encoded.h"
#include "picture/save/save_picture.h"

#include "runtime/worker_jobs.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace picture {

class SaveJob : public QObject {
    Q_OBJECT
public:
    // Makes the file's bytes, or says why it could not; it looks at
    // `cancel` often (every encoder does, between bands). `progress` takes
    // 0..100 (anything else is ignored) and may be called from the worker
    // as often as it likes.
    using Producer = std::function<Encoded(const std::atomic<bool>& cancel, const std::function<void(int)>& progress)>;

    // The progress bar shows while a producer reports progress; the status
    // bar's part 0 tells what is written and where it went.
    SaveJob(QWidget* progressBar, QWidget* statusBar, QObject* parent = nullptr);
    // Cancels the job under way and waits for its worker (at most the rest
    // of one step of the producer).
    ~SaveJob() override;

    void start(Producer produce, const QString& path);
    void cancel();
    bool running() const { return jobs_.current() != nullptr; }

Q_SIGNALS:
    // On the GUI thread, once the job under way has written its file or
    // failed (after the error box); a cancelled job gives no signal.
    void finished(const QString& path, picture::SaveError error);

protected:
    bool event(QEvent* event) override;

private:
    using Ticket = std::shared_ptr<rt::WorkerJobs::Ticket>;
    void progressed(const Ticket& ticket, int percent);
    void done(const Ticket& ticket, const QString& path, SaveError error);

    QPointer<QWidget> progressBar_, statusBar_;
    rt::WorkerJobs jobs_{this}; // the job under way, and cancelled ones still ending
};

} // namespace picture

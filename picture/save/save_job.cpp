#include "picture/save/save_job.h"

#include "picture/save/save_as.h"
#include "runtime/controls.h"
#include "runtime/posted_call.h"

#include <QDir>
#include <mutex>
#include <new>

namespace picture {

// The worker's link to the job: the job clears `owner` (under the lock)
// when it goes, so the worker never posts to a job that is gone.
struct SaveJob::State {
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    SaveJob* owner = nullptr;
    QString path;
    int shownPercent = -1; // the last percent posted; worker only
    std::atomic<bool> ended{false};
};

SaveJob::SaveJob(QWidget* progressBar, QWidget* statusBar, QObject* parent)
    : QObject(parent)
    , progressBar_(progressBar)
    , statusBar_(statusBar)
{
}

SaveJob::~SaveJob()
{
    cancel();
    for (Worker& w : workers_)
        w.thread.join();
}

void SaveJob::cancel()
{
    if (!state_)
        return;
    state_->cancel = true;
    {
        std::lock_guard lock(state_->mutex);
        state_->owner = nullptr;
    }
    state_.reset();
    if (progressBar_)
        rt::setVisible(progressBar_, false);
}

void SaveJob::start(Producer produce, const QString& path)
{
    cancel();
    // Workers that have ended are collected; cancelled ones still running
    // stay listed and end on their own.
    std::erase_if(workers_, [](Worker& w) {
        if (!w.state->ended)
            return false;
        w.thread.join();
        return true;
    });
    auto state = std::make_shared<State>();
    state->owner = this;
    state->path = path;
    state_ = state;
    if (statusBar_)
        rt::setStatusText(statusBar_, 0, QStringLiteral("正在保存 %1 …").arg(QDir::toNativeSeparators(path)));

    std::thread worker([state, produce = std::move(produce)] {
        // Runs `call` with the job on the GUI thread, while the job wants it.
        const auto post = [&state](std::function<void(SaveJob*)> call) {
            std::lock_guard lock(state->mutex);
            if (!state->owner || state->cancel)
                return;
            rt::postCall(state->owner, [owner = state->owner, call = std::move(call)] { call(owner); });
        };
        Encoded encoded;
        try {
            encoded = produce(state->cancel, [&](int percent) {
                if (percent < 0 || percent > 100 || percent == state->shownPercent)
                    return;
                state->shownPercent = percent;
                post([state, percent](SaveJob* owner) { owner->progressed(state, percent); });
            });
        } catch (const std::bad_alloc&) {
            encoded = Encoded::failed(SaveError::OutOfMemory);
        }
        if (!state->cancel && encoded.error != SaveError::Cancelled) { // nothing is written for a cancelled job
            const SaveError error = writeEncoded(state->path, encoded);
            post([state, error](SaveJob* owner) { owner->done(state, error); });
        }
        state->ended = true;
    });
    workers_.push_back({std::move(worker), state});
}

bool SaveJob::event(QEvent* event) { return rt::runPostedCall(event) || QObject::event(event); }

void SaveJob::progressed(const std::shared_ptr<State>& state, int percent)
{
    if (state != state_ || !progressBar_)
        return;
    rt::setPosition(progressBar_, percent);
    rt::setVisible(progressBar_, true);
}

void SaveJob::done(const std::shared_ptr<State>& state, SaveError error)
{
    if (state != state_)
        return;
    state_.reset();
    if (progressBar_)
        rt::setVisible(progressBar_, false);
    const QString shown = QDir::toNativeSeparators(state->path);
    if (statusBar_)
        rt::setStatusText(statusBar_, 0, error == SaveError::None ? QStringLiteral("图片已另存为 %1").arg(shown) : QString());
    if (error != SaveError::None)
        showSaveError(saveAsErrorText(error, state->path));
    Q_EMIT finished(state->path, error);
}

} // namespace picture

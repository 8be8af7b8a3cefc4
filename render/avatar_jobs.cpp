#include "render/avatar_jobs.h"

#include "render/animation_export.h"
#include "render/render_avatar.h"
#include "runtime/posted_call.h"

#include <mutex>
#include <new>

namespace render {

using picture::SaveError;

picture::SaveJob::Producer avatarProducer(AvatarScene scene, QSize size, picture::AvatarFormat format)
{
    return [scene = std::move(scene), size, format](const std::atomic<bool>& cancel,
                                                    const std::function<void(int)>& progress) {
        if (scene.animated && format == picture::AvatarFormat::Gif)
            return exportAnimation(scene, size, cancel, progress);
        const picture::Avatar avatar = renderAvatar(scene, size, &cancel);
        if (!avatar.ok())
            return picture::Encoded::failed(avatar.error);
        return picture::encodeAvatar(avatar.image, format, {&cancel, progress});
    };
}

// The worker's link to the job: the job clears `owner` (under the lock)
// when it no longer wants the result, so the worker never posts to a job
// that is gone.
struct CopyJob::State {
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    CopyJob* owner = nullptr;
    std::atomic<bool> ended{false};
};

CopyJob::CopyJob(QObject* parent)
    : QObject(parent)
{
}

CopyJob::~CopyJob()
{
    cancel();
    for (Worker& w : workers_)
        w.thread.join();
}

void CopyJob::cancel()
{
    if (!state_)
        return;
    state_->cancel = true;
    {
        std::lock_guard lock(state_->mutex);
        state_->owner = nullptr;
    }
    state_.reset();
}

void CopyJob::start(AvatarScene scene, QSize size)
{
    cancel();
    std::erase_if(workers_, [](Worker& w) {
        if (!w.state->ended)
            return false;
        w.thread.join();
        return true;
    });
    auto state = std::make_shared<State>();
    state->owner = this;
    state_ = state;
    std::thread worker([state, scene = std::move(scene), size]() mutable {
        picture::Avatar avatar;
        try {
            avatar = renderAvatar(scene, size, &state->cancel);
        } catch (const std::bad_alloc&) {
            avatar = {{}, SaveError::OutOfMemory};
        }
        scene = {}; // what the render needed goes here, off the GUI thread
        {
            std::lock_guard lock(state->mutex);
            if (state->owner && !state->cancel && avatar.error != SaveError::Cancelled)
                rt::postCall(state->owner, [owner = state->owner, state, image = std::move(avatar.image),
                                            error = avatar.error] { owner->done(state, image, error); });
        }
        state->ended = true;
    });
    workers_.push_back({std::move(worker), state});
}

bool CopyJob::event(QEvent* event) { return rt::runPostedCall(event) || QObject::event(event); }

void CopyJob::done(const std::shared_ptr<State>& state, const QImage& image, SaveError error)
{
    if (state != state_)
        return;
    state_.reset();
    if (error == SaveError::None)
        picture::copyAvatarImage(image);
    else
        picture::showSaveError(picture::saveErrorText(error));
    Q_EMIT finished(error);
}

SaveError copyAvatar(CopyJob& job, const picture::SaveTargets& targets, const std::function<AvatarScene()>& sceneOf)
{
    const auto [width, height] = picture::typedSize(targets);
    const picture::SaveSize size = picture::resolveSaveSize(targets.pictureBox, width, height);
    if (size.error != SaveError::None) {
        picture::showSaveError(picture::saveErrorText(size.error));
        return size.error;
    }
    job.start(sceneOf(), size.size);
    return SaveError::None;
}

} // namespace render

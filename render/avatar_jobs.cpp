/*
 * Builds the producers that the save job runs and runs the clipboard copy off the GUI thread.
 * avatarProducer captures a scene by value and decides on the worker between exporting the whole
 * animation and rendering one still that is then encoded. CopyJob follows SaveJob's pattern: it
 * renders on a worker, posts the result back, and done accepts it only for the current ticket
 * before copying the image or showing the error, then emits finished. copyAvatar resolves the size
 * on the GUI thread first, so a refused size is told at once and no scene is gathered.
 */
#include "render/avatar_jobs.h"

#include "render/animation_export.h"
#include "render/render_avatar.h"
#include "runtime/posted_call.h"

#include <new>

namespace render {

using picture::SaveError;

picture::SaveJob::Producer avatarProducer(AvatarScene scene, QSize size, picture::AvatarFormat format)
{
    return [scene = std::move(scene), size, format](const std::atomic<bool>& cancel,
                                                    const std::function<void(int)>& progress) {
        // Only an animated scene saved as GIF is exported whole; an animated scene saved in any
        // other format is rendered as one still.
        if (scene.animated && format == picture::AvatarFormat::Gif)
            return exportAnimation(scene, size, cancel, progress);
        const picture::Avatar avatar = renderAvatar(scene, size, &cancel);
        if (!avatar.ok())
            return picture::Encoded::failed(avatar.error);
        // The encoder gets both the cancel flag and the progress callback, so a still also moves
        // the progress bar.
        return picture::encodeAvatar(avatar.image, format, {&cancel, progress});
    };
}

CopyJob::CopyJob(QObject* parent)
    : QObject(parent)
{
}

CopyJob::~CopyJob() = default; // jobs_ cancels and waits for its workers

void CopyJob::cancel() { jobs_.cancel(); }

void CopyJob::start(AvatarScene scene, QSize size)
{
    // mutable so that the captured scene can be cleared on the worker after rendering.
    jobs_.start([scene = std::move(scene), size](const Ticket& ticket) mutable {
        picture::Avatar avatar;
        try {
            avatar = renderAvatar(scene, size, &ticket->cancel);
        } catch (const std::bad_alloc&) {
            avatar = {{}, SaveError::OutOfMemory};
        }
        scene = {}; // what the render needed goes here, off the GUI thread
        // A cancelled render posts nothing, so done never runs for it and no finished signal is
        // emitted.
        if (avatar.error == SaveError::Cancelled)
            return;
        rt::WorkerJobs::post(ticket, [ticket, image = std::move(avatar.image), error = avatar.error](QObject* owner) {
            static_cast<CopyJob*>(owner)->done(ticket, image, error);
        });
    });
}

bool CopyJob::event(QEvent* event) { return rt::runPostedCall(event) || QObject::event(event); }

void CopyJob::done(const Ticket& ticket, const QImage& image, SaveError error)
{
    // Results from a replaced or cancelled job must neither touch the clipboard nor show an error.
    if (ticket != jobs_.current())
        return;
    jobs_.finish();
    if (error == SaveError::None)
        picture::copyAvatarImage(image);
    else
        picture::showSaveError(picture::saveErrorText(error));
    Q_EMIT finished(error);
}

SaveError copyAvatar(CopyJob& job, const picture::SaveTargets& targets, const std::function<AvatarScene()>& sceneOf)
{
    const auto [width, height] = picture::typedSize(targets);
    // The same rules as the fixed save, checked against the box before sceneOf() is called.
    const picture::SaveSize size = picture::resolveSaveSize(targets.pictureBox, width, height);
    if (size.error != SaveError::None) {
        picture::showSaveError(picture::saveErrorText(size.error));
        return size.error;
    }
    job.start(sceneOf(), size.size);
    return SaveError::None;
}

} // namespace render

#pragma once
// "另存为…" and "复制头像" with the avatar drawn at the typed size: the
// scene is gathered on the GUI thread, the rendering and encoding run on a
// worker, and only the result comes back (the file is written by the save
// job, the image goes onto the clipboard here).

#include "picture/save/save_as.h"
#include "picture/save/save_job.h"
#include "render/avatar_scene.h"

#include "runtime/worker_jobs.h"

#include <QImage>
#include <QObject>
#include <functional>
#include <memory>

namespace render {

// The producer of a save as's file for the save job: the scene rendered at
// `size` (a size the save's rules allowed) and encoded in `format`; an
// animation saved as a GIF is exported whole, every frame drawn at the size.
picture::SaveJob::Producer avatarProducer(AvatarScene scene, QSize size, picture::AvatarFormat format);

// Renders an avatar on a worker and puts it on the clipboard on the GUI
// thread. One copy at a time: a newer start cancels the one under way, and
// so does the job's end (the window closing).
class CopyJob : public QObject {
    Q_OBJECT
public:
    explicit CopyJob(QObject* parent = nullptr);
    // Cancels the copy under way and waits for its worker (at most the rest
    // of one step of the render).
    ~CopyJob() override;

    void start(AvatarScene scene, QSize size);
    void cancel();
    bool running() const { return jobs_.current() != nullptr; }

Q_SIGNALS:
    // On the GUI thread, once the image is on the clipboard or the render
    // failed (after the error box); a cancelled copy gives no signal.
    void finished(picture::SaveError error);

protected:
    bool event(QEvent* event) override;

private:
    using Ticket = std::shared_ptr<rt::WorkerJobs::Ticket>;
    void done(const Ticket& ticket, const QImage& image, picture::SaveError error);

    rt::WorkerJobs jobs_{this}; // the copy under way, and cancelled ones still ending
};

// The handler of "复制头像": the typed size resolved by the fixed save's
// rules; a size it refuses gets its message and leaves the clipboard alone,
// any other starts `job` on the scene `sceneOf` gathers.
picture::SaveError copyAvatar(CopyJob& job, const picture::SaveTargets& targets,
                              const std::function<AvatarScene()>& sceneOf);

} // namespace render

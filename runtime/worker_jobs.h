#pragma once
// One piece of work at a time on a thread of its own, whose result reaches
// its owner on the owner's thread only while the owner still wants it: a
// newer start or a cancel abandons the work under way (it sees its cancel
// flag and stops at its next look), and the owner's end waits for every
// thread still running. The save job and the copy job share it.

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace rt {

class WorkerJobs {
public:
    // What a worker shares with its owner: the owner clears `owner` (under
    // the lock) when it no longer wants the result, so the worker never
    // posts to an owner that is gone.
    struct Ticket {
        std::atomic<bool> cancel{false};
        std::mutex mutex;
        QObject* owner = nullptr;
        std::atomic<bool> ended{false};
    };
    using Work = std::function<void(const std::shared_ptr<Ticket>& ticket)>;

    // `owner` receives the posted calls; its event() hands them to
    // rt::runPostedCall.
    explicit WorkerJobs(QObject* owner);
    // Cancels the work under way and waits for every worker.
    ~WorkerJobs();
    WorkerJobs(const WorkerJobs&) = delete;
    WorkerJobs& operator=(const WorkerJobs&) = delete;

    // Cancels the work under way, collects the workers that have ended and
    // runs `work` on a new thread.
    std::shared_ptr<Ticket> start(Work work);
    void cancel();
    // The work under way, if any: compare with a posted call's ticket.
    const std::shared_ptr<Ticket>& current() const { return current_; }
    // Done with the work under way (its result has arrived).
    void finish() { current_.reset(); }

    // From the worker: runs `call` with the owner on the owner's thread
    // while the ticket's work is still wanted (a call posted before a
    // cancel still runs: compare its ticket with current()).
    static void post(const std::shared_ptr<Ticket>& ticket, std::function<void(QObject* owner)> call);

private:
    QObject* owner_;
    std::shared_ptr<Ticket> current_;
    struct Worker {
        std::thread thread;
        std::shared_ptr<Ticket> ticket;
    };
    std::vector<Worker> workers_; // joined once ended, or at the end
};

} // namespace rt

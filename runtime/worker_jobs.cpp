#include "runtime/worker_jobs.h"

#include "runtime/posted_call.h"

namespace rt {

WorkerJobs::WorkerJobs(QObject* owner)
    : owner_(owner)
{
}

WorkerJobs::~WorkerJobs()
{
    cancel();
    for (Worker& w : workers_)
        w.thread.join();
}

void WorkerJobs::cancel()
{
    if (!current_)
        return;
    current_->cancel = true;
    {
        std::lock_guard lock(current_->mutex);
        current_->owner = nullptr;
    }
    current_.reset();
}

std::shared_ptr<WorkerJobs::Ticket> WorkerJobs::start(Work work)
{
    cancel();
    // Workers that have ended are collected; cancelled ones still running
    // stay listed and end on their own.
    std::erase_if(workers_, [](Worker& w) {
        if (!w.ticket->ended)
            return false;
        w.thread.join();
        return true;
    });
    auto ticket = std::make_shared<Ticket>();
    ticket->owner = owner_;
    current_ = ticket;
    std::thread worker([ticket, work = std::move(work)]() mutable {
        work(ticket);
        work = nullptr; // what the work held goes here, off the owner's thread
        ticket->ended = true;
    });
    workers_.push_back({std::move(worker), ticket});
    return ticket;
}

void WorkerJobs::post(const std::shared_ptr<Ticket>& ticket, std::function<void(QObject* owner)> call)
{
    std::lock_guard lock(ticket->mutex);
    if (QObject* owner = ticket->owner; owner && !ticket->cancel)
        postCall(owner, [owner, call = std::move(call)] { call(owner); });
}

} // namespace rt

/*
 * Runs a port's jobs one at a time on a single thread that sleeps on a condition variable over a
 * shared block of state. The block is held by shared pointer, so a thread that is given up on
 * keeps its own block while a fresh thread and block take its place.
 */
#include "port_worker.h"

#include <chrono>

namespace velmora::midi {
namespace {

constexpr auto kLongestWaitAtEnd = std::chrono::seconds(3);

}  // namespace

// shared_ is declared before thread_, so the block already exists when the lambda copies its
// pointer.
PortWorker::PortWorker() : thread_([shared = shared_] { run(shared); })
{
}

PortWorker::~PortWorker()
{
    std::unique_lock lock(shared_->mutex);
    shared_->stopping = true;
    shared_->wake.notify_all();
    // Waits for run to set finished once the queue is drained. Past three seconds the thread is
    // detached rather than joined, so the destructor never hangs on a call that does not return.
    const bool finished = shared_->wake.wait_for(lock, kLongestWaitAtEnd, [this] { return shared_->finished; });
    lock.unlock();
    if (finished)
        thread_.join();
    else
        thread_.detach();
}

void PortWorker::post(std::function<void()> job)
{
    const std::lock_guard lock(shared_->mutex);
    shared_->jobs.push_back(std::move(job));
    shared_->wake.notify_all();
}

bool PortWorker::waitIdle(std::chrono::milliseconds patience)
{
    std::unique_lock lock(shared_->mutex);
    return shared_->wake.wait_for(lock, patience, [this] { return shared_->jobs.empty() && !shared_->busy; });
}

void PortWorker::abandon()
{
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard lock(shared_->mutex);
        dropped.swap(shared_->jobs);
        shared_->stopping = true;
        shared_->wake.notify_all();
    }
    thread_.detach();
    // The detached thread keeps the old block through its own pointer and exits after its job. The
    // new thread shares nothing with it.
    shared_ = std::make_shared<Shared>();
    thread_ = std::thread([shared = shared_] { run(shared); });
}

void PortWorker::run(const std::shared_ptr<Shared>& shared)
{
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&] { return shared->stopping || !shared->jobs.empty(); });
        // An empty queue here means stopping was set with no work left, so jobs posted before
        // stopping still run.
        if (shared->jobs.empty())
            break;
        std::function<void()> job = std::move(shared->jobs.front());
        shared->jobs.pop_front();
        shared->busy = true;
        lock.unlock();
        job();
        job = nullptr;  // what the job held goes here, off the user-interface thread
        lock.lock();
        shared->busy = false;
        shared->wake.notify_all();
    }
    shared->finished = true;
    shared->wake.notify_all();
}

}  // namespace velmora::midi

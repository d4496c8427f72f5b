#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <QMetaObject>
#include <QObject>

namespace velmora::midi {

// Hands work from other threads to an object on the user-interface thread as
// queued events. Once the object lets go, later work is dropped, so nothing
// is ever delivered to an object that is gone.
class EventPost {
public:
    explicit EventPost(QObject* target) : target_(target) {}

    template <typename Work>
    void post(Work&& work)
    {
        const std::lock_guard lock(mutex_);
        if (target_ != nullptr)
            QMetaObject::invokeMethod(target_, std::forward<Work>(work), Qt::QueuedConnection);
    }

    void letGo()
    {
        const std::lock_guard lock(mutex_);
        target_ = nullptr;
    }

private:
    std::mutex mutex_;
    QObject* target_;
};

// A port's own thread for calls into the MIDI system that may block: sending,
// checking a device, closing it. Jobs run one at a time in the order posted.
class PortWorker {
public:
    PortWorker();
    // Finishes the jobs posted so far. A worker stuck in the MIDI system for
    // longer than a few seconds is left to itself rather than waited for.
    ~PortWorker();

    PortWorker(const PortWorker&) = delete;
    PortWorker& operator=(const PortWorker&) = delete;

    void post(std::function<void()> job);

    // Waits until every job posted so far has run, for at most `patience`.
    // Opening a device again waits so, letting the old connection go first:
    // the system then gives the new one the same name.
    bool waitIdle(std::chrono::milliseconds patience);

    // Gives up on a job that does not come back: the thread is left behind
    // with it, and the jobs still waiting are dropped.
    void abandon();

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        bool busy = false;
        bool stopping = false;
        bool finished = false;
    };
    static void run(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::thread thread_;
};

}  // namespace velmora::midi

#pragma once

// What the live-send benchmarks share: the keyboard as a JACK peer that notes
// when each dump and its program change arrive, and the process's CPU time.

#include <RtMidi.h>

#include <time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include "midi/midi_backend.h"

namespace velmora::live_bench {

using Clock = std::chrono::steady_clock;
using velmora::midi::Bytes;

constexpr const char* kPeerClient = "live-bench-peer";
const Bytes kProgramChange{0xC0, 0x66};  // bank 3

inline double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

inline std::chrono::nanoseconds processCpuTime()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The keyboard: notes when each program change arrives and which dump came
// before it, and can wake an event loop once a given dump is in.
class Peer {
public:
    struct Arrival {
        Clock::time_point at;
        Bytes dump;  // the dump this program change follows
    };

    Peer()
    {
        input_.ignoreTypes(false, false, false);
        input_.setCallback(&Peer::received, this);
        input_.openVirtualPort("in");
    }

    void clear()
    {
        const std::lock_guard lock(mutex_);
        arrivals_.clear();
    }
    std::vector<Arrival> arrivals() const
    {
        const std::lock_guard lock(mutex_);
        return arrivals_;
    }
    // Once the program change after `dump` arrives, `loop` quits.
    void wakeOn(const Bytes& dump, QEventLoop& loop)
    {
        const std::lock_guard lock(mutex_);
        wakeDump_ = dump;
        wake_ = &loop;
    }
    // Waits for the next program change without spinning, so that the waiting
    // takes no core from the threads that send; its arrival time is taken as it comes.
    std::optional<Clock::time_point> nextArrival(std::size_t before) const
    {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, std::chrono::seconds(1), [&] { return arrivals_.size() > before; }))
            return std::nullopt;
        return arrivals_.back().at;
    }
    std::size_t count() const
    {
        const std::lock_guard lock(mutex_);
        return arrivals_.size();
    }

private:
    static void received(double, std::vector<unsigned char>* message, void* self)
    {
        const Clock::time_point at = Clock::now();
        auto* peer = static_cast<Peer*>(self);
        const std::lock_guard lock(peer->mutex_);
        if (!message->empty() && message->front() == 0xF0) {
            peer->lastDump_.assign(message->begin(), message->end());
            return;
        }
        if (*message != kProgramChange)
            return;
        peer->arrivals_.push_back({at, peer->lastDump_});
        peer->arrived_.notify_all();
        if (peer->wake_ != nullptr && peer->lastDump_ == peer->wakeDump_) {
            QMetaObject::invokeMethod(peer->wake_, &QEventLoop::quit, Qt::QueuedConnection);
            peer->wake_ = nullptr;
        }
    }

    RtMidiIn input_{RtMidi::UNIX_JACK, kPeerClient};
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Arrival> arrivals_;
    Bytes lastDump_;
    Bytes wakeDump_;
    QEventLoop* wake_ = nullptr;
};

// Starts `steps` and runs `loop` until it quits (the peer heard the last dump,
// or ten seconds passed): the wall time and the process's CPU time it took.
struct TimedRun {
    Clock::duration wall;
    std::chrono::nanoseconds cpu;
    double cpuPercent() const
    {
        return 100.0 * std::chrono::duration<double>(cpu).count() / std::chrono::duration<double>(wall).count();
    }
};

inline TimedRun runTimed(QTimer& steps, QEventLoop& loop)
{
    QTimer::singleShot(std::chrono::seconds(10), &loop, &QEventLoop::quit);
    const Clock::time_point start = Clock::now();
    const std::chrono::nanoseconds cpuAtStart = processCpuTime();
    steps.start();
    loop.exec();
    return {Clock::now() - start, processCpuTime() - cpuAtStart};
}

}  // namespace velmora::live_bench

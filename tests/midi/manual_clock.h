#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "midi/live_sender.h"

namespace velmora::midi {

// Time moves only when the test says; each alarm rings at the moment it was set for.
class ManualClock : public PaceClock {
public:
    TimePoint now() const override { return now_; }
    void setAlarm(TimePoint when, std::function<void()> alarm) override { alarm_ = Alarm{when, std::move(alarm)}; }
    void clearAlarm() override { alarm_.reset(); }

    void advance(std::chrono::nanoseconds step)
    {
        const TimePoint end = now_ + step;
        while (alarm_ && alarm_->when <= end) {
            const Alarm ringing = *std::exchange(alarm_, std::nullopt);
            now_ = std::max(now_, ringing.when);
            ringing.ring();
        }
        now_ = end;
    }

private:
    struct Alarm {
        TimePoint when;
        std::function<void()> ring;
    };
    TimePoint now_{std::chrono::hours(1)};
    std::optional<Alarm> alarm_;
};

}  // namespace velmora::midi

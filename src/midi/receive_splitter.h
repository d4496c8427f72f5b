#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "midi_backend.h"
#include "midi_messages.h"

namespace velmora::midi {

// Turns what an input delivers, in chunks cut anywhere, into whole MIDI
// messages, each with its status byte first. A chunk may end inside a
// message; the next one carries it on. Data bytes under running status get
// their status byte written out; real-time bytes are messages of their own,
// even inside a system exclusive message. A system exclusive message that a
// status byte interrupts, or that falls silent for longer than the patience,
// is dropped and counted as cut short. Data bytes with no status are dropped.
class ReceiveSplitter {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kSysexPatience = std::chrono::seconds(3);

    struct Split {
        std::vector<Bytes> messages;
        // The length of each system exclusive message dropped unfinished.
        std::vector<std::size_t> cutShort;
    };

    explicit ReceiveSplitter(Clock::duration patience = kSysexPatience) : patience_(patience) {}

    // Takes in `chunk`, arrived at `arrival`: the messages it completes, the sysex it cuts short.
    Split feed(std::span<const std::uint8_t> chunk, Clock::time_point arrival);
    // Ends an open system exclusive message that has heard nothing for longer than the patience.
    Split expire(Clock::time_point now);
    // When the open system exclusive message runs out of patience; nothing while none is open.
    std::optional<Clock::time_point> deadline() const;

    void setPatience(Clock::duration patience) { patience_ = patience; }
    // Forgets the message under way and the running status, as for a new device.
    void reset();

private:
    bool inSysex() const { return !pending_.empty() && pending_.front() == kSysexStart; }
    void take(std::uint8_t byte, Clock::time_point arrival, Split& split);
    void continueSysex(std::uint8_t byte, Clock::time_point arrival, Split& split);
    void takeData(std::uint8_t byte, Split& split);
    void startMessage(std::uint8_t status, Split& split);
    void finishIfWhole(Split& split);
    void finish(Split& split);
    void cutSysexShort(Split& split);

    Clock::duration patience_;
    Bytes pending_;              // the message under way, status byte first
    std::uint8_t running_ = 0;   // the running status; 0 while there is none
    Clock::time_point lastSysexByte_{};
};

}  // namespace velmora::midi

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "midi_error.h"

namespace velmora::midi {

using Bytes = std::vector<std::uint8_t>;

struct InputLosses {
    std::uint64_t messages = 0;
    std::uint64_t missedCycles = 0;

    bool operator==(const InputLosses&) const = default;
};

// An open input device. Messages arrive on a thread of the MIDI system.
class InputConnection {
public:
    virtual ~InputConnection() = default;
    // Why the device can no longer deliver (unplugged, its program ended, the
    // MIDI system stopped), or nothing while it is there.
    virtual std::optional<MidiFailure> lostDevice() = 0;
    // Messages the MIDI system dropped on the way here since opening (a
    // sender's buffer full), and the cycles it ran without this input (an
    // overrun under load), whose messages may be lost; from any thread.
    virtual InputLosses losses() const { return {}; }
};

// An open output device. Its calls may block, so the port makes them from a
// thread of its own, one at a time.
class OutputConnection {
public:
    virtual ~OutputConnection() = default;
    // Hands one complete MIDI message to the system; throws MidiFailure.
    virtual void send(std::span<const std::uint8_t> message) = 0;
    // The longest message the system carries whole.
    virtual std::size_t longestMessage() const = 0;
    virtual std::optional<MidiFailure> lostDevice() = 0;
    // How much later than it was handed over a message may leave: a system
    // that sends once a period (JACK) holds what it is given until the next.
    virtual std::chrono::microseconds deliveryQuantum() const { return {}; }
    // Once everything handed over has been placed on the cable: when its last
    // byte will have left, on the steady clock. Unknown where the system does
    // not say when a message leaves.
    virtual std::optional<std::chrono::steady_clock::time_point> leavesAt() { return std::nullopt; }
    // Cycles the MIDI system ran late since opening (an overrun under load):
    // what was on its way then may not have arrived. From any thread.
    virtual std::uint64_t missedCycles() const { return 0; }
};

// Called with each received message, whole, status byte first, on any thread.
using MessageSink = std::function<void(Bytes)>;

// Where the ports find their devices. Listing and opening happen on the
// user-interface thread; devices are named by the names the lists hold.
class MidiBackend {
public:
    virtual ~MidiBackend() = default;

    virtual std::vector<std::string> inputNames() = 0;
    virtual std::vector<std::string> outputNames() = 0;
    // The name of output device -1: a virtual port others connect to, or the
    // system's default output where no virtual port can be made.
    virtual std::string defaultOutputName() = 0;

    // These throw MidiFailure when the device cannot be opened.
    virtual std::unique_ptr<InputConnection> openInput(const std::string& name, MessageSink sink) = 0;
    virtual std::unique_ptr<OutputConnection> openOutput(const std::string& name) = 0;
    virtual std::unique_ptr<OutputConnection> openDefaultOutput() = 0;

    // What is missing when no MIDI system runs at all, and how to get it.
    virtual std::optional<std::string> missingSystem() = 0;
};

}  // namespace velmora::midi

#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "midi_backend.h"

namespace velmora::midi {

// An in-process MIDI system for tests: what an output sends arrives at the
// open inputs of the same name, and every message handed to it is recorded.
// Tests add and remove devices, make it refuse or hold, and play the part of
// a device that sends.
class LoopbackBackend : public MidiBackend {
public:
    // Output device -1: a virtual port of this name, reaching inputs of the same name.
    static constexpr const char* kVirtualPort = "VELMORA";

    LoopbackBackend(std::vector<std::string> inputs = {}, std::vector<std::string> outputs = {});
    ~LoopbackBackend() override;

    std::vector<std::string> inputNames() override;
    std::vector<std::string> outputNames() override;
    std::string defaultOutputName() override;
    std::unique_ptr<InputConnection> openInput(const std::string& name, MessageSink sink) override;
    std::unique_ptr<OutputConnection> openOutput(const std::string& name) override;
    std::unique_ptr<OutputConnection> openDefaultOutput() override;
    std::optional<std::string> missingSystem() override;

    void setInputs(std::vector<std::string> names);
    void setOutputs(std::vector<std::string> names);
    // No MIDI system at all: no devices, and opening the virtual port fails with `text`.
    void setMissingSystem(std::string text);
    void refuseOpening(bool refuse);
    // While held, sends wait, as a MIDI system that stopped answering does.
    void holdSends(bool hold);
    void setLongestMessage(std::size_t bytes);
    // Outputs that send once a period of this length, as JACK does.
    void setDeliveryQuantum(std::chrono::microseconds quantum);

    // A device named `input` sends `message`; callable from any thread.
    void deliver(const std::string& input, const Bytes& message);
    // The MIDI system drops messages on their way to every input, or runs cycles without them.
    void loseOnTheWay(InputLosses losses);
    // The MIDI system runs cycles late while outputs send: what they sent then may be lost.
    void fallBehind(std::uint64_t cycles);
    // Every message handed to an output, one call each, in order.
    std::vector<Bytes> sent() const;
    int openInputCount() const;
    // Every opening, in order: "input NAME" or "output NAME".
    std::vector<std::string> openings() const;

    struct System;  // shared with the connections, which may outlive the backend

private:
    std::shared_ptr<System> system_;
};

}  // namespace velmora::midi

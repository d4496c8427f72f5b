/*
 * Simulates a MIDI system inside the process. One mutex-guarded System holds the device lists, the
 * open inputs with their sinks, every message sent and every opening, and the backend and each
 * connection it opens share it by shared_ptr. A send through an output waits while sends are held,
 * records the bytes, then hands them to every open input registered under the output's name;
 * deliver hands bytes to those inputs directly. An input registers its sink when opened and
 * removes it when destroyed. The setters change what later listing, opening and device checks see.
 */
#include "loopback_backend.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace velmora::midi {

// State shared by the backend and its connections; every field is read and written under mutex.
struct LoopbackBackend::System {
    // One registration per open input; owner is the connection's address, used only to find this
    // entry when that connection is destroyed, so two inputs on the same name stay apart.
    struct OpenInput {
        std::string name;
        MessageSink sink;
        const void* owner;
    };

    mutable std::mutex mutex;
    std::condition_variable released;
    std::vector<std::string> inputs, outputs;
    std::optional<std::string> missing;
    std::vector<OpenInput> openInputs;
    std::vector<Bytes> sent;
    std::vector<std::string> openings;
    // What outputs report as the longest message they carry, until setLongestMessage changes it.
    std::size_t longestMessage = 65536;
    // Zero until setDeliveryQuantum is called, so outputs report no delay.
    std::chrono::microseconds deliveryQuantum{};
    bool refuse = false;
    bool hold = false;
    // Both loss counts only grow; every input reports the same totals and every output the same
    // missed cycles.
    InputLosses inputLosses;
    std::uint64_t outputMissedCycles = 0;

    // The caller must already hold mutex; this only searches.
    bool lists(const std::vector<std::string>& names, const std::string& name) const
    {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    // Takes the lock itself, so callers must not hold it. A missing system comes first; otherwise
    // the virtual port is never gone, and any other name is gone once it leaves names. For
    // example, after setInputs({}) an input opened on "A" reports kDeviceGone.
    std::optional<MidiFailure> lost(const std::vector<std::string>& names, const std::string& name) const
    {
        const std::lock_guard lock(mutex);
        if (missing)
            return MidiFailure(kNoMidiSystem, *missing);
        if (name != kVirtualPort && !lists(names, name))
            return MidiFailure(kDeviceGone, "The MIDI device \"" + name + "\" is gone.");
        return std::nullopt;
    }

    // Sinks are copied out under the lock and called after it is released, on the caller's thread,
    // so a sink may call back into the backend without deadlocking, and an input destroyed in
    // between may still get this message.
    void deliver(const std::string& input, const Bytes& message)
    {
        std::vector<MessageSink> sinks;
        {
            const std::lock_guard lock(mutex);
            for (const OpenInput& open : openInputs)
                if (open.name == input)
                    sinks.push_back(open.sink);
        }
        for (const MessageSink& sink : sinks)
            sink(message);
    }
};

namespace {

class LoopbackInput : public InputConnection {
public:
    LoopbackInput(std::shared_ptr<LoopbackBackend::System> system, std::string name)
        : system_(std::move(system)), name_(std::move(name))
    {
    }
    // Removes only its own entry, so later deliveries no longer call its sink.
    ~LoopbackInput() override
    {
        const std::lock_guard lock(system_->mutex);
        std::erase_if(system_->openInputs, [this](const auto& open) { return open.owner == this; });
    }
    std::optional<MidiFailure> lostDevice() override { return system_->lost(system_->inputs, name_); }
    InputLosses losses() const override
    {
        const std::lock_guard lock(system_->mutex);
        return system_->inputLosses;
    }

private:
    std::shared_ptr<LoopbackBackend::System> system_;
    std::string name_;
};

class LoopbackOutput : public OutputConnection {
public:
    LoopbackOutput(std::shared_ptr<LoopbackBackend::System> system, std::string name)
        : system_(std::move(system)), name_(std::move(name))
    {
    }

    void send(std::span<const std::uint8_t> message) override
    {
        Bytes bytes(message.begin(), message.end());
        {
            std::unique_lock lock(system_->mutex);
            // Blocks the sending thread while hold is set; holdSends(false) or the backend's
            // destructor wakes it.
            system_->released.wait(lock, [this] { return !system_->hold; });
            // Recorded before delivery, so sent() holds the message even when no input listens.
            system_->sent.push_back(bytes);
        }
        // Delivered outside the lock, which deliver takes again itself; an output reaches the
        // inputs with its own name, the virtual port included.
        system_->deliver(name_, bytes);
    }
    std::size_t longestMessage() const override
    {
        const std::lock_guard lock(system_->mutex);
        return system_->longestMessage;
    }
    std::optional<MidiFailure> lostDevice() override { return system_->lost(system_->outputs, name_); }
    std::chrono::microseconds deliveryQuantum() const override
    {
        const std::lock_guard lock(system_->mutex);
        return system_->deliveryQuantum;
    }
    std::uint64_t missedCycles() const override
    {
        const std::lock_guard lock(system_->mutex);
        return system_->outputMissedCycles;
    }

private:
    std::shared_ptr<LoopbackBackend::System> system_;
    std::string name_;
};

}  // namespace

LoopbackBackend::LoopbackBackend(std::vector<std::string> inputs, std::vector<std::string> outputs)
    : system_(std::make_shared<System>())
{
    system_->inputs = std::move(inputs);
    system_->outputs = std::move(outputs);
}

LoopbackBackend::~LoopbackBackend()
{
    // Wakes any send still waiting, since connections keep System alive past the backend and
    // nothing else would release them.
    holdSends(false);
}

std::vector<std::string> LoopbackBackend::inputNames()
{
    const std::lock_guard lock(system_->mutex);
    return system_->inputs;
}

std::vector<std::string> LoopbackBackend::outputNames()
{
    const std::lock_guard lock(system_->mutex);
    return system_->outputs;
}

std::string LoopbackBackend::defaultOutputName()
{
    return kVirtualPort;
}

std::unique_ptr<InputConnection> LoopbackBackend::openInput(const std::string& name, MessageSink sink)
{
    const std::lock_guard lock(system_->mutex);
    // Fails when refusing or when the name is not in inputs, the virtual port included.
    if (system_->refuse || !system_->lists(system_->inputs, name))
        throw MidiFailure(kOpenRefused, "The MIDI input \"" + name + "\" refused to open.");
    system_->openings.push_back("input " + name);
    auto input = std::make_unique<LoopbackInput>(system_, name);
    // Registered under the same lock as the check, so a concurrent deliver either misses the new
    // input entirely or sees it complete.
    system_->openInputs.push_back({name, std::move(sink), input.get()});
    return input;
}

std::unique_ptr<OutputConnection> LoopbackBackend::openOutput(const std::string& name)
{
    const std::lock_guard lock(system_->mutex);
    if (system_->refuse || !system_->lists(system_->outputs, name))
        throw MidiFailure(kOpenRefused, "The MIDI output \"" + name + "\" refused to open.");
    system_->openings.push_back("output " + name);
    return std::make_unique<LoopbackOutput>(system_, name);
}

// Unlike openOutput, needs no listed name: only a missing system or refusal stops it, checked in
// that order.
std::unique_ptr<OutputConnection> LoopbackBackend::openDefaultOutput()
{
    const std::lock_guard lock(system_->mutex);
    if (system_->missing)
        throw MidiFailure(kNoMidiSystem, *system_->missing);
    if (system_->refuse)
        throw MidiFailure(kOpenRefused, "The virtual MIDI output refused to open.");
    system_->openings.push_back(std::string("output ") + kVirtualPort);
    return std::make_unique<LoopbackOutput>(system_, kVirtualPort);
}

std::optional<std::string> LoopbackBackend::missingSystem()
{
    const std::lock_guard lock(system_->mutex);
    return system_->missing;
}

void LoopbackBackend::setInputs(std::vector<std::string> names)
{
    const std::lock_guard lock(system_->mutex);
    system_->inputs = std::move(names);
}

void LoopbackBackend::setOutputs(std::vector<std::string> names)
{
    const std::lock_guard lock(system_->mutex);
    system_->outputs = std::move(names);
}

void LoopbackBackend::setMissingSystem(std::string text)
{
    const std::lock_guard lock(system_->mutex);
    // Also empties both lists, so every named open is refused and device checks report
    // kNoMidiSystem.
    system_->missing = std::move(text);
    system_->inputs.clear();
    system_->outputs.clear();
}

void LoopbackBackend::refuseOpening(bool refuse)
{
    const std::lock_guard lock(system_->mutex);
    system_->refuse = refuse;
}

void LoopbackBackend::setDeliveryQuantum(std::chrono::microseconds quantum)
{
    const std::lock_guard lock(system_->mutex);
    system_->deliveryQuantum = quantum;
}

void LoopbackBackend::holdSends(bool hold)
{
    const std::lock_guard lock(system_->mutex);
    system_->hold = hold;
    // Every waiting send rechecks hold; with hold true they go back to waiting.
    system_->released.notify_all();
}

void LoopbackBackend::setLongestMessage(std::size_t bytes)
{
    const std::lock_guard lock(system_->mutex);
    system_->longestMessage = bytes;
}

void LoopbackBackend::deliver(const std::string& input, const Bytes& message)
{
    system_->deliver(input, message);
}

void LoopbackBackend::loseOnTheWay(InputLosses losses)
{
    const std::lock_guard lock(system_->mutex);
    // Adds to the totals: two calls with 3 messages each make every input report 6.
    system_->inputLosses.messages += losses.messages;
    system_->inputLosses.missedCycles += losses.missedCycles;
}

void LoopbackBackend::fallBehind(std::uint64_t cycles)
{
    const std::lock_guard lock(system_->mutex);
    // Adds to one total that every open output reports.
    system_->outputMissedCycles += cycles;
}

std::vector<Bytes> LoopbackBackend::sent() const
{
    const std::lock_guard lock(system_->mutex);
    return system_->sent;
}

std::vector<std::string> LoopbackBackend::openings() const
{
    const std::lock_guard lock(system_->mutex);
    return system_->openings;
}

int LoopbackBackend::openInputCount() const
{
    const std::lock_guard lock(system_->mutex);
    // Counts registrations, which fall as LoopbackInput objects are destroyed.
    return static_cast<int>(system_->openInputs.size());
}

}  // namespace velmora::midi

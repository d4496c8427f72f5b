#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <jack/ringbuffer.h>

#include "midi_backend.h"

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;


namespace velmora::midi {

class JackWatch;

// A MIDI output written to JACK directly, paced as a MIDI cable carries it:
// each message leaves no sooner than the one before it has gone down the
// cable (ten bits a byte at 31,250 baud). RtMidi's JACK output writes
// whatever it was handed into the next period at once, so dumps handed while
// the process thread was held up arrived in one period; here each message is
// placed at its own frame, later ones waiting for later periods. After a
// sysex the next message waits one period more: a cycle this client misses
// under load delivers a period late, and the gap must hold even then.
class JackOutput : public OutputConnection {
public:
    using LostDevice = std::function<std::optional<MidiFailure>()>;

    // `target` is the JACK port to play into ("synth:midi_in"), or empty for
    // a port of our own that others connect to.
    JackOutput(std::shared_ptr<JackWatch> watch, const std::string& clientName, const std::string& target,
               LostDevice lost);
    ~JackOutput() override;

    JackOutput(const JackOutput&) = delete;
    JackOutput& operator=(const JackOutput&) = delete;

    void send(std::span<const std::uint8_t> message) override;
    std::size_t longestMessage() const override;
    std::optional<MidiFailure> lostDevice() override;
    std::chrono::microseconds deliveryQuantum() const override;
    std::optional<std::chrono::steady_clock::time_point> leavesAt() override;
    std::uint64_t missedCycles() const override { return missedCycles_.load(std::memory_order_relaxed); }

    // The frames a message of `bytes` takes on the cable at `sampleRate`, rounded up.
    static std::uint32_t cableFrames(std::size_t bytes, std::uint32_t sampleRate);

private:
    static int process(unsigned frames, void* self);
    static int overrun(void* self);
    void writeDue(unsigned frames);
    void letQueuedMessagesLeave();
    void reckonLeaving(std::size_t bytes, bool sysex);

    std::shared_ptr<JackWatch> watch_;
    std::string target_;
    LostDevice lost_;
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    jack_ringbuffer_t* pending_ = nullptr;
    std::uint32_t sampleRate_ = 48000;
    std::mutex senders_;  // senders take turns; the process thread never locks
    // The process thread's own: the first frame the cable is free again.
    std::uint32_t cableFreeAt_ = 0;
    bool cableUsed_ = false;
    // The senders' own, under `senders_`: when the last message handed over
    // will have left, reckoned as the process thread places it (no sooner
    // than the next period, after what waits before it), and when the cable
    // is free after it. A sender counts a pause from the first, rather than
    // from when it handed the message over.
    std::chrono::steady_clock::time_point lastLeaves_{};
    std::chrono::steady_clock::time_point freeAfterLast_{};
    std::atomic<std::uint64_t> missedCycles_{0};
};

}  // namespace velmora::midi

#include "jack_output.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include "jack_watch.h"
#include "midi_error.h"

namespace velmora::midi {
namespace {

// A MIDI cable's speed, and the bits each byte takes on it (start, eight, stop).
constexpr std::uint64_t kBaud = 31250;
constexpr std::uint64_t kBitsPerByte = 10;
// Minutes of cable time: what a caller hands over faster than it can leave waits here.
constexpr std::size_t kPendingBytes = 1 << 20;
// The longest message JACK carries whole, as its buffers allow.
constexpr std::size_t kLongestMessage = 16379;
// How long closing waits at most for what was handed over to leave.
constexpr std::chrono::milliseconds kLongestWaitToLeave{250};

using Header = std::uint32_t;

std::string couldNotOpen(const std::string& target, const std::string& why)
{
    const std::string what = target.empty() ? "The virtual MIDI output" : "The MIDI output \"" + target + "\"";
    return what + " could not be opened: " + why + ".";
}

// Frames between two frame times, across the counter's wrap.
std::int32_t framesFrom(std::uint32_t from, std::uint32_t to)
{
    return static_cast<std::int32_t>(to - from);
}

}  // namespace

std::uint32_t JackOutput::cableFrames(std::size_t bytes, std::uint32_t sampleRate)
{
    const std::uint64_t bitsTimesRate = bytes * kBitsPerByte * sampleRate;
    return static_cast<std::uint32_t>((bitsTimesRate + kBaud - 1) / kBaud);
}

JackOutput::JackOutput(std::shared_ptr<JackWatch> watch, const std::string& clientName, const std::string& target,
                       LostDevice lost)
    : watch_(std::move(watch)), target_(target), lost_(std::move(lost))
{
    if (std::optional<MidiFailure> gone = lost_())
        throw *gone;
    jack_status_t status{};
    client_ = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (client_ == nullptr)
        throw MidiFailure(kOpenRefused, couldNotOpen(target_, "the JACK server refused a client"));
    sampleRate_ = jack_get_sample_rate(client_);
    pending_ = jack_ringbuffer_create(kPendingBytes);
    // A port of our own is named as the program; one connected to a device, as its output.
    const std::string portName = target_.empty() ? clientName : clientName + " Out";
    port_ = jack_port_register(client_, portName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (pending_ == nullptr || port_ == nullptr || jack_set_process_callback(client_, &JackOutput::process, this) != 0 ||
        jack_set_xrun_callback(client_, &JackOutput::overrun, this) != 0 || jack_activate(client_) != 0) {
        jack_client_close(client_);
        if (pending_ != nullptr)
            jack_ringbuffer_free(pending_);
        throw MidiFailure(kOpenRefused, couldNotOpen(target_, "the JACK server refused its port"));
    }
    if (!target_.empty() && jack_connect(client_, jack_port_name(port_), target_.c_str()) != 0) {
        jack_deactivate(client_);
        jack_client_close(client_);
        jack_ringbuffer_free(pending_);
        throw MidiFailure(kOpenRefused, couldNotOpen(target_, "JACK could not connect to it"));
    }
}

// Once deactivated, no process call is under way or will come; what was
// handed over before (the note off of a held note, say) leaves first.
JackOutput::~JackOutput()
{
    if (!watch_->serverGone()) {
        letQueuedMessagesLeave();
        jack_deactivate(client_);
    }
    jack_client_close(client_);
    jack_ringbuffer_free(pending_);
}

// The message goes whole into the queue in one write, so the process thread
// never sees a header without its bytes.
void JackOutput::send(std::span<const std::uint8_t> message)
{
    if (message.empty())
        return;
    if (message.size() > kLongestMessage)
        throw MidiFailure(kSendFailed, "Sending to the MIDI output failed: the message is longer than JACK carries.");
    if (std::optional<MidiFailure> gone = lost_())
        throw *gone;
    std::vector<char> framed(sizeof(Header) + message.size());
    const Header size = static_cast<Header>(message.size());
    std::memcpy(framed.data(), &size, sizeof size);
    std::memcpy(framed.data() + sizeof size, message.data(), message.size());
    const std::lock_guard turn(senders_);
    if (jack_ringbuffer_write_space(pending_) < framed.size())
        throw MidiFailure(kSendFailed, "Sending to the MIDI output failed: more is waiting for the cable than it "
                                       "can hold.");
    jack_ringbuffer_write(pending_, framed.data(), framed.size());
    reckonLeaving(message.size(), message.front() == 0xF0);
}

// As writeDue places it: at the start of the next period at the soonest,
// once the cable is free; a period more after a sysex.
void JackOutput::reckonLeaving(std::size_t bytes, bool sysex)
{
    const auto period = watch_->period();
    const auto cable = std::chrono::microseconds(cableFrames(bytes, sampleRate_) * 1'000'000ull / sampleRate_);
    const auto starts = std::max(std::chrono::steady_clock::now() + period, freeAfterLast_);
    lastLeaves_ = starts + cable;
    freeAfterLast_ = lastLeaves_ + (sysex ? period : std::chrono::microseconds{});
}

std::optional<std::chrono::steady_clock::time_point> JackOutput::leavesAt()
{
    const std::lock_guard turn(senders_);
    return lastLeaves_;
}

// The process thread takes what waits within a few periods; then the period
// it was written in must end before the port goes. A server that stopped
// running periods is waited for no longer than kLongestWaitToLeave.
void JackOutput::letQueuedMessagesLeave()
{
    const auto deadline = std::chrono::steady_clock::now() + kLongestWaitToLeave;
    while (jack_ringbuffer_read_space(pending_) > 0 && std::chrono::steady_clock::now() < deadline &&
           !watch_->serverGone())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(2 * watch_->period());
}

std::size_t JackOutput::longestMessage() const
{
    return kLongestMessage;
}

std::optional<MidiFailure> JackOutput::lostDevice()
{
    return lost_();
}

std::chrono::microseconds JackOutput::deliveryQuantum() const
{
    return watch_->period();
}

int JackOutput::process(unsigned frames, void* self)
{
    static_cast<JackOutput*>(self)->writeDue(frames);
    return 0;
}

// The server says so of a cycle anyone in the graph ran late: what this
// output wrote then may never have reached the port it feeds.
int JackOutput::overrun(void* self)
{
    static_cast<JackOutput*>(self)->missedCycles_.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// On JACK's thread: every waiting message whose cable time starts within this
// period is written at its frame; the rest wait, in order, for later periods.
void JackOutput::writeDue(unsigned frames)
{
    void* buffer = jack_port_get_buffer(port_, frames);
    jack_midi_clear_buffer(buffer);
    const std::uint32_t periodStart = jack_last_frame_time(client_);
    while (jack_ringbuffer_read_space(pending_) >= sizeof(Header)) {
        Header size = 0;
        jack_ringbuffer_peek(pending_, reinterpret_cast<char*>(&size), sizeof size);
        const std::int32_t wait = cableUsed_ ? framesFrom(periodStart, cableFreeAt_) : 0;
        const std::uint32_t offset = wait > 0 ? static_cast<std::uint32_t>(wait) : 0;
        if (offset >= frames)
            return;
        jack_midi_data_t* event = jack_midi_event_reserve(buffer, offset, size);
        if (event == nullptr)
            return;  // this period's buffer is full: the next one takes it
        jack_ringbuffer_read_advance(pending_, sizeof size);
        jack_ringbuffer_read(pending_, reinterpret_cast<char*>(event), size);
        // A cycle this client misses (an xrun under load) reaches the other side a period late;
        // after a sysex the next message waits that period more, so that even then it cannot
        // follow sooner than the cable carries the sysex.
        const std::uint32_t slack = event[0] == 0xF0 ? frames : 0;
        cableFreeAt_ = periodStart + offset + cableFrames(size, sampleRate_) + slack;
        cableUsed_ = true;
    }
}

}  // namespace velmora::midi

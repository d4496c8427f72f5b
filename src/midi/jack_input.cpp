/*
 * Opens a JACK client with one MIDI input port fed from the named source port, and passes each
 * event JACK delivers to the sink on JACK's process thread. The constructor checks for a lost
 * device first, then opens, registers, sets both callbacks, activates and connects; whichever step
 * fails, the client is closed and a MidiFailure thrown. The lost-event and xrun counters are
 * atomics written from JACK's threads and read relaxed by losses(). The destructor skips
 * deactivation once the shared JackWatch has seen the server go.
 */
#include "jack_input.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include "jack_watch.h"
#include "midi_error.h"

namespace velmora::midi {
namespace {

std::string couldNotOpen(const std::string& source, const std::string& why)
{
    return "The MIDI input \"" + source + "\" could not be opened: " + why + ".";
}

}  // namespace

JackInput::JackInput(std::shared_ptr<JackWatch> watch, const std::string& clientName, const std::string& source,
                     MessageSink sink, LostDevice lost)
    : watch_(std::move(watch)), source_(source), sink_(std::move(sink)), lost_(std::move(lost))
{
    // A source already gone is reported as its own failure, before any client is opened.
    if (std::optional<MidiFailure> gone = lost_())
        throw *gone;
    jack_status_t status{};
    // With JackNoStartServer an absent server is not started: the open simply returns null.
    client_ = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (client_ == nullptr)
        throw MidiFailure(kOpenRefused, couldNotOpen(source_, "the JACK server refused a client"));
    port_ = jack_port_register(client_, (clientName + " In").c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (port_ == nullptr || jack_set_process_callback(client_, &JackInput::process, this) != 0 ||
        jack_set_xrun_callback(client_, &JackInput::overrun, this) != 0 ||
        jack_activate(client_) != 0) {
        // Nothing was connected yet, so closing the client is all that is undone here.
        jack_client_close(client_);
        throw MidiFailure(kOpenRefused, couldNotOpen(source_, "the JACK server refused its port"));
    }
    if (jack_connect(client_, source_.c_str(), jack_port_name(port_)) != 0) {
        // The client is already active at this point, so it is deactivated before it is closed, as
        // in the destructor.
        jack_deactivate(client_);
        jack_client_close(client_);
        throw MidiFailure(kOpenRefused, couldNotOpen(source_, "JACK could not connect to it"));
    }
}

// Once deactivated, no process call is under way or will come: the sink is let go safely.
JackInput::~JackInput()
{
    // When the watch has seen the server shut down, only the client is closed.
    if (!watch_->serverGone())
        jack_deactivate(client_);
    jack_client_close(client_);
}

std::optional<MidiFailure> JackInput::lostDevice()
{
    return lost_();
}

InputLosses JackInput::losses() const
{
    return {lostMessages_.load(std::memory_order_relaxed), missedCycles_.load(std::memory_order_relaxed)};
}

int JackInput::overrun(void* self)
{
    static_cast<JackInput*>(self)->missedCycles_.fetch_add(1, std::memory_order_relaxed);
    // Returning 0 tells JACK the callback succeeded.
    return 0;
}

// On JACK's thread, as RtMidi calls its own callback there: each event whole, in order.
int JackInput::process(unsigned frames, void* self)
{
    auto* input = static_cast<JackInput*>(self);
    void* buffer = jack_port_get_buffer(input->port_, frames);
    // What did not fit in the senders' buffers this cycle never reaches us: it is counted.
    if (const std::uint32_t lost = jack_midi_get_lost_event_count(buffer); lost > 0)
        input->lostMessages_.fetch_add(lost, std::memory_order_relaxed);
    const std::uint32_t events = jack_midi_get_event_count(buffer);
    for (std::uint32_t i = 0; i < events; ++i) {
        jack_midi_event_t event;
        // The port buffer lasts only this cycle, so each event's bytes are copied out; events that
        // cannot be fetched or are empty are skipped.
        if (jack_midi_event_get(&event, buffer, i) == 0 && event.size > 0)
            input->sink_(Bytes(event.buffer, event.buffer + event.size));
    }
    return 0;
}

}  // namespace velmora::midi

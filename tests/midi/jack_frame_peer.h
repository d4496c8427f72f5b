#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "midi/midi_backend.h"

namespace velmora::midi {

// Another program on the JACK server that notes the frame each MIDI event
// arrives at, as the server timed it: what a synthesizer behind the port
// would play when.
class JackFramePeer {
public:
    struct Arrival {
        std::uint32_t frame;
        Bytes bytes;
    };

    explicit JackFramePeer(const std::string& clientName)
    {
        client_ = jack_client_open(clientName.c_str(), JackNoStartServer, nullptr);
        if (client_ == nullptr)
            throw std::runtime_error("no JACK server for the peer");
        port_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &JackFramePeer::process, this);
        jack_activate(client_);
        name_ = jack_get_client_name(client_);
    }
    ~JackFramePeer()
    {
        jack_deactivate(client_);
        jack_client_close(client_);
    }
    JackFramePeer(const JackFramePeer&) = delete;
    JackFramePeer& operator=(const JackFramePeer&) = delete;

    // The input as the ports list it.
    std::string inputName() const { return "[JACK] " + name_ + ":in"; }
    std::uint32_t sampleRate() const { return jack_get_sample_rate(client_); }

    std::vector<Arrival> arrivals() const
    {
        const std::lock_guard lock(mutex_);
        return arrivals_;
    }

private:
    static int process(jack_nframes_t frames, void* self)
    {
        auto* peer = static_cast<JackFramePeer*>(self);
        void* buffer = jack_port_get_buffer(peer->port_, frames);
        const std::uint32_t start = jack_last_frame_time(peer->client_);
        const std::uint32_t count = jack_midi_get_event_count(buffer);
        const std::lock_guard lock(peer->mutex_);  // a test's peer: its thread may wait
        for (std::uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) == 0)
                peer->arrivals_.push_back({start + event.time, Bytes(event.buffer, event.buffer + event.size)});
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::string name_;
    mutable std::mutex mutex_;
    std::vector<Arrival> arrivals_;
};

}  // namespace velmora::midi

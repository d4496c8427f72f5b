#pragma once

#include <atomic>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "midi_backend.h"

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace velmora::midi {

class JackWatch;

// A MIDI input read from JACK directly: every event the server delivers goes
// to the sink as it is, one at a time. RtMidi's JACK input joins events onto a
// sysex until an F7 comes, so a sysex that never ends would hold back
// everything after it; here the receiving port's splitter sees each byte as
// it arrives and its rules (a status byte or silence ends a sysex) hold.
class JackInput : public InputConnection {
public:
    using LostDevice = std::function<std::optional<MidiFailure>()>;

    // `source` is the JACK port to read, as JACK names it ("synth:midi_out");
    // `lost` tells whether it (or the server) has gone.
    JackInput(std::shared_ptr<JackWatch> watch, const std::string& clientName, const std::string& source,
              MessageSink sink, LostDevice lost);
    ~JackInput() override;

    JackInput(const JackInput&) = delete;
    JackInput& operator=(const JackInput&) = delete;

    std::optional<MidiFailure> lostDevice() override;
    InputLosses losses() const override;

private:
    static int overrun(void* self);
    static int process(unsigned frames, void* self);

    std::shared_ptr<JackWatch> watch_;
    std::string source_;
    MessageSink sink_;
    LostDevice lost_;
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::atomic<std::uint64_t> lostMessages_{0};
    std::atomic<std::uint64_t> missedCycles_{0};
};

}  // namespace velmora::midi

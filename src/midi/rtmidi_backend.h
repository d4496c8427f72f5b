#pragma once

#include <memory>
#include <string>
#include <vector>

#include "midi_backend.h"

namespace velmora::midi {

// The MIDI devices of every API compiled into the installed RtMidi that starts
// on this machine: the ALSA sequencer and JACK on Linux, CoreMIDI or WinMM
// where built there. Each device name begins with its API, as "[JACK] ". An
// API that cannot start is left out, and tried again at the next listing.
class RtMidiBackend : public MidiBackend {
public:
    explicit RtMidiBackend(std::string clientName = "VELMORA");
    ~RtMidiBackend() override;

    std::vector<std::string> inputNames() override;
    std::vector<std::string> outputNames() override;
    std::string defaultOutputName() override;
    std::unique_ptr<InputConnection> openInput(const std::string& name, MessageSink sink) override;
    std::unique_ptr<OutputConnection> openOutput(const std::string& name) override;
    std::unique_ptr<OutputConnection> openDefaultOutput() override;
    std::optional<std::string> missingSystem() override;

    struct Api;

private:
    std::vector<std::string> devicesOfEveryApi(bool inputs);
    Api* apiOf(const std::string& name);
    Api* virtualPortApi();
    std::unique_ptr<OutputConnection> openOutputOn(Api& api, const std::string& bare);

    std::string clientName_;
    std::vector<std::unique_ptr<Api>> apis_;
};

}  // namespace velmora::midi

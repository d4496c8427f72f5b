#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "synth/audio_source.h"

namespace velmora::audio {

struct AudioApi {
    std::string name;         // as remembered in the settings: "jack", "alsa", "pulse"
    std::string displayName;  // as shown: "Jack", "ALSA", "Pulse"
};

struct AudioDevice {
    std::string name;
    unsigned outputChannels = 0;
    bool isDefault = false;
};

// Where to play: an API by name and a device by name; a device that is not
// there (or none named) falls back to the API's default output.
struct AudioChoice {
    std::string api;
    std::string device;
};

// How opening went. No device is no error: `status` is the one line the
// window shows either way.
struct AudioOpenResult {
    bool open = false;
    std::string status;
    double sampleRate = 0;
    unsigned framesPerPeriod = 0;
    std::string device;  // the device that plays, when open
};

// Sound out, behind a seam: the real one over RtAudio, or a stand-in that
// plays to no device. Nothing is opened until open() is called.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual std::vector<AudioApi> apis() const = 0;
    virtual std::vector<AudioDevice> devices(const std::string& api) const = 0;
    // Tells `source` the sample rate and starts calling it on the audio
    // thread; `source` must outlive the stream (until close()).
    virtual AudioOpenResult open(const AudioChoice& choice, synth::AudioSource& source) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};

// Stands in for a sound device in tests: pull() calls the source as an audio
// callback would, on the caller's thread.
class OfflineAudioOutput : public AudioOutput {
public:
    explicit OfflineAudioOutput(double sampleRate = 48000.0, unsigned framesPerPeriod = 256);
    std::vector<AudioApi> apis() const override;
    std::vector<AudioDevice> devices(const std::string& api) const override;
    AudioOpenResult open(const AudioChoice& choice, synth::AudioSource& source) override;
    void close() override;
    bool isOpen() const override { return source_ != nullptr; }

    // The next period's samples; empty when closed.
    std::vector<float> pull();

private:
    double sampleRate_;
    unsigned framesPerPeriod_;
    synth::AudioSource* source_ = nullptr;
};

// Opens `choice`, or with no API chosen the first of the output's APIs that
// opens; the result of the first try when none does.
AudioOpenResult openChosenOrFirst(AudioOutput& output, const AudioChoice& choice, synth::AudioSource& source);

// The real output over RtAudio (JACK, ALSA, PulseAudio, as built).
std::unique_ptr<AudioOutput> makeRtAudioOutput();

}  // namespace velmora::audio

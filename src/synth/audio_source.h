#pragma once

#include <span>

namespace velmora::synth {

// What an audio output plays: told the sample rate before its stream starts,
// then asked for mono samples on the audio thread.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual void prepare(double sampleRate) = 0;
    // Called on the audio thread: must not allocate, lock or wait.
    virtual void render(std::span<float> out) = 0;
};

}  // namespace velmora::synth

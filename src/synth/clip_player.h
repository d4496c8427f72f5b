#pragma once

#include <atomic>
#include <cstddef>
#include <span>
#include <vector>

#include "audio_source.h"

namespace velmora::synth {

// Plays one stretch of sound (a recorded note, a rendered one) once, at its
// own rate whatever the output's. The window hands it a clip only while the
// audio thread has let go of the one before (it says so at its next period),
// so the audio thread never waits, locks or frees anything.
class ClipPlayer : public AudioSource {
public:
    explicit ClipPlayer(std::size_t longestClip);

    // The window's side. Stops what plays, waits (at most `patience` of
    // periods) for the audio thread to let go, then plays `clip` from its
    // start. False when the clip is longer than the longest, or the audio
    // thread did not let go (nothing is playing then either).
    bool play(std::span<const float> clip, double clipRate, bool streamRunning);
    void stop();
    bool playing() const { return state_.load() == kPlaying; }

    // The audio thread's side.
    void prepare(double sampleRate) override;
    void render(std::span<float> out) override;

private:
    enum State { kIdle, kPlaying, kStopping };
    std::vector<float> clip_;
    std::size_t length_ = 0;
    double step_ = 1.0;       // clip samples a sample of the output
    double position_ = 0;
    double clipRate_ = 48000.0;
    double outputRate_ = 48000.0;
    std::atomic<int> state_{kIdle};
};

}  // namespace velmora::synth

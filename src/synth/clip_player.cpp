/*
 * Hands a single clip from the window thread to the audio thread through one atomic state. The
 * window asks to stop, and the audio thread answers at the start of its next render by going idle.
 * Only then does play overwrite the preallocated buffer and set the state to playing. Render
 * resamples by stepping a fractional position by clip rate over output rate.
 */
#include "clip_player.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace velmora::synth {

ClipPlayer::ClipPlayer(std::size_t longestClip) : clip_(longestClip, 0.0f) {}

void ClipPlayer::stop()
{
    int playing = kPlaying;
    // Only a playing clip is asked to stop; an idle player stays idle.
    state_.compare_exchange_strong(playing, kStopping);
}

bool ClipPlayer::play(std::span<const float> clip, double clipRate, bool streamRunning)
{
    if (clip.size() > clip_.size() || clipRate <= 0)
        return false;
    stop();
    // A running stream lets go within a period; give it some tens of them.
    if (streamRunning) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (state_.load() != kIdle && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (state_.load() != kIdle)
            return false;
    } else {
        // With no stream running, nothing renders to answer the stop, so it is taken as done.
        state_ = kIdle;
    }
    std::ranges::copy(clip, clip_.begin());
    length_ = clip.size();
    clipRate_ = clipRate;
    // A 24000 Hz clip on a 48000 Hz output steps 0.5 clip samples for each output sample.
    step_ = clipRate_ / outputRate_;
    position_ = 0;
    state_ = kPlaying;
    return true;
}

void ClipPlayer::prepare(double sampleRate)
{
    outputRate_ = sampleRate;
    step_ = clipRate_ / outputRate_;
}

void ClipPlayer::render(std::span<float> out)
{
    int state = state_.load();
    if (state == kStopping) {
        state_ = kIdle;
        state = kIdle;
    }
    for (float& sample : out) {
        if (state != kPlaying) {
            sample = 0.0f;
            continue;
        }
        // Straight-line between the clip's samples: enough to hear it by.
        const auto at = static_cast<std::size_t>(position_);
        // Playback ends one sample short of the end, because interpolation also needs the next
        // sample.
        if (at + 1 >= length_) {
            sample = 0.0f;
            state = kIdle;
            state_ = kIdle;
            continue;
        }
        const auto part = static_cast<float>(position_ - static_cast<double>(at));
        sample = clip_[at] + part * (clip_[at + 1] - clip_[at]);
        position_ += step_;
    }
}

}  // namespace velmora::synth

#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace velmora::match {

// The rate sounds are compared at: a target is brought to it, a candidate is
// rendered at it. Everything the measure reads lies below 12 kHz.
inline constexpr double kMatchRate = 32000.0;

// A sound as the measure hears it: its level in bands of frequency over time,
// in decibels, at two resolutions. The fine bands (a twelfth of an octave,
// 64 ms frames) tell partials apart, so brightness and inharmonicity count;
// the short frames (8 ms, a third of an octave) follow an attack.
struct SoundPicture {
    struct Layer {
        std::size_t frames = 0;
        std::size_t bands = 0;
        std::vector<float> db;  // frame by frame, `bands` values each
        float loudestDb = -200.0f;
    };
    std::array<Layer, 2> layers;
    double energyDb = -200.0;  // the whole sound's energy, for setting levels alike
};

SoundPicture pictureOf(std::span<const float> samples);

// How far a sound is from the target, in decibels of level per band and
// frame (0: the same sound). The candidate's level is first set to the
// target's, and what that took counts a little on top, so that a quieter
// copy of the same sound is near, not far. One measure for the search, the
// order of its results and the benchmarks.
class SoundMeasure {
public:
    explicit SoundMeasure(SoundPicture target);
    double distanceTo(const SoundPicture& candidate) const;
    double distanceTo(std::span<const float> samples) const { return distanceTo(pictureOf(samples)); }
    const SoundPicture& target() const { return target_; }

    // What each decibel of level set alike adds to the distance.
    static constexpr double kLevelWeight = 0.05;
    // Quieter than this below the target's loudest cell, all is alike silence.
    static constexpr double kRangeDb = 60.0;

private:
    SoundPicture target_;
};

}  // namespace velmora::match

#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "voice_model.h"

namespace velmora::synth {

// What a voice sounds like, heard by playing it: one note (A4, velocity 100)
// held half a second and let go for three tenths.
struct SoundFeatures {
    double loudnessDb = 0;      // the held note's RMS, dBFS
    double brightness = 0;      // spectral centroid, in harmonics of the note played
    double inharmonicity = 0;   // share of the energy off the note's half-harmonics, 0..1
    double noisiness = 0;       // spectral flatness, 0 (lines) .. 1 (white noise)
    double attackMs = 0;        // from key on to 90 % of the loudest moment
    double decayDb = 0;         // the level 150 ms after the loudest moment, dB below it
    double sustainDb = 0;       // the level as the key is let go, dB below the loudest moment
    double releaseMs = 0;       // from key off until 30 dB quieter than at key off

    bool operator==(const SoundFeatures&) const = default;
};

// One row of the table of features: its name (as files and the command line
// say it), the member it is, and how a distance between voices reads it. The
// distance divides each difference by `spread`, a change of about one step a
// listener hears as "clearly different". Times and the brightness are
// compared in octaves (a `logFloor` above 0), since 20 ms against 40 ms is as
// far apart to the ear as 200 against 400; below the floor all sound alike
// (every attack under 10 ms is instant).
struct FeatureSpec {
    std::string_view name;
    double SoundFeatures::*value;
    double spread;
    double logFloor;
    std::string_view meaning;
};
std::span<const FeatureSpec> featureSpecs();

// The note the features are heard on, and for how long.
inline constexpr int kFeatureNote = 69;
inline constexpr int kFeatureVelocity = 100;
inline constexpr double kFeatureHoldSeconds = 0.5;
inline constexpr double kFeatureTailSeconds = 0.3;
// The rate features are kept at in the collection.
inline constexpr double kFeatureRate = 44100.0;

SoundFeatures soundFeatures(const SynthVoice& voice, double sampleRate = kFeatureRate);
// The same features of a note already sounded (rendered, or recorded and
// trimmed to its start): its pitch, and how long its key was held.
SoundFeatures featuresOfNote(std::span<const float> samples, double sampleRate, double noteHz, double holdSeconds);

// How far apart two voices sound: the root of the summed squares of each
// feature's difference over its spread (see featureSpecs).
double soundDistance(const SoundFeatures& a, const SoundFeatures& b);

// The same distance, squared, measured from one sound to many: the sound's
// own side is worked out once, and a sum that passes `giveUpAbove` stops there
// (a search for the nearest needs no more of a sound already too far).
class DistanceFrom {
public:
    explicit DistanceFrom(const SoundFeatures& from);
    double squared(const SoundFeatures& to, double giveUpAbove) const;

private:
    std::array<double, 8> scaled_{};
};

}  // namespace velmora::synth

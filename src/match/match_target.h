#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::match {

// Why a file or a sound cannot be matched, in words for its owner.
class TargetRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Which part of a recording is the note, and what is known of it.
struct TargetRequest {
    std::optional<int> note{};            // its pitch as a MIDI note, instead of finding it
    double startSeconds = 0;             // where in the file to look
    std::optional<double> lengthSeconds{};// how much of it, from there
    std::optional<double> holdSeconds{};  // how long its key was held, instead of finding it
};

// A note to match, brought to the rate and level candidates are rendered at,
// from its first sound to its last.
struct MatchTarget {
    std::vector<float> samples{};
    int note = 69;                // the note candidates are played at
    double pitchHz = 440.0;       // as found (or as the note given)
    double holdSeconds = 0;       // key on to key off
    double lengthSeconds = 0;     // the whole sound, release included
    std::string source{};          // the file it came from, as given
};

// Longest stretch of a file read, and longest note kept of it.
inline constexpr double kLongestReadSeconds = 30.0;
inline constexpr double kLongestNoteSeconds = 4.0;
inline constexpr double kShortestSoundSeconds = 0.050;
inline constexpr int kMostChannels = 8;

// A note from samples at `rate`, mono. Throws TargetRefused.
MatchTarget targetFromSamples(std::span<const float> samples, double rate, const TargetRequest& request,
                              std::string source = {});

// A note from a WAV, FLAC or Ogg file (anything libsndfile reads): mixed to
// mono. Throws TargetRefused for what is not a file of sound, or not one note.
MatchTarget loadTarget(const std::string& path, const TargetRequest& request);

// A MIDI note as musicians write it: 60 is "C4", 69 "A4".
std::string noteName(int note);

// The fundamental of a stretch of sound (YIN), or nothing when it has no clear pitch.
std::optional<double> pitchOf(std::span<const float> samples, double rate);

// `samples` at `from` hertz brought to `to` hertz through a band-limiting filter.
std::vector<float> resampled(std::span<const float> samples, double from, double to);

}  // namespace velmora::match

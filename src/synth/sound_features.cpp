#include "sound_features.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "fft.h"
#include "note_pictures.h"

namespace velmora::synth {

namespace {

constexpr double kFloorDb = -96.0;
constexpr double kFrameSeconds = 0.005;        // the loudness envelope's steps
constexpr double kDecayProbeSeconds = 0.150;   // where the decay is read after the loudest moment
constexpr double kSustainProbeSeconds = 0.020; // the stretch before key off the sustain is read over
constexpr double kReleaseDropDb = 30.0;
constexpr double kSilentAtKeyOffDb = -60.0;  // below the loudest moment: nothing left to release
constexpr double kSpectrumOffsetSeconds = 0.030;  // after the loudest moment, past the attack's own spread
// A sound this far below its loudest moment by then has (nearly) died: its
// spectrum is read around the loudest moment instead, where it is heard.
constexpr double kDiedByThenDb = -20.0;
constexpr std::size_t kSpectrumSize = 4096;
constexpr double kNoisinessTopHz = 10000.0;
constexpr double kAnalysisTopHz = 16000.0;

constexpr std::array kSpecs{
    // A copy of a sound 12 dB quieter is still that sound: the level counts for little.
    FeatureSpec{"loudness_db", &SoundFeatures::loudnessDb, 36.0, 0.0, "RMS of the held note, dBFS"},
    FeatureSpec{"brightness", &SoundFeatures::brightness, 1.0, 0.25, "spectral centroid in harmonics of the note"},
    FeatureSpec{"inharmonicity", &SoundFeatures::inharmonicity, 0.25, 0.0,
                "share of the energy off the note's half-harmonics"},
    FeatureSpec{"noisiness", &SoundFeatures::noisiness, 0.2, 0.0, "spectral flatness"},
    FeatureSpec{"attack_ms", &SoundFeatures::attackMs, 1.0, 10.0, "key on to 90 % of the loudest moment"},
    FeatureSpec{"decay_db", &SoundFeatures::decayDb, 12.0, 0.0, "level 150 ms after the loudest moment"},
    FeatureSpec{"sustain_db", &SoundFeatures::sustainDb, 12.0, 0.0, "level at key off"},
    FeatureSpec{"release_ms", &SoundFeatures::releaseMs, 1.0, 10.0, "key off to 30 dB quieter"},
};

double toDb(double amplitude)
{
    return amplitude > 0 ? std::max(20.0 * std::log10(amplitude), kFloorDb) : kFloorDb;
}

// The RMS of each frame of `kFrameSeconds`.
std::vector<double> loudnessFrames(std::span<const float> samples, std::size_t frame)
{
    std::vector<double> frames;
    for (std::size_t start = 0; start + frame <= samples.size(); start += frame) {
        double sum = 0;
        for (std::size_t i = start; i < start + frame; ++i)
            sum += double{samples[i]} * samples[i];
        frames.push_back(std::sqrt(sum / static_cast<double>(frame)));
    }
    return frames;
}

double rmsOf(std::span<const float> samples, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double{samples[i]} * samples[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

struct SpectrumShape {
    double brightness = 0;
    double inharmonicity = 0;
    double noisiness = 0;
};

// A Hann-windowed power spectrum of the note from `from` on (silence before its start).
SpectrumShape spectrumShape(std::span<const float> samples, std::ptrdiff_t from, double sampleRate, double noteHz)
{
    constexpr std::size_t kSize = kSpectrumSize;
    std::vector<std::complex<double>> bins(kSize);
    for (std::size_t i = 0; i < kSize; ++i) {
        const double window = 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / kSize));
        const std::ptrdiff_t at = from + static_cast<std::ptrdiff_t>(i);
        bins[i] = at >= 0 && at < std::ssize(samples) ? samples[static_cast<std::size_t>(at)] * window : 0.0;
    }
    fft(bins);
    const double binHz = sampleRate / kSize;
    // Half-harmonics count as the note's own: a multiplier of one half is the keyboard's lowest.
    const double base = noteHz / 2.0;
    const double nearEnough = 2.5 * binHz;  // the window's main lobe, and a little more
    double power = 0, weighted = 0, offLines = 0, logSum = 0, flatPower = 0;
    std::size_t flatBins = 0;
    // Only what every rate carries counts, so that 44.1 and 48 kHz hear the same voice.
    const auto topBin = std::min(kSize / 2, static_cast<std::size_t>(kAnalysisTopHz / binHz));
    for (std::size_t bin = 1; bin < topBin; ++bin) {
        const double hz = static_cast<double>(bin) * binHz;
        const double p = std::norm(bins[bin]);
        power += p;
        weighted += p * hz;
        const double fromLine = std::abs(hz - base * std::round(hz / base));
        if (fromLine > nearEnough)
            offLines += p;
        if (hz <= kNoisinessTopHz) {
            logSum += std::log(p + 1e-20);
            flatPower += p;
            ++flatBins;
        }
    }
    SpectrumShape shape;
    if (power <= 1e-18)
        return shape;
    shape.brightness = weighted / power / noteHz;
    shape.inharmonicity = offLines / power;
    const double arithmetic = flatPower / static_cast<double>(flatBins);
    shape.noisiness = arithmetic > 0 ? std::clamp(std::exp(logSum / static_cast<double>(flatBins)) / arithmetic, 0.0, 1.0)
                                     : 0.0;
    return shape;
}

}  // namespace

std::span<const FeatureSpec> featureSpecs()
{
    return kSpecs;
}

SoundFeatures soundFeatures(const SynthVoice& voice, double sampleRate)
{
    const std::vector<float> samples = renderNote(
        voice, {kFeatureNote, kFeatureVelocity, kFeatureHoldSeconds, kFeatureTailSeconds, sampleRate});
    return featuresOfNote(samples, sampleRate, 440.0 * std::pow(2.0, (kFeatureNote - 69) / 12.0), kFeatureHoldSeconds);
}

SoundFeatures featuresOfNote(std::span<const float> samples, double sampleRate, double noteHz, double holdSeconds)
{
    const auto at = [sampleRate](double seconds) { return static_cast<std::size_t>(std::lround(seconds * sampleRate)); };
    const std::size_t keyOff = std::min(at(holdSeconds), samples.size());
    const std::size_t frame = std::max<std::size_t>(1, at(kFrameSeconds));
    const std::vector<double> frames = loudnessFrames(samples, frame);
    const std::size_t heldFrames = std::min(frames.size(), keyOff / frame);

    SoundFeatures features;
    features.loudnessDb = toDb(rmsOf(samples, 0, keyOff));
    const auto loudest = std::max_element(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(heldFrames));
    const double peak = loudest != frames.begin() + static_cast<std::ptrdiff_t>(heldFrames) ? *loudest : 0.0;
    if (peak <= 0) {
        features.sustainDb = features.decayDb = kFloorDb;
        return features;
    }
    const double peakDb = toDb(peak);
    const auto frameSeconds = [&](std::size_t index) { return (static_cast<double>(index) + 0.5) * kFrameSeconds; };
    // The attack ends where the rise does: at the first crest that reaches
    // 70 % of the loudest, with none higher in the 40 ms after it, so that a
    // tremolo's later, higher crests do not count as a slow swell.
    constexpr std::size_t kCrestFrames = 8;
    std::size_t crest = static_cast<std::size_t>(loudest - frames.begin());
    for (std::size_t i = 0; i < heldFrames; ++i) {
        const auto after = frames.begin() + static_cast<std::ptrdiff_t>(i + 1);
        const auto end = frames.begin() + static_cast<std::ptrdiff_t>(std::min(heldFrames, i + 1 + kCrestFrames));
        if (frames[i] >= 0.7 * peak && std::all_of(after, end, [&](double level) { return level <= frames[i]; })) {
            crest = i;
            break;
        }
    }
    std::size_t attackFrame = 0;
    while (attackFrame < heldFrames && frames[attackFrame] < 0.9 * frames[crest])
        ++attackFrame;
    features.attackMs = 1000.0 * frameSeconds(attackFrame);

    const std::size_t loudestFrame = static_cast<std::size_t>(loudest - frames.begin());
    const std::size_t decayFrame = loudestFrame + static_cast<std::size_t>(std::lround(kDecayProbeSeconds / kFrameSeconds));
    // Read while the key is held: a note that swells to its end has not decayed.
    features.decayDb = toDb(frames[std::min(decayFrame, heldFrames - 1)]) - peakDb;
    const double atKeyOff = rmsOf(samples, keyOff - std::min(keyOff, at(kSustainProbeSeconds)), keyOff);
    features.sustainDb = toDb(atKeyOff) - peakDb;

    // The release: the first frame after key off that is kReleaseDropDb below
    // the level at key off; none for a note that had died away while held.
    if (features.sustainDb > kSilentAtKeyOffDb) {
        const double target = toDb(atKeyOff) - kReleaseDropDb;
        std::size_t releaseFrame = heldFrames;
        while (releaseFrame < frames.size() && toDb(frames[releaseFrame]) > target)
            ++releaseFrame;
        features.releaseMs = 1000.0 * std::max(0.0, frameSeconds(releaseFrame) - holdSeconds);
    }

    const std::size_t probeFrame =
        std::min(loudestFrame + static_cast<std::size_t>(std::lround(kSpectrumOffsetSeconds / kFrameSeconds)),
                 heldFrames - 1);
    const bool diedByThen = toDb(frames[probeFrame]) - peakDb < kDiedByThenDb;
    // The window centred on it then, so that the window weighs the loudest moment most.
    const auto loudestSample = static_cast<std::ptrdiff_t>(at(frameSeconds(loudestFrame)));
    const std::ptrdiff_t spectrumFrom =
        diedByThen ? loudestSample - static_cast<std::ptrdiff_t>(kSpectrumSize / 2)
                   : static_cast<std::ptrdiff_t>(std::min(at(frameSeconds(loudestFrame) + kSpectrumOffsetSeconds),
                                                          keyOff > kSpectrumSize ? keyOff - kSpectrumSize : 0));
    const SpectrumShape shape = spectrumShape(samples, spectrumFrom, sampleRate, noteHz);
    features.brightness = shape.brightness;
    features.inharmonicity = shape.inharmonicity;
    features.noisiness = shape.noisiness;
    return features;
}

namespace {

// A feature as the distance reads it: in octaves above its floor when it has one, over its spread.
double scaledFeature(const FeatureSpec& spec, double value)
{
    if (spec.logFloor > 0)
        value = std::log2(std::max(value, spec.logFloor));
    return value / spec.spread;
}

}  // namespace

static_assert(kSpecs.size() == 8);

DistanceFrom::DistanceFrom(const SoundFeatures& from)
{
    for (std::size_t i = 0; i < kSpecs.size(); ++i)
        scaled_[i] = scaledFeature(kSpecs[i], from.*kSpecs[i].value);
}

double DistanceFrom::squared(const SoundFeatures& to, double giveUpAbove) const
{
    double sum = 0;
    for (std::size_t i = 0; i < kSpecs.size() && sum <= giveUpAbove; ++i) {
        const double step = scaledFeature(kSpecs[i], to.*kSpecs[i].value) - scaled_[i];
        sum += step * step;
    }
    return sum;
}

double soundDistance(const SoundFeatures& a, const SoundFeatures& b)
{
    double sum = 0;
    for (const FeatureSpec& spec : kSpecs) {
        double x = a.*spec.value;
        double y = b.*spec.value;
        if (spec.logFloor > 0) {
            // Times and ratios in octaves; below the floor the ear hears no difference.
            x = std::log2(std::max(x, spec.logFloor));
            y = std::log2(std::max(y, spec.logFloor));
        }
        const double step = (x - y) / spec.spread;
        sum += step * step;
    }
    return std::sqrt(sum);
}

}  // namespace velmora::synth

#include "sound_categories.h"

#include <algorithm>
#include <array>

namespace velmora::synth {

namespace {

using F = SoundFeatures;
constexpr std::nullopt_t open = std::nullopt;

// Anything quieter than this is taken for silence.
constexpr double kAudibleDb = -70.0;

constexpr std::array kNoise{FeatureRange{&F::noisiness, 0.25, open}};
constexpr std::array kBell{FeatureRange{&F::inharmonicity, 0.3, open}, FeatureRange{&F::attackMs, open, 30.0},
                           FeatureRange{&F::sustainDb, open, -6.0}};
constexpr std::array kPercussive{FeatureRange{&F::attackMs, open, 15.0}, FeatureRange{&F::decayDb, open, -30.0}};
constexpr std::array kBass{FeatureRange{&F::brightness, open, 1.2}, FeatureRange{&F::attackMs, open, 30.0},
                           FeatureRange{&F::sustainDb, open, -6.0}};
constexpr std::array kPluck{FeatureRange{&F::attackMs, open, 20.0}, FeatureRange{&F::sustainDb, open, -9.0}};
constexpr std::array kPad{FeatureRange{&F::attackMs, 120.0, open}, FeatureRange{&F::sustainDb, -9.0, open}};
constexpr std::array kStrings{FeatureRange{&F::attackMs, 40.0, 120.0}, FeatureRange{&F::sustainDb, -9.0, open}};
constexpr std::array kOrgan{FeatureRange{&F::attackMs, open, 20.0}, FeatureRange{&F::sustainDb, -1.5, open},
                            FeatureRange{&F::releaseMs, open, 120.0}, FeatureRange{&F::inharmonicity, open, 0.1},
                            FeatureRange{&F::brightness, open, 3.0}};
constexpr std::array kBrass{FeatureRange{&F::attackMs, 15.0, 40.0}, FeatureRange{&F::brightness, 2.0, open},
                            FeatureRange{&F::sustainDb, -9.0, open}};
constexpr std::array kLead{FeatureRange{&F::loudnessDb, kAudibleDb, open}};

constexpr std::array kRules{
    CategoryRule{"noise/effect", kNoise, "the spectrum is flat: noise rather than lines"},
    CategoryRule{"bell", kBell, "partials off the note's harmonics, struck and dying away"},
    CategoryRule{"bass", kBass, "dark (its centroid near the fundamental or below), struck, dying away"},
    CategoryRule{"percussive", kPercussive, "struck and 30 dB down within 150 ms"},
    CategoryRule{"pluck/piano-like", kPluck, "struck and dying away, brighter than a bass"},
    CategoryRule{"pad", kPad, "a slow swell that holds"},
    CategoryRule{"strings-like", kStrings, "a bowed attack that holds"},
    CategoryRule{"organ", kOrgan, "on and off at once, level while held, harmonic and not too bright"},
    CategoryRule{"brass-like", kBrass, "a quick but soft attack, bright, held"},
    CategoryRule{"lead", kLead, "held and audible, none of the above"},
};

constexpr std::array<std::string_view, kRules.size()> kNames = [] {
    std::array<std::string_view, kRules.size()> names{};
    for (std::size_t i = 0; i < kRules.size(); ++i)
        names[i] = kRules[i].category;
    return names;
}();

bool holds(const FeatureRange& range, const SoundFeatures& features)
{
    const double value = features.*range.value;
    return (!range.atLeast || value >= *range.atLeast) && (!range.below || value < *range.below);
}

}  // namespace

std::span<const CategoryRule> categoryRules()
{
    return kRules;
}

std::span<const std::string_view> categoryNames()
{
    return kNames;
}

std::string_view categoryOf(const SoundFeatures& features)
{
    if (features.loudnessDb < kAudibleDb)
        return "silent";
    for (const CategoryRule& rule : kRules)
        if (std::all_of(rule.ranges.begin(), rule.ranges.end(),
                        [&](const FeatureRange& range) { return holds(range, features); }))
            return rule.category;
    return "lead";
}

}  // namespace velmora::synth

/*
 * Names a voice's category from its measured features, using an ordered table of rules. Each rule
 * is a list of ranges over SoundFeatures members, closed below and open above. categoryOf checks
 * for silence first, then returns the first rule whose ranges all hold, so the order settles
 * overlaps. categoryNames gives the table's names once each.
 */
#include "sound_categories.h"

#include <algorithm>
#include <array>
#include <vector>

namespace velmora::synth {

namespace {

using F = SoundFeatures;
// Marks an end of a range that is left unbounded.
constexpr std::nullopt_t open = std::nullopt;

// Anything quieter than this is taken for silence.
constexpr double kAudibleDb = -70.0;

// Comes first in the table, so a flat spectrum wins over any envelope shape.
constexpr std::array kNoise{FeatureRange{&F::noisiness, 0.25, open}};
// Every voice is heard at A4, so a bass is told by its sound lying below the
// key played (its centroid under the note), held or struck.
constexpr std::array kPercussive{FeatureRange{&F::attackMs, open, 15.0}, FeatureRange{&F::decayDb, open, -30.0}};
// kBell and kBrightBell share the same envelope ranges. They are two routes to "bell": partials
// off the harmonics, or brightness of 3.5 or more.
constexpr std::array kBell{FeatureRange{&F::inharmonicity, 0.08, open}, FeatureRange{&F::attackMs, open, 30.0},
                           FeatureRange{&F::decayDb, -20.0, open}, FeatureRange{&F::sustainDb, open, -6.0}};
constexpr std::array kBrightBell{FeatureRange{&F::brightness, 3.5, open}, FeatureRange{&F::attackMs, open, 30.0},
                                 FeatureRange{&F::decayDb, -20.0, open}, FeatureRange{&F::sustainDb, open, -6.0}};
constexpr std::array kBass{FeatureRange{&F::brightness, open, 0.8}};
constexpr std::array kPluck{FeatureRange{&F::attackMs, open, 20.0}, FeatureRange{&F::sustainDb, open, -9.0}};
constexpr std::array kPad{FeatureRange{&F::attackMs, 120.0, open}, FeatureRange{&F::sustainDb, -9.0, open}};
constexpr std::array kStrings{FeatureRange{&F::attackMs, 40.0, 120.0}, FeatureRange{&F::sustainDb, -9.0, open},
                              FeatureRange{&F::brightness, 1.5, open}};
// Level while held: a tremolo's dip at key off is no fall.
constexpr std::array kOrgan{FeatureRange{&F::attackMs, open, 20.0}, FeatureRange{&F::sustainDb, -4.5, open},
                            FeatureRange{&F::releaseMs, open, 120.0}, FeatureRange{&F::inharmonicity, open, 0.1},
                            FeatureRange{&F::brightness, open, 3.0}};
constexpr std::array kBrass{FeatureRange{&F::attackMs, 15.0, 40.0}, FeatureRange{&F::brightness, 2.0, open},
                            FeatureRange{&F::sustainDb, -9.0, open}};
// categoryOf has already rejected loudness below -70 dB, so this rule holds for every voice that
// reaches it.
constexpr std::array kLead{FeatureRange{&F::loudnessDb, kAudibleDb, open}};

// Order matters. A sound with a 10 ms attack, -40 dB decay and 0.5 brightness meets both bass and
// percussive, but it is named "bass" because that rule comes first.
constexpr std::array kRules{
    CategoryRule{"noise/effect", kNoise, "the spectrum is flat: noise rather than lines"},
    CategoryRule{"bass", kBass, "sounding below the key played (its centroid under the fundamental)"},
    CategoryRule{"percussive", kPercussive, "struck and 30 dB down within 150 ms"},
    CategoryRule{"bell", kBell, "partials off the note's harmonics, struck and ringing away"},
    CategoryRule{"bell", kBrightBell, "very bright, struck and ringing away"},
    CategoryRule{"pluck/piano-like", kPluck, "struck and dying away, brighter than a bass"},
    CategoryRule{"pad", kPad, "a slow swell that holds"},
    CategoryRule{"strings-like", kStrings, "a bowed attack that holds, brighter than a flute"},
    CategoryRule{"organ", kOrgan, "on and off at once, level while held, harmonic and not too bright"},
    CategoryRule{"brass-like", kBrass, "a quick but soft attack, bright, held"},
    CategoryRule{"lead", kLead, "held and audible, none of the above"},
};

bool holds(const FeatureRange& range, const SoundFeatures& features)
{
    const double value = features.*range.value;
    // The lower end is inclusive and the upper exclusive. Noisiness of exactly 0.25 counts as
    // noise, while brightness of exactly 0.8 does not count as bass.
    return (!range.atLeast || value >= *range.atLeast) && (!range.below || value < *range.below);
}

}  // namespace

std::span<const CategoryRule> categoryRules()
{
    return kRules;
}

// Each category once, in the rules' order: a category may have more than one rule.
std::span<const std::string_view> categoryNames()
{
    // Built once, on the first call. The two "bell" rules give a single "bell" entry.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> unique;
        for (const CategoryRule& rule : kRules)
            if (std::find(unique.begin(), unique.end(), rule.category) == unique.end())
                unique.push_back(rule.category);
        return unique;
    }();
    return names;
}

std::string_view categoryOf(const SoundFeatures& features)
{
    if (features.loudnessDb < kAudibleDb)
        return "silent";
    for (const CategoryRule& rule : kRules)
        if (std::all_of(rule.ranges.begin(), rule.ranges.end(),
                        [&](const FeatureRange& range) { return holds(range, features); }))
            return rule.category;
    // Reached only when no rule holds, for example when loudness is NaN and so fails every
    // comparison.
    return "lead";
}

}  // namespace velmora::synth

#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "sound_features.h"

namespace velmora::synth {

// A range a feature must lie in for a rule; an unset end is open.
struct FeatureRange {
    double SoundFeatures::*value;
    std::optional<double> atLeast;
    std::optional<double> below;
};

// One rule of the table: a category and the ranges its voices lie in. The
// first rule whose ranges all hold names the voice; the last rule holds for
// every voice that sounds at all.
struct CategoryRule {
    std::string_view category;
    std::span<const FeatureRange> ranges;
    std::string_view why;
};

std::span<const CategoryRule> categoryRules();
// The categories in the table's order, each once.
std::span<const std::string_view> categoryNames();

// The category of a voice by its features: "silent" for one that makes no sound.
std::string_view categoryOf(const SoundFeatures& features);

}  // namespace velmora::synth

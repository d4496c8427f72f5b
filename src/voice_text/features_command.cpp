/*
 * Reads the options of velmora-voice features (only --hex, and at most one file, standard input
 * when none), reads the voice through readVoice, turns its panel into the preview synthesizer's
 * voice and measures what it sounds like. The measures are printed as one JSON object indented by
 * two spaces: a key for each entry of featureSpecs in that order, then "category".
 */
#include "features_command.h"

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "synth/sound_categories.h"
#include "synth/sound_features.h"
#include "command_line.h"
#include "voice_tool.h"

namespace velmora {
namespace {

constexpr std::string_view kFeaturesHelp =
    R"(Usage: velmora-voice features [--hex] [FILE|-]

features  Reads a voice as decode does (raw bytes, or with --hex one line of
        hex text), plays it with the preview's engine (A4 at velocity 100,
        held half a second, let go for three tenths, at 44.1 kHz) and prints
        what it sounds like as JSON: loudness_db (the held note's RMS, dBFS),
        brightness (spectral centroid in harmonics of the note), inharmonicity
        (share of the energy off the note's half-harmonics), noisiness
        (spectral flatness, 0 to 1), attack_ms (to 90 % of the loudest
        moment), decay_db (150 ms after it), sustain_db (at key off), release_ms
        (from key off to 30 dB quieter), and the category they make.
)";

int features(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream&)
{
    bool hex = false;
    std::vector<std::string> inputs;
    for (const std::string& word : args) {
        // Only words longer than one character that start with '-' are options, so a lone "-"
        // falls through to the inputs and names standard input.
        if (word == "--hex")
            hex = true;
        else if (word.size() > 1 && word.starts_with('-'))
            throw UsageError("unknown option \"" + word + "\" for features");
        else
            inputs.push_back(word);
    }
    if (inputs.size() > 1)
        throw UsageError("features reads one voice");
    // With no input word, "-" is passed, the same as naming standard input.
    const VoiceRead read = readVoice(inputs.empty() ? "-" : inputs.front(), hex, in);
    const synth::SoundFeatures heard = synth::soundFeatures(synth::synthVoiceFromPanel(read.panel));
    // ordered_json keeps keys in the order they are set, so the output follows featureSpecs rather
    // than the alphabet.
    nlohmann::ordered_json json;
    // Each spec holds its key and a pointer to a member of SoundFeatures, so a new measure added
    // to featureSpecs is printed with no change here. Rounding to three decimals: -12.34567 times
    // 1000 is -12345.67, rounded to -12346, divided back to -12.346.
    for (const synth::FeatureSpec& spec : synth::featureSpecs())
        json[std::string(spec.name)] = std::round(heard.*spec.value * 1000.0) / 1000.0;
    json["category"] = std::string(synth::categoryOf(heard));
    out << json.dump(2) << '\n';
    return kExitSuccess;
}

}  // namespace

ToolCommand featuresCommand()
{
    return {"features", features, kFeaturesHelp};
}

}  // namespace velmora

/*
 * Runs the mutate and morph commands. Each parses its own arguments into Words (inputs, -o, --hex)
 * plus a fraction, and reads its voices with readVoice. mutate builds a new panel with
 * mutatedPanel and morph with morphedPanel. packedVoiceOutput then packs it, and write sends the
 * result to the output stream or, with -o, replaces the file.
 */
#include "variation_commands.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "command_line.h"
#include "core/control_names.h"
#include "library/file_replace.h"
#include "random/randomizer.h"
#include "random/voice_variation.h"
#include "voice_tool.h"

namespace velmora {
namespace {

constexpr std::string_view kMutateHelp =
    R"(Usage: velmora-voice mutate [--hex] [FILE|-] --amount SHARE [--lock GROUP|NAME]... [--seed N] [-o FILE]

mutate  Reads a voice as decode does (raw bytes, or with --hex one line of
        hex text) and moves each of its sound parameters at random by at most
        SHARE (0 to 1) of its range, either way; a list moves by whole items.
        --lock keeps a parameter (by either of its names, as names prints
        them) or a group (modulator, carrier, envelopes, global) as it is;
        the bank and the unknown parameters are never changed. --seed makes
        the same draws each run. Writes the voice as encode does.
)";

constexpr std::string_view kMorphHelp =
    R"(Usage: velmora-voice morph [--hex] A B --at T [-o FILE]

morph   Reads voices A and B as decode does and writes the voice between them
        at T (0 is A, 1 is B): levels and rates in proportion, rounded; lists
        and switches A's below 0.5 and B's from it on; the bank and carried
        slots those of the nearer one. Writes it as encode does.
)";

double fractionOf(const std::string& option, const std::string& word)
{
    double value = 0;
    // The whole word must parse and be finite, so "nan" and "inf" are refused: "0.5" passes, while
    // "1.5" and "0.5x" do not.
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc{} || end != word.data() + word.size() || !std::isfinite(value) || value < 0 || value > 1)
        throw UsageError(option + " takes a number from 0 to 1, not \"" + word + "\"");
    return value;
}

struct Words {
    std::vector<std::string> inputs;
    std::optional<std::string> output;
    bool hex = false;
};

// Without -o the bytes go to out; with it replaceFile writes them, and any failure text is
// appended to the refusal.
void write(const Words& words, const std::string& bytes, std::ostream& out)
{
    if (!words.output) {
        out << bytes;
        return;
    }
    if (const std::optional<std::string> failure = replaceFile(*words.output, bytes))
        throw Refusal("cannot write \"" + *words.output + "\"" + *failure);
}

int mutate(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream&)
{
    Words words;
    std::optional<double> amount;
    std::optional<std::uint64_t> seed;
    // Only a group that was found is pushed, so every entry is engaged when the locked lambda
    // dereferences it.
    std::vector<std::optional<ParameterGroup>> lockedGroups;
    std::set<const ControlSpec*> lockedControls;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        const auto value = [&]() -> const std::string& { return optionValue(args, i); };
        if (word == "--hex") {
            words.hex = true;
        } else if (word == "--amount") {
            amount = fractionOf(word, value());
        } else if (word == "--seed") {
            const std::string& text = value();
            std::uint64_t number = 0;
            // Parsing into an unsigned type refuses "-1", and a value beyond 64 bits reports an
            // error.
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
            if (error != std::errc{} || end != text.data() + text.size())
                throw UsageError("--seed takes a whole number, not \"" + text + "\"");
            seed = number;
        } else if (word == "--lock") {
            const std::string& name = value();
            if (const std::optional<ParameterGroup> group = parameterGroupNamed(name))
                lockedGroups.push_back(group);
            else if (const ControlSpec* control = findControlByAnyName(name))
                lockedControls.insert(control);
            else
                throw UsageError("--lock names a group (modulator, carrier, envelopes, global) or a control, not \"" +
                                 name + "\"");
        } else if (word == "-o") {
            words.output = value();
        } else if (word.size() > 1 && word.starts_with('-')) {
            throw UsageError("unknown option \"" + word + "\" for mutate");
        } else {
            words.inputs.push_back(word);
        }
    }
    if (!amount)
        throw UsageError("mutate needs --amount SHARE");
    if (words.inputs.size() > 1)
        throw UsageError("mutate reads one voice");
    // With no input given, the voice is read from standard input.
    const VoiceRead read = readVoice(words.inputs.empty() ? "-" : words.inputs.front(), words.hex, in);
    // With --seed the draws repeat from run to run; without it the default source is used.
    SeededSource random = seed ? SeededSource(*seed) : SeededSource();
    // A control stays as it is when it was named itself or lies in any locked group.
    const auto locked = [&](const ControlSpec& control) {
        return lockedControls.contains(&control) ||
               std::ranges::any_of(lockedGroups, [&](const auto& group) { return inGroup(control, *group); });
    };
    // The lambda captures random by reference, so each draw advances the same source.
    const PanelSnapshot mutated = mutatedPanel(read.panel, *amount, locked, [&random] { return random.draw(); });
    write(words, packedVoiceOutput(read, mutated, words.hex), out);
    return kExitSuccess;
}

int morph(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream&)
{
    Words words;
    std::optional<double> at;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        const auto value = [&]() -> const std::string& { return optionValue(args, i); };
        if (word == "--hex")
            words.hex = true;
        else if (word == "--at")
            at = fractionOf(word, value());
        else if (word == "-o")
            words.output = value();
        else if (word.size() > 1 && word.starts_with('-'))
            throw UsageError("unknown option \"" + word + "\" for morph");
        else
            words.inputs.push_back(word);
    }
    if (!at)
        throw UsageError("morph needs --at T");
    if (words.inputs.size() != 2)
        throw UsageError("morph reads two voices, A and B");
    const VoiceRead a = readVoice(words.inputs[0], words.hex, in);
    const VoiceRead b = readVoice(words.inputs[1], words.hex, in);
    // Below 0.5 the voice as read from A is passed to packedVoiceOutput, and from 0.5 on B's: --at
    // 0.3 takes A's, and 0.5 exactly takes B's.
    write(words, packedVoiceOutput(*at < 0.5 ? a : b, morphedPanel(a.panel, b.panel, *at), words.hex), out);
    return kExitSuccess;
}

}  // namespace

ToolCommand mutateCommand()
{
    return {"mutate", mutate, kMutateHelp};
}

ToolCommand morphCommand()
{
    return {"morph", morph, kMorphHelp};
}

}  // namespace velmora

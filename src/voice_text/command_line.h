#pragma once

#include <charconv>
#include <cmath>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

namespace velmora {

// What one run of velmora-voice is asked to do.
struct VoiceToolCommand {
    enum class Action { Help, Version, Decode, Encode };

    Action action = Action::Help;
    bool hex = false;     // hex text instead of raw bytes
    bool strict = false;  // decode: refuse what is not a voice dump
    bool readable = false;  // decode: name the controls in users' words
    std::string input = "-";                // "-" is standard input
    std::optional<std::string> output{};    // encode: a file instead of standard output
    // Inputs after the first: each gives an output of its own, written into
    // the folder -o names, or printed (decode: a JSON object a line).
    std::vector<std::string> moreInputs{};
};

// A command line that asks for nothing velmora-voice does.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The word after the option at args[i], moving i onto it; a UsageError when there is none.
const std::string& optionValue(std::span<const std::string> args, std::size_t& i);

// `word` read as a number from `lowest` to `highest`; a UsageError naming
// `option` for anything else. NaN passes every comparison and an infinity is
// no amount of anything: both are refused.
template <typename Number>
Number numberIn(const std::string& option, const std::string& word, Number lowest, Number highest)
{
    Number value{};
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    bool finite = true;
    if constexpr (std::is_floating_point_v<Number>)
        finite = std::isfinite(value);
    if (error != std::errc{} || end != word.data() + word.size() || !finite || value < lowest || value > highest)
        throw UsageError(option + " takes a number from " + std::to_string(lowest) + " to " +
                         std::to_string(highest) + ", not \"" + word + "\"");
    return value;
}

// Reads the arguments after the program's name.
VoiceToolCommand parseVoiceToolCommand(std::span<const std::string> args);

// What --help prints.
std::string voiceToolHelp();

}  // namespace velmora

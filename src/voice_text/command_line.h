#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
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

// Reads the arguments after the program's name.
VoiceToolCommand parseVoiceToolCommand(std::span<const std::string> args);

// What --help prints.
std::string voiceToolHelp();

}  // namespace velmora

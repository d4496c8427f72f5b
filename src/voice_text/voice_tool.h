#pragma once

#include <iosfwd>
#include <span>
#include <string>

#include "core/panel.h"
#include "core/voice_buffer.h"

namespace velmora {

constexpr int kExitSuccess = 0;
constexpr int kExitRefused = 1;  // the input or a file was refused
constexpr int kExitUsage = 2;    // the command line was not understood

struct ToolCommand;

// One run of velmora-voice: `args` are the arguments after the program's
// name; `in` stands for standard input, `out` and `err` for standard output
// and standard error. Returns the exit status. Every command runs in this
// process (velmora::voice_tools links them all).
int runVoiceTool(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err);

// The same with `commands` beyond decode and encode: the quick program names
// its own, some of which hand the run to the full one.
int runVoiceToolWith(std::span<const ToolCommand> commands, std::span<const std::string> args, std::istream& in,
                     std::ostream& out, std::ostream& err);

// A voice read as decode reads it (raw bytes, or with `hex` one line of hex
// text, from the file `input` or "-" for `in`): its panel, and the voice
// buffer it was decoded into, whose carried slots packing keeps. One that is
// no voice dump is refused (Refusal), as decode --strict refuses it.
struct VoiceRead {
    PanelSnapshot panel;
    VoiceBuffer voice;
};
VoiceRead readVoice(const std::string& input, bool hex, std::istream& in);
// `panel` packed into the voice buffer of `read`, as encode writes it.
std::string packedVoiceOutput(VoiceRead read, const PanelSnapshot& panel, bool hex);

}  // namespace velmora

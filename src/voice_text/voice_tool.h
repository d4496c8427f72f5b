#pragma once

#include <iosfwd>
#include <span>
#include <string>

namespace velmora {

constexpr int kExitSuccess = 0;
constexpr int kExitRefused = 1;  // the input or a file was refused
constexpr int kExitUsage = 2;    // the command line was not understood

// One run of velmora-voice: `args` are the arguments after the program's
// name; `in` stands for standard input, `out` and `err` for standard output
// and standard error. Returns the exit status.
int runVoiceTool(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace velmora

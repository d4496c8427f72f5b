#pragma once

#include <iosfwd>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

// Input or output refused: one line on standard error, exit status 1.
class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A command of velmora-voice beyond decode and encode. It reads its own words
// (the arguments after its name), and throws UsageError or Refusal as those do.
struct ToolCommand {
    std::string_view name;
    int (*run)(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err);
    std::string_view help;  // its paragraph of --help, starting with its usage line
};

// The commands of the run under way (runVoiceToolWith names them).
std::span<const ToolCommand> toolCommands();
const ToolCommand* findToolCommand(std::string_view name);
// Every command velmora-voice knows, in words: "decode, encode, names, ... and collection".
std::string commandsInWords();

// For its life, the commands beyond decode and encode are `commands`.
class ToolCommandsInUse {
public:
    explicit ToolCommandsInUse(std::span<const ToolCommand> commands);
    ~ToolCommandsInUse();
    ToolCommandsInUse(const ToolCommandsInUse&) = delete;
    ToolCommandsInUse& operator=(const ToolCommandsInUse&) = delete;

private:
    std::span<const ToolCommand> before_;
};

}  // namespace velmora

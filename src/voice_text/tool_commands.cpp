/*
 * Keeps the commands beyond decode and encode in one span at file scope. ToolCommandsInUse
 * installs a span for its lifetime and puts back the previous one when destroyed, so uses can
 * nest.
 */
#include "tool_commands.h"

#include <algorithm>
#include <vector>


namespace velmora {

namespace {

// The span does not own the commands, so their array must outlive the guard that installed it.
std::span<const ToolCommand> commandsInUse;

}  // namespace

std::span<const ToolCommand> toolCommands()
{
    return commandsInUse;
}

ToolCommandsInUse::ToolCommandsInUse(std::span<const ToolCommand> commands) : before_(commandsInUse)
{
    commandsInUse = commands;
}

ToolCommandsInUse::~ToolCommandsInUse()
{
    commandsInUse = before_;
}

const ToolCommand* findToolCommand(std::string_view name)
{
    const auto commands = toolCommands();
    const auto found = std::ranges::find(commands, name, &ToolCommand::name);
    // Gives nullptr for a name that is not found, and this includes decode and encode.
    return found == commands.end() ? nullptr : &*found;
}

std::string commandsInWords()
{
    std::vector<std::string_view> names{"decode", "encode"};
    for (const ToolCommand& command : toolCommands())
        names.push_back(command.name);
    std::string words;
    for (std::size_t i = 0; i < names.size(); ++i)
        words += std::string(i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + std::string(names[i]);
    return words;
}

}  // namespace velmora

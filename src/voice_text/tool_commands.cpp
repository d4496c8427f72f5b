#include "tool_commands.h"

#include <algorithm>
#include <vector>

namespace velmora {

std::span<const ToolCommand> toolCommands()
{
    static const std::vector<ToolCommand> commands{};
    return commands;
}

const ToolCommand* findToolCommand(std::string_view name)
{
    const auto commands = toolCommands();
    const auto found = std::ranges::find(commands, name, &ToolCommand::name);
    return found == commands.end() ? nullptr : &*found;
}

}  // namespace velmora

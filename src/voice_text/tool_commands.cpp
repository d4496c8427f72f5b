#include "tool_commands.h"

#include <algorithm>
#include <vector>

#include "collection_command.h"
#include "names_command.h"
#include "render_command.h"

namespace velmora {

std::span<const ToolCommand> toolCommands()
{
    static const std::vector<ToolCommand> commands{
        namesCommand(),
        collectionCommand(),
        renderCommand(),
    };
    return commands;
}

const ToolCommand* findToolCommand(std::string_view name)
{
    const auto commands = toolCommands();
    const auto found = std::ranges::find(commands, name, &ToolCommand::name);
    return found == commands.end() ? nullptr : &*found;
}

}  // namespace velmora

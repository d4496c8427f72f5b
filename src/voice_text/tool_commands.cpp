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

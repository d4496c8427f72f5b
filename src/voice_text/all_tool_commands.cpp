/*
 * Gathers every voice tool command into one list and runs the tool's arguments against that list.
 */
#include <vector>

#include "collection_command.h"
#include "features_command.h"
#include "match_command.h"
#include "names_command.h"
#include "render_command.h"
#include "set_command.h"
#include "variation_commands.h"
#include "tool_commands.h"
#include "voice_tool.h"

namespace velmora {

int runVoiceTool(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err)
{
    // Built once, on the first call, and reused by every later run.
    static const std::vector<ToolCommand> every{namesCommand(), mutateCommand(), morphCommand(), featuresCommand(), collectionCommand(),
                                                setCommand(), renderCommand(), matchCommand()};
    return runVoiceToolWith(every, args, in, out, err);
}

}  // namespace velmora

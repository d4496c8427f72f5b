#pragma once

#include "tool_commands.h"

namespace velmora {

// velmora-voice mutate: a voice with its sound parameters moved at random,
// some locked; velmora-voice morph: a voice between two others.
ToolCommand mutateCommand();
ToolCommand morphCommand();

}  // namespace velmora

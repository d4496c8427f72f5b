#pragma once

#include "tool_commands.h"

namespace velmora {

// velmora-voice render: one note of a voice to a WAV file, through the
// preview's sound engine.
ToolCommand renderCommand();

}  // namespace velmora

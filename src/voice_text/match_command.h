#pragma once

#include "tool_commands.h"

namespace velmora {

// velmora-voice match: the voices nearest by ear to a recorded note.
ToolCommand matchCommand();

}  // namespace velmora

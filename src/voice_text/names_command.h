#pragma once

#include "tool_commands.h"

namespace velmora {

// velmora-voice names: every control's object name beside its readable name
// and the values it takes.
ToolCommand namesCommand();

}  // namespace velmora

#pragma once

#include "tool_commands.h"

namespace velmora {

// velmora-voice set: the collection's named sets of the keyboard's five user
// voices: list, show, make, export as one 5-voice .syx, import from one.
ToolCommand setCommand();

}  // namespace velmora

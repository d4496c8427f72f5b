#pragma once

#include "tool_commands.h"

namespace velmora {

// velmora-voice collection: import .syx files into the voice collection, list
// it and export it, on the editor's collection file or another (--db).
ToolCommand collectionCommand();

}  // namespace velmora

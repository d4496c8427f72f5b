#pragma once

#include "tool_commands.h"

namespace velmora {

// velmora-voice features: what a voice sounds like, heard by playing it.
ToolCommand featuresCommand();

}  // namespace velmora

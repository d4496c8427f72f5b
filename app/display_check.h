#pragma once

#include <optional>
#include <string>

namespace velmora {

// Why no window could be shown here, or nothing when a display is at hand.
// Asked before the toolkit starts, which would otherwise abort with a trace.
std::optional<std::string> missingDisplay();

}  // namespace velmora

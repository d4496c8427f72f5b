#pragma once

#include "panel.h"

namespace velmora {

// A plain voice to start from: a sine carrier at full level with a quick
// attack, no decay and a moderate release; the modulator silent. Every other
// control is at rest; the bank is the one `current` shows.
PanelSnapshot initVoice(const PanelSnapshot& current);

}  // namespace velmora

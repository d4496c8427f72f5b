#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panel.h"
#include "voice_buffer.h"

namespace velmora {

// Builds the voice dump from the panel into `voice` and returns its checksum.
// Slots 4, 5, 51 and 54 to 70 are carried: they keep what the last decode put
// there. Slider and check-box values must lie inside their controls' ranges.
int packVoice(const PanelSnapshot& panel, VoiceBuffer& voice);

// Slots 1 to 72 as the dump's bytes.
std::vector<std::uint8_t> dumpBytes(const VoiceBuffer& voice);

// Slots 1 to 72 as hex text: one token a slot, single blanks between, none at the ends.
std::string dumpHexText(const VoiceBuffer& voice);

}  // namespace velmora

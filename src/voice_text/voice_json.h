#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string_view>

#include "core/panel.h"
#include "core/unpack.h"
#include "core/voice_buffer.h"

namespace velmora {

// Objects keep their keys in the order written, so the controls come out in
// the panel's order and a decoded voice reads like the panel.
using Json = nlohmann::ordered_json;

// How a voice text names its controls: by the widgets' object names
// ("HScroll24") or in its users' words ("modulator.total_level").
enum class ControlNaming { ObjectNames, Readable };

// A voice as text: "controls" (every control by name), "checksum" and
// "slots" (slots 1 to 72 as an array).
Json voiceJson(const DecodedVoice& decoded, const VoiceBuffer& voice,
               ControlNaming naming = ControlNaming::ObjectNames);

// What packing needs: a panel, and a buffer holding the carried slots.
struct VoiceToPack {
    PanelSnapshot panel;
    VoiceBuffer voice{};
};

// A voice text that cannot be packed: the message names the key or the place.
class VoiceJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a voice text of voiceJson's shape, its controls named either way.
// A list text must name one of its list's items, in any case; controls left
// out keep their start-up values; "checksum" is ignored, as packing computes it; of "slots"
// only the carried slots are read, as packing rebuilds every other one.
VoiceToPack voiceFromJsonText(std::string_view text);

}  // namespace velmora

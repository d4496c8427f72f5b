#pragma once

#include <array>
#include <string>
#include <string_view>

#include "voice_buffer.h"

namespace velmora {

// One label of the Inspector: which label, and what it shows of the buffer.
struct InspectorField {
    std::string_view label;    // the label's object name
    std::string_view caption;  // shown before the number; empty for the bare nibbles of D25 to D32
    int slot;
    int mask;                  // 0 shows the slot whole
    int row, column;           // 1..17, 0 left or 1 right
};

constexpr int kInspectorFieldCount = 34;
const std::array<InspectorField, kInspectorFieldCount>& inspectorFields();

// The text a field shows for this buffer: its caption directly followed by
// the (masked) slot value in decimal.
std::string inspectorText(const InspectorField& field, const VoiceBuffer& voice);

}  // namespace velmora

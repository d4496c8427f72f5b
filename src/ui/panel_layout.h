#pragma once

#include <span>
#include <string_view>

#include "core/panel.h"
#include "twips.h"

namespace velmora {

// Where the window shows one control of the panel, in twips, and for a
// slider the label beside it that shows its value.
struct ControlPlace {
    std::string_view control;     // the control's object name, as ControlSpec::name
    TwipsRect place;
    std::string_view valueLabel;  // sliders: object name of the label showing the value
    int valueLabelX;              // sliders: the label's left edge; it shares the slider's top
};

// The place of every control of the panel.
std::span<const ControlPlace> controlPlaces();
const ControlPlace& placeOf(const ControlSpec& control);

}  // namespace velmora

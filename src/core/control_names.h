#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "panel.h"

namespace velmora {

// A panel control's name in its users' words, beside the widget's object name:
// "modulator.total_level" for HScroll24. Operator controls start with
// "modulator." or "carrier.", the voice's own settings with "global.", the
// bytes the panel shows without knowing their use with "unknown.".
inline std::string_view readableName(const ControlSpec& control)
{
    return control.readable;
}

// The control with this object name or this readable name; nullptr for none.
const ControlSpec* findControlByAnyName(std::string_view name);

// Position of `text` in a list, letters compared without regard to case
// ("bank 2" is "BANK 2"); nothing when no item matches.
std::optional<int> itemIndexIgnoringCase(std::span<const std::string_view> items, std::string_view text);

// A list's items as a user reads them: "Sine, Sq-sine, Sine-half, Sq-sine-half".
std::string itemsInWords(std::span<const std::string_view> items);

}  // namespace velmora

#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

// The voice as the panel holds it: slider values, check-box values and the
// three combo-box texts. The panel's controls are the editor's state; this is
// the plain copy the core reads and writes.
struct PanelSnapshot {
    std::array<std::int16_t, 38> sliders{};  // sliders[n] is HScroll n, n = 1..37
    std::array<std::int16_t, 9> checks{};    // checks[n] is Check n, n = 1..8
    std::array<std::string, 3> combos{"Bank", "Form", "Form"};  // see ComboIndex

    bool operator==(const PanelSnapshot&) const = default;
};

enum ComboIndex { kBankCombo = 0, kModulatorWaveCombo = 1, kCarrierWaveCombo = 2 };

enum class ControlKind { Slider, CheckBox, ComboBox };

// Places and sizes are in twips (1440 to the inch), from the client area's top left.
struct TwipsRect {
    int x, y, width, height;
};

struct ControlSpec {
    std::string_view name;  // the widget's object name
    ControlKind kind;
    int index;              // HScroll n / Check n: n; combo boxes: their ComboIndex
    int min, max;
    TwipsRect place;
    std::string_view valueLabel;  // sliders: object name of the label showing the value
    int valueLabelX;              // sliders: the label's left edge; it shares the slider's top
    std::string_view caption;     // what the control edits, in the panel's words
    std::span<const std::string_view> items;  // combo boxes: the list
    std::string_view initialText;             // combo boxes: the text shown at start-up
};

inline constexpr std::array<std::string_view, 5> kBankItems{"BANK 1", "BANK 2", "BANK 3", "BANK 4", "BANK 5"};
inline constexpr std::array<std::string_view, 4> kWaveItems{"Sine", "Sq-sine", "Sine-half", "Sq-sine-half"};

// Every control of the parameter panel, in the order the panel is laid out.
std::span<const ControlSpec> panelControls();
const ControlSpec* findControl(std::string_view name);

std::int16_t& numberOf(PanelSnapshot& panel, const ControlSpec& control);
std::int16_t numberOf(const PanelSnapshot& panel, const ControlSpec& control);
std::string& textOf(PanelSnapshot& panel, const ControlSpec& control);
const std::string& textOf(const PanelSnapshot& panel, const ControlSpec& control);

// Position of `text` in a combo box's list, compared exactly; -1 when it is none of them.
int itemIndex(std::span<const std::string_view> items, std::string_view text);

}  // namespace velmora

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
    std::array<std::int16_t, 38> sliders{};  // sliders[n] is HScroll n, n = 1..37 (a SliderId)
    std::array<std::int16_t, 9> checks{};    // checks[n] is Check n, n = 1..8 (a CheckId)
    std::array<std::string, 3> combos{"Bank", "Form", "Form"};  // see ComboIndex

    bool operator==(const PanelSnapshot&) const = default;
};

enum ComboIndex { kBankCombo = 0, kModulatorWaveCombo = 1, kCarrierWaveCombo = 2 };

enum class ControlKind { Slider, CheckBox, ComboBox };

// The sliders by what they set: slider n is HScroll n, its value sliders[n].
enum SliderId : int {
    kModulatorFineDetune = 1,
    kCarrierFineDetune = 2,
    kModulatorFrequencyMultiple = 3,
    kCarrierFrequencyMultiple = 4,
    kModulatorLevelKeyScalingHigh = 5,
    kCarrierLevelKeyScalingHigh = 6,
    kModulatorLevelKeyScalingLow = 7,
    kCarrierLevelKeyScalingLow = 8,
    kModulatorRateKeyScaling = 9,
    kCarrierRateKeyScaling = 10,
    kModulatorAttackRate = 11,
    kCarrierAttackRate = 12,
    kModulatorFirstDecayRate = 13,
    kCarrierFirstDecayRate = 14,
    kModulatorSecondDecayRate = 15,
    kCarrierSecondDecayRate = 16,
    kModulatorFirstDecayLevel = 17,
    kCarrierFirstDecayLevel = 18,
    kModulatorReleaseRate = 19,
    kCarrierReleaseRate = 20,
    kModulatorSustainReleaseRate = 21,
    kCarrierSustainReleaseRate = 22,
    kVibratoDelay = 23,
    kModulatorTotalLevel = 24,
    kCarrierTotalLevel = 25,
    kModulatorFeedback = 26,
    kPitchModulationSensitivity = 27,
    kAmplitudeModulationSensitivity = 28,
    kUnknownD17High = 29,
    kUnknownD18High = 30,
    kUnknownD19High = 31,
    kUnknownD17Low = 32,
    kUnknownD18Low = 33,
    kUnknownD19Low = 34,
    kUnknownD20High = 35,
    kUnknownD21High = 36,
    kUnknownD23Low = 37,
};

// The check boxes by what they set: check n is Check n, its value checks[n].
enum CheckId : int {
    kModulatorCoarseDetune = 1,
    kCarrierCoarseDetune = 2,
    kModulatorAmplitudeModulation = 3,
    kCarrierAmplitudeModulation = 4,
    kVibrato = 5,
    kSustain = 6,
    kUnknownD15HighBit2 = 7,
    kUnknownD16LowBit3 = 8,
};

// One control of the panel: what it is and what it sets. Where the window
// shows it is the window's own business.
struct ControlSpec {
    std::string_view name;  // the widget's object name
    ControlKind kind;
    int index;              // sliders: their SliderId; check boxes: their CheckId; combo boxes: their ComboIndex
    int min, max;
    std::string_view readable;  // its name in its users' words: "modulator.total_level"
    std::string_view caption;   // what the control edits, in the panel's words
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

// Whether the panel's bank list shows one of the five banks (Live and a send need one).
inline bool isBankChosen(const PanelSnapshot& panel)
{
    return itemIndex(kBankItems, panel.combos[kBankCombo]) >= 0;
}

}  // namespace velmora

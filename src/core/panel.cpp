/*
 * Holds the parameter panel's control table and the accessors that read and write a control's
 * value in a PanelSnapshot. Each entry is built by one of three constexpr helpers that fix its
 * kind and range. A control's index then picks its element in the snapshot array of that kind:
 * sliders, checks or combos. Lookups by widget object name search the table linearly, and
 * combo-box texts map to list positions by exact comparison.
 */
#include "panel.h"

#include <algorithm>

namespace velmora {
namespace {

// A slider keeps the range its caller gives; its index is its SliderId, so numberOf reads and
// writes sliders[id].
constexpr ControlSpec slider(std::string_view name, SliderId id, int min, int max, std::string_view readable,
                             std::string_view caption)
{
    // Items and initial text stay empty, as only combo boxes use them.
    return {name, ControlKind::Slider, id, min, max, readable, caption, {}, {}};
}

// A check box always spans 0 to 1, and its index is its CheckId, so numberOf goes to checks[id].
constexpr ControlSpec checkBox(std::string_view name, CheckId id, std::string_view readable, std::string_view caption)
{
    return {name, ControlKind::CheckBox, id, 0, 1, readable, caption, {}, {}};
}

// The range is the item positions: max is the list size minus one, so kBankItems gives 0 to 4 and
// kWaveItems 0 to 3. The items span views the list passed in, which must outlive the table; the
// namespace-scope constexpr lists do.
constexpr ControlSpec comboBox(std::string_view name, ComboIndex index, std::span<const std::string_view> items,
                               std::string_view initialText, std::string_view readable, std::string_view caption)
{
    // The cast comes before the subtraction, so an empty list would give max -1 rather than
    // wrapping around.
    return {name, ControlKind::ComboBox, index, 0, static_cast<int>(items.size()) - 1, readable, caption, items,
            initialText};
}

// Every control once, in the order the panel is laid out: operator rows
// modulator first, then the global group, then the unknown parameters.
constexpr std::array kControls{
    comboBox("combobank", kBankCombo, kBankItems, "Bank", "global.bank", "Bank"),
    slider("HScroll1", kModulatorFineDetune, -7, 7, "modulator.fine_detune", "Fine Detune, modulator"),
    slider("HScroll2", kCarrierFineDetune, -7, 7, "carrier.fine_detune", "Fine Detune, carrier"),
    checkBox("Check1", kModulatorCoarseDetune, "modulator.coarse_detune", "Coarse Detune, modulator"),
    checkBox("Check2", kCarrierCoarseDetune, "carrier.coarse_detune", "Coarse Detune, carrier"),
    slider("HScroll3", kModulatorFrequencyMultiple, 0, 15, "modulator.frequency_multiple", "Frequency multiplicator, modulator"),
    slider("HScroll4", kCarrierFrequencyMultiple, 0, 15, "carrier.frequency_multiple", "Frequency multiplicator, carrier"),
    slider("HScroll5", kModulatorLevelKeyScalingHigh, 0, 15, "modulator.level_key_scaling_high", "Level key scaling HI, modulator"),
    slider("HScroll6", kCarrierLevelKeyScalingHigh, 0, 15, "carrier.level_key_scaling_high", "Level key scaling HI, carrier"),
    slider("HScroll7", kModulatorLevelKeyScalingLow, 0, 15, "modulator.level_key_scaling_low", "Level key scaling LOW, modulator"),
    slider("HScroll8", kCarrierLevelKeyScalingLow, 0, 15, "carrier.level_key_scaling_low", "Level key scaling LOW, carrier"),
    slider("HScroll9", kModulatorRateKeyScaling, 0, 4, "modulator.rate_key_scaling", "Rate key scaling, modulator"),
    slider("HScroll10", kCarrierRateKeyScaling, 0, 4, "carrier.rate_key_scaling", "Rate key scaling, carrier"),
    checkBox("Check3", kModulatorAmplitudeModulation, "modulator.amplitude_modulation", "Amplitude Modulation, modulator"),
    checkBox("Check4", kCarrierAmplitudeModulation, "carrier.amplitude_modulation", "Amplitude Modulation, carrier"),
    slider("HScroll24", kModulatorTotalLevel, 0, 99, "modulator.total_level", "Total level, modulator"),
    slider("HScroll25", kCarrierTotalLevel, 0, 99, "carrier.total_level", "Total level, carrier"),
    comboBox("Combo2", kModulatorWaveCombo, kWaveItems, "Form", "modulator.wave", "Sine table form, modulator"),
    comboBox("Combo3", kCarrierWaveCombo, kWaveItems, "Form", "carrier.wave", "Sine table form, carrier"),
    slider("HScroll11", kModulatorAttackRate, 0, 63, "modulator.attack_rate", "AR, modulator"),
    slider("HScroll12", kCarrierAttackRate, 0, 63, "carrier.attack_rate", "AR, carrier"),
    slider("HScroll13", kModulatorFirstDecayRate, 0, 63, "modulator.first_decay_rate", "D1R, modulator"),
    slider("HScroll14", kCarrierFirstDecayRate, 0, 63, "carrier.first_decay_rate", "D1R, carrier"),
    slider("HScroll17", kModulatorFirstDecayLevel, 0, 63, "modulator.first_decay_level", "D1L, modulator"),
    slider("HScroll18", kCarrierFirstDecayLevel, 0, 63, "carrier.first_decay_level", "D1L, carrier"),
    slider("HScroll15", kModulatorSecondDecayRate, 0, 63, "modulator.second_decay_rate", "D2R, modulator"),
    slider("HScroll16", kCarrierSecondDecayRate, 0, 63, "carrier.second_decay_rate", "D2R, carrier"),
    slider("HScroll19", kModulatorReleaseRate, 0, 15, "modulator.release_rate", "RR, modulator"),
    slider("HScroll20", kCarrierReleaseRate, 0, 15, "carrier.release_rate", "RR, carrier"),
    slider("HScroll21", kModulatorSustainReleaseRate, 0, 15, "modulator.sustain_release_rate", "SRR, modulator"),
    slider("HScroll22", kCarrierSustainReleaseRate, 0, 15, "carrier.sustain_release_rate", "SRR, carrier"),
    slider("HScroll26", kModulatorFeedback, 0, 7, "modulator.feedback", "Feed back level"),

    checkBox("Check5", kVibrato, "global.vibrato", "Vibrato enable"),
    checkBox("Check6", kSustain, "global.sustain", "Sustain enable"),
    slider("HScroll23", kVibratoDelay, 0, 127, "global.vibrato_delay", "Vibrato delay"),
    slider("HScroll27", kPitchModulationSensitivity, 0, 7, "global.pitch_modulation_sensitivity", "PM sens"),
    slider("HScroll28", kAmplitudeModulationSensitivity, 0, 7, "global.amplitude_modulation_sensitivity", "AM sens"),

    slider("HScroll29", kUnknownD17High, 0, 15, "unknown.d17_high", "d17H"),
    slider("HScroll32", kUnknownD17Low, 0, 15, "unknown.d17_low", "d17L"),
    slider("HScroll37", kUnknownD23Low, 0, 15, "unknown.d23_low", "d23L"),
    slider("HScroll30", kUnknownD18High, 0, 15, "unknown.d18_high", "d18H"),
    slider("HScroll33", kUnknownD18Low, 0, 15, "unknown.d18_low", "d18L"),
    checkBox("Check7", kUnknownD15HighBit2, "unknown.d15_high_bit2", "d15Hb2"),
    slider("HScroll31", kUnknownD19High, 0, 15, "unknown.d19_high", "d19H"),
    slider("HScroll34", kUnknownD19Low, 0, 15, "unknown.d19_low", "d19L"),
    checkBox("Check8", kUnknownD16LowBit3, "unknown.d16_low_bit3", "d16Lb3"),
    slider("HScroll35", kUnknownD20High, 0, 15, "unknown.d20_high", "d20H"),
    slider("HScroll36", kUnknownD21High, 0, 15, "unknown.d21_high", "d21H"),
};

}  // namespace

// The span views a table with static storage, so it and any pointer into it stay valid for the
// whole run.
std::span<const ControlSpec> panelControls()
{
    return kControls;
}

const ControlSpec* findControl(std::string_view name)
{
    // Compares each entry's name member with an exact, case-sensitive match.
    const auto found = std::ranges::find(kControls, name, &ControlSpec::name);
    // An unknown name gives nullptr, which callers must check before dereferencing.
    return found == kControls.end() ? nullptr : &*found;
}

// Serves sliders and check boxes alike: any kind other than Slider goes to checks. A combo-box
// spec must not be passed here. at() throws std::out_of_range past the end, for example index 38
// for sliders or 9 for checks.
std::int16_t& numberOf(PanelSnapshot& panel, const ControlSpec& control)
{
    return control.kind == ControlKind::Slider ? panel.sliders.at(control.index) : panel.checks.at(control.index);
}

// The const overload returns the value by copy, with the same dispatch and bounds check as the
// writable one.
std::int16_t numberOf(const PanelSnapshot& panel, const ControlSpec& control)
{
    return control.kind == ControlKind::Slider ? panel.sliders.at(control.index) : panel.checks.at(control.index);
}

// Only meaningful for combo-box specs: the index is read as a ComboIndex, and at() throws for 3 or
// more.
std::string& textOf(PanelSnapshot& panel, const ControlSpec& control)
{
    return panel.combos.at(control.index);
}

// The const twin of the writable accessor, returning a reference to the snapshot's own string.
const std::string& textOf(const PanelSnapshot& panel, const ControlSpec& control)
{
    return panel.combos.at(control.index);
}

// The first matching position wins, and a text in no list gives -1. Example: "Sine-half" in
// kWaveItems gives 2, while "sine" or the start-up "Form" gives -1.
int itemIndex(std::span<const std::string_view> items, std::string_view text)
{
    const auto found = std::ranges::find(items, text);
    // The iterator difference is the zero-based position, narrowed to int.
    return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

}  // namespace velmora

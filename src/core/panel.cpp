#include "panel.h"

#include <algorithm>

namespace velmora {
namespace {

// Operator rows: the modulator column and the carrier column, each a control
// with its value label to the right.
constexpr int kModulatorX = 2520, kModulatorLabelX = 3690;
constexpr int kCarrierX = 4140, kCarrierLabelX = 5310;
constexpr int kOperatorSliderWidth = 975, kSliderHeight = 225;
constexpr int kOperatorCheckWidth = 225, kCheckHeight = 195;
constexpr int kWaveComboWidth = 975, kComboHeight = 315;

// The "GLOBAL" group at the top right.
constexpr int kGlobalCheckX = 8190, kGlobalSliderX = 9990, kGlobalLabelX = 11520, kGlobalSliderWidth = 1335;

// The "Unknown parameters " group: three sub-columns of small sliders.
constexpr std::array<int, 3> kLowerSliderX{1620, 3330, 5130};
constexpr std::array<int, 3> kLowerLabelX{2610, 4320, 6120};
constexpr int kLowerSliderWidth = 915, kLowerSliderHeight = 195, kLowerCheckX = 5400, kLowerCheckSize = 195;

enum Column { Modulator, Carrier };

constexpr ControlSpec slider(std::string_view name, int n, int min, int max, TwipsRect place,
                             std::string_view valueLabel, int valueLabelX, std::string_view caption)
{
    return {name, ControlKind::Slider, n, min, max, place, valueLabel, valueLabelX, caption, {}, {}};
}

constexpr ControlSpec operatorSlider(std::string_view name, int n, int min, int max, int rowY, Column column,
                                     std::string_view valueLabel, std::string_view caption)
{
    const int x = column == Modulator ? kModulatorX : kCarrierX;
    const int labelX = column == Modulator ? kModulatorLabelX : kCarrierLabelX;
    return slider(name, n, min, max, {x, rowY, kOperatorSliderWidth, kSliderHeight}, valueLabel, labelX, caption);
}

constexpr ControlSpec globalSlider(std::string_view name, int n, int max, int rowY, std::string_view valueLabel,
                                   std::string_view caption)
{
    return slider(name, n, 0, max, {kGlobalSliderX, rowY, kGlobalSliderWidth, kSliderHeight}, valueLabel,
                  kGlobalLabelX, caption);
}

constexpr ControlSpec lowerSlider(std::string_view name, int n, int subColumn, int rowY, std::string_view valueLabel,
                                  std::string_view caption)
{
    return slider(name, n, 0, 15, {kLowerSliderX[subColumn], rowY, kLowerSliderWidth, kLowerSliderHeight},
                  valueLabel, kLowerLabelX[subColumn], caption);
}

constexpr ControlSpec checkBox(std::string_view name, int n, TwipsRect place, std::string_view caption)
{
    return {name, ControlKind::CheckBox, n, 0, 1, place, {}, 0, caption, {}, {}};
}

constexpr ControlSpec operatorCheck(std::string_view name, int n, int rowY, Column column, std::string_view caption)
{
    const int x = column == Modulator ? kModulatorX : kCarrierX;
    return checkBox(name, n, {x, rowY, kOperatorCheckWidth, kCheckHeight}, caption);
}

constexpr ControlSpec comboBox(std::string_view name, ComboIndex index, TwipsRect place,
                               std::span<const std::string_view> items, std::string_view initialText,
                               std::string_view caption)
{
    return {name, ControlKind::ComboBox, index, 0, static_cast<int>(items.size()) - 1, place, {}, 0, caption,
            items, initialText};
}

constexpr ControlSpec waveCombo(std::string_view name, ComboIndex index, Column column, std::string_view caption)
{
    const int x = column == Modulator ? kModulatorX : kCarrierX;
    return comboBox(name, index, {x, 3330, kWaveComboWidth, kComboHeight}, kWaveItems, "Form", caption);
}

constexpr std::array kControls{
    comboBox("combobank", kBankCombo, {180, 90, 1095, 315}, kBankItems, "Bank", "Bank"),

    operatorSlider("HScroll1", 1, -7, 7, 450, Modulator, "ctm1", "Fine Detune, modulator"),
    operatorSlider("HScroll2", 2, -7, 7, 450, Carrier, "ctc1", "Fine Detune, carrier"),
    operatorCheck("Check1", 1, 810, Modulator, "Coarse Detune, modulator"),
    operatorCheck("Check2", 2, 810, Carrier, "Coarse Detune, carrier"),
    operatorSlider("HScroll3", 3, 0, 15, 1170, Modulator, "ctm2", "Frequency multiplicator, modulator"),
    operatorSlider("HScroll4", 4, 0, 15, 1170, Carrier, "ctc2", "Frequency multiplicator, carrier"),
    operatorSlider("HScroll5", 5, 0, 15, 1530, Modulator, "ctm3", "Level key scaling HI, modulator"),
    operatorSlider("HScroll6", 6, 0, 15, 1530, Carrier, "ctc3", "Level key scaling HI, carrier"),
    operatorSlider("HScroll7", 7, 0, 15, 1890, Modulator, "ctm4", "Level key scaling LOW, modulator"),
    operatorSlider("HScroll8", 8, 0, 15, 1890, Carrier, "ctc4", "Level key scaling LOW, carrier"),
    operatorSlider("HScroll9", 9, 0, 4, 2250, Modulator, "ctm5", "Rate key scaling, modulator"),
    operatorSlider("HScroll10", 10, 0, 4, 2250, Carrier, "ctc5", "Rate key scaling, carrier"),
    operatorCheck("Check3", 3, 2610, Modulator, "Amplitude Modulation, modulator"),
    operatorCheck("Check4", 4, 2610, Carrier, "Amplitude Modulation, carrier"),
    operatorSlider("HScroll24", 24, 0, 99, 2970, Modulator, "ctm6", "Total level, modulator"),
    operatorSlider("HScroll25", 25, 0, 99, 2970, Carrier, "ctc6", "Total level, carrier"),
    waveCombo("Combo2", kModulatorWaveCombo, Modulator, "Sine table form, modulator"),
    waveCombo("Combo3", kCarrierWaveCombo, Carrier, "Sine table form, carrier"),
    operatorSlider("HScroll11", 11, 0, 63, 3780, Modulator, "ctm7", "AR, modulator"),
    operatorSlider("HScroll12", 12, 0, 63, 3780, Carrier, "ctc7", "AR, carrier"),
    operatorSlider("HScroll13", 13, 0, 63, 4140, Modulator, "ctm8", "D1R, modulator"),
    operatorSlider("HScroll14", 14, 0, 63, 4140, Carrier, "ctc8", "D1R, carrier"),
    operatorSlider("HScroll17", 17, 0, 63, 4500, Modulator, "ctm9", "D1L, modulator"),
    operatorSlider("HScroll18", 18, 0, 63, 4500, Carrier, "ctc9", "D1L, carrier"),
    operatorSlider("HScroll15", 15, 0, 63, 4860, Modulator, "ctm10", "D2R, modulator"),
    operatorSlider("HScroll16", 16, 0, 63, 4860, Carrier, "ctc10", "D2R, carrier"),
    operatorSlider("HScroll19", 19, 0, 15, 5220, Modulator, "ctm11", "RR, modulator"),
    operatorSlider("HScroll20", 20, 0, 15, 5220, Carrier, "ctc11", "RR, carrier"),
    operatorSlider("HScroll21", 21, 0, 15, 5580, Modulator, "ctm12", "SRR, modulator"),
    operatorSlider("HScroll22", 22, 0, 15, 5580, Carrier, "ctc12", "SRR, carrier"),
    operatorSlider("HScroll26", 26, 0, 7, 5940, Modulator, "ctm13", "Feed back level"),

    checkBox("Check5", 5, {kGlobalCheckX, 360, kOperatorCheckWidth, kCheckHeight}, "Vibrato enable"),
    checkBox("Check6", 6, {kGlobalCheckX, 720, kOperatorCheckWidth, kCheckHeight}, "Sustain enable"),
    globalSlider("HScroll23", 23, 127, 360, "ctg1", "Vibrato delay"),
    globalSlider("HScroll27", 27, 7, 720, "ctg2", "PM sens"),
    globalSlider("HScroll28", 28, 7, 1080, "ctg3", "AM sens"),

    lowerSlider("HScroll29", 29, 0, 6480, "Label41", "d17H"),
    lowerSlider("HScroll32", 32, 1, 6480, "Label44", "d17L"),
    lowerSlider("HScroll37", 37, 2, 6480, "Label49", "d23L"),
    lowerSlider("HScroll30", 30, 0, 6750, "Label42", "d18H"),
    lowerSlider("HScroll33", 33, 1, 6750, "Label45", "d18L"),
    checkBox("Check7", 7, {kLowerCheckX, 6750, kLowerCheckSize, kLowerCheckSize}, "d15Hb2"),
    lowerSlider("HScroll31", 31, 0, 7020, "Label43", "d19H"),
    lowerSlider("HScroll34", 34, 1, 7020, "Label46", "d19L"),
    checkBox("Check8", 8, {kLowerCheckX, 7020, kLowerCheckSize, kLowerCheckSize}, "d16Lb3"),
    lowerSlider("HScroll35", 35, 0, 7290, "Label47", "d20H"),
    lowerSlider("HScroll36", 36, 1, 7290, "Label48", "d21H"),
};

}  // namespace

std::span<const ControlSpec> panelControls()
{
    return kControls;
}

const ControlSpec* findControl(std::string_view name)
{
    const auto found = std::ranges::find(kControls, name, &ControlSpec::name);
    return found == kControls.end() ? nullptr : &*found;
}

std::int16_t& numberOf(PanelSnapshot& panel, const ControlSpec& control)
{
    return control.kind == ControlKind::Slider ? panel.sliders.at(control.index) : panel.checks.at(control.index);
}

std::int16_t numberOf(const PanelSnapshot& panel, const ControlSpec& control)
{
    return control.kind == ControlKind::Slider ? panel.sliders.at(control.index) : panel.checks.at(control.index);
}

std::string& textOf(PanelSnapshot& panel, const ControlSpec& control)
{
    return panel.combos.at(control.index);
}

const std::string& textOf(const PanelSnapshot& panel, const ControlSpec& control)
{
    return panel.combos.at(control.index);
}

int itemIndex(std::span<const std::string_view> items, std::string_view text)
{
    const auto found = std::ranges::find(items, text);
    return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

}  // namespace velmora

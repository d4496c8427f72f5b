/*
 * Holds, in one compile-time table, the twips place of every panel control and, for sliders, the x
 * of the value label beside it. Small constexpr helpers turn a row y and a column into full
 * rectangles, so each operator row is one line per column, mostly 360 twips below the previous
 * row. PanelView reads the table by control name through placeOf to set geometry, build value
 * labels and sort the Tab order; controlPlaces hands out the whole table.
 */
#include "panel_layout.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace velmora {
namespace {

// Operator rows: the modulator column and the carrier column, each a control
// with its value label to the right.
constexpr int kModulatorX = 2520, kModulatorLabelX = 3690;
// Each value label starts 195 twips past its slider's right end. For the modulator, 2520 + 975 =
// 3495 and 3495 + 195 = 3690; for the carrier, 4140 + 975 + 195 = 5310. The global group keeps the
// same gap: 9990 + 1335 + 195 = 11520.
constexpr int kCarrierX = 4140, kCarrierLabelX = 5310;
constexpr int kOperatorSliderWidth = 975, kSliderHeight = 225;
constexpr int kOperatorCheckWidth = 225, kCheckHeight = 195;
constexpr int kWaveComboWidth = 975, kComboHeight = 315;

// The "GLOBAL" group at the top right.
constexpr int kGlobalCheckX = 8190, kGlobalSliderX = 9990, kGlobalLabelX = 11520, kGlobalSliderWidth = 1335;

// The "Unknown parameters " group: three sub-columns of small sliders.
constexpr std::array<int, 3> kLowerSliderX{1620, 3330, 5130};
// Each lower label x is its slider x plus 990, which leaves 75 twips after the 915-twip slider:
// 1620 + 990 = 2610.
constexpr std::array<int, 3> kLowerLabelX{2610, 4320, 6120};
constexpr int kLowerSliderWidth = 915, kLowerSliderHeight = 195, kLowerCheckX = 5400, kLowerCheckSize = 195;

enum Column { Modulator, Carrier };

// Controls that are not sliders get an empty value label and a label x of 0.
constexpr ControlPlace place(std::string_view control, TwipsRect rect)
{
    return {control, rect, {}, 0};
}

constexpr ControlPlace sliderPlace(std::string_view control, TwipsRect rect, std::string_view valueLabel, int labelX)
{
    return {control, rect, valueLabel, labelX};
}

// For example, HScroll3 on row 1170 in the modulator column becomes {2520, 1170, 975, 225}, with
// its label ctm2 at x 3690.
constexpr ControlPlace operatorSlider(std::string_view control, int rowY, Column column, std::string_view valueLabel)
{
    const int x = column == Modulator ? kModulatorX : kCarrierX;
    const int labelX = column == Modulator ? kModulatorLabelX : kCarrierLabelX;
    return sliderPlace(control, {x, rowY, kOperatorSliderWidth, kSliderHeight}, valueLabel, labelX);
}

constexpr ControlPlace globalSlider(std::string_view control, int rowY, std::string_view valueLabel)
{
    return sliderPlace(control, {kGlobalSliderX, rowY, kGlobalSliderWidth, kSliderHeight}, valueLabel, kGlobalLabelX);
}

// subColumn indexes both kLowerSliderX and kLowerLabelX, so it must be 0, 1 or 2.
constexpr ControlPlace lowerSlider(std::string_view control, int subColumn, int rowY, std::string_view valueLabel)
{
    return sliderPlace(control, {kLowerSliderX[subColumn], rowY, kLowerSliderWidth, kLowerSliderHeight}, valueLabel,
                       kLowerLabelX[subColumn]);
}

constexpr ControlPlace operatorCheck(std::string_view control, int rowY, Column column)
{
    return place(control, {column == Modulator ? kModulatorX : kCarrierX, rowY, kOperatorCheckWidth, kCheckHeight});
}

// Both wave lists sit on row 3330 and are taller than a slider. This is why the next slider row is
// 450 twips lower, at 3780, rather than 360.
constexpr ControlPlace waveCombo(std::string_view control, Column column)
{
    return place(control, {column == Modulator ? kModulatorX : kCarrierX, 3330, kWaveComboWidth, kComboHeight});
}

// Entries need not follow the HScroll numbering or the Tab order. PanelView::tabOrder sorts
// controls by group and position, and placeOf finds an entry by name wherever it stands.
constexpr std::array kPlaces{
    place("combobank", {180, 90, 1095, 315}),
    operatorSlider("HScroll1", 450, Modulator, "ctm1"),
    operatorSlider("HScroll2", 450, Carrier, "ctc1"),
    operatorCheck("Check1", 810, Modulator),
    operatorCheck("Check2", 810, Carrier),
    operatorSlider("HScroll3", 1170, Modulator, "ctm2"),
    operatorSlider("HScroll4", 1170, Carrier, "ctc2"),
    operatorSlider("HScroll5", 1530, Modulator, "ctm3"),
    operatorSlider("HScroll6", 1530, Carrier, "ctc3"),
    operatorSlider("HScroll7", 1890, Modulator, "ctm4"),
    operatorSlider("HScroll8", 1890, Carrier, "ctc4"),
    operatorSlider("HScroll9", 2250, Modulator, "ctm5"),
    operatorSlider("HScroll10", 2250, Carrier, "ctc5"),
    operatorCheck("Check3", 2610, Modulator),
    operatorCheck("Check4", 2610, Carrier),
    operatorSlider("HScroll24", 2970, Modulator, "ctm6"),
    operatorSlider("HScroll25", 2970, Carrier, "ctc6"),
    waveCombo("Combo2", Modulator),
    waveCombo("Combo3", Carrier),
    operatorSlider("HScroll11", 3780, Modulator, "ctm7"),
    operatorSlider("HScroll12", 3780, Carrier, "ctc7"),
    operatorSlider("HScroll13", 4140, Modulator, "ctm8"),
    operatorSlider("HScroll14", 4140, Carrier, "ctc8"),
    operatorSlider("HScroll17", 4500, Modulator, "ctm9"),
    operatorSlider("HScroll18", 4500, Carrier, "ctc9"),
    operatorSlider("HScroll15", 4860, Modulator, "ctm10"),
    operatorSlider("HScroll16", 4860, Carrier, "ctc10"),
    operatorSlider("HScroll19", 5220, Modulator, "ctm11"),
    operatorSlider("HScroll20", 5220, Carrier, "ctc11"),
    operatorSlider("HScroll21", 5580, Modulator, "ctm12"),
    operatorSlider("HScroll22", 5580, Carrier, "ctc12"),
    operatorSlider("HScroll26", 5940, Modulator, "ctm13"),

    place("Check5", {kGlobalCheckX, 360, kOperatorCheckWidth, kCheckHeight}),
    place("Check6", {kGlobalCheckX, 720, kOperatorCheckWidth, kCheckHeight}),
    globalSlider("HScroll23", 360, "ctg1"),
    globalSlider("HScroll27", 720, "ctg2"),
    globalSlider("HScroll28", 1080, "ctg3"),

    lowerSlider("HScroll29", 0, 6480, "Label41"),
    lowerSlider("HScroll32", 1, 6480, "Label44"),
    lowerSlider("HScroll37", 2, 6480, "Label49"),
    lowerSlider("HScroll30", 0, 6750, "Label42"),
    lowerSlider("HScroll33", 1, 6750, "Label45"),
    place("Check7", {kLowerCheckX, 6750, kLowerCheckSize, kLowerCheckSize}),
    lowerSlider("HScroll31", 0, 7020, "Label43"),
    lowerSlider("HScroll34", 1, 7020, "Label46"),
    place("Check8", {kLowerCheckX, 7020, kLowerCheckSize, kLowerCheckSize}),
    lowerSlider("HScroll35", 0, 7290, "Label47"),
    lowerSlider("HScroll36", 1, 7290, "Label48"),
};

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const ControlPlace> controlPlaces()
{
    return kPlaces;
}

const ControlPlace& placeOf(const ControlSpec& control)
{
    // A linear search that compares each entry's control name with control.name, and the first
    // match wins. A spec with no entry is a programming error, reported as std::logic_error while
    // the panel is being built.
    const auto found = std::ranges::find(kPlaces, control.name, &ControlPlace::control);
    if (found == kPlaces.end())
        throw std::logic_error("no place for the control " + std::string(control.name));
    return *found;
}

}  // namespace velmora

#include "dump_fields.h"

#include <algorithm>
#include <cstdlib>

namespace velmora {
namespace {

constexpr int kSignBit = 8;
constexpr int kMagnitudeBits = 7;
constexpr int kLoudestLevel = 99;

constexpr FieldControl slider(SliderId id) { return {ControlKind::Slider, id}; }
constexpr FieldControl check(CheckId id) { return {ControlKind::CheckBox, id}; }
constexpr FieldControl combo(ComboIndex index) { return {ControlKind::ComboBox, index}; }

constexpr DumpField oneRun(FieldControl control, FieldCode code, SlotBits run)
{
    return {control, code, {run, SlotBits{}}, 1};
}

// The slot holds the value unchanged, even past a nibble: D1L reaches 63,
// and a decoded slot beyond the control's range is clamped to it.
constexpr DumpField wholeSlot(int slot, FieldControl control)
{
    return oneRun(control, FieldCode::Plain, {slot, 0, 0, kWholeSlot, kWholeSlot});
}

// Fine detune: one nibble, sign and magnitude.
constexpr DumpField signMagnitude(int slot, FieldControl control)
{
    return oneRun(control, FieldCode::SignMagnitude, {slot, 0, 0, 15, 15});
}

// A value wider than a nibble split over a data byte's two slots: its bits
// from 4 up in the low bits of the high slot (as many as `highMask` keeps),
// bits 0-3 in the next slot. The next slot is read back whole, so a text
// that holds more than a nibble there decodes past the range and is clamped.
constexpr DumpField nibblePair(int highSlot, int highMask, FieldControl control, FieldCode code)
{
    return {control, code, {SlotBits{highSlot, 0, 4, highMask, highMask}, SlotBits{highSlot + 1, 0, 0, 15, kWholeSlot}},
            2};
}

// Total level: seven bits of attenuation; both slots are read before the level is worked out.
constexpr DumpField invertedLevel(int highSlot, FieldControl control)
{
    return nibblePair(highSlot, 7, control, FieldCode::InvertedLevel);
}

// A six-bit envelope rate: bits 4-5 take bits 0-1 of the high slot, as its
// bits 2-3 belong to a neighbour.
constexpr DumpField splitRate(int highSlot, FieldControl control)
{
    return nibblePair(highSlot, 3, control, FieldCode::Plain);
}

// Vibrato delay: seven bits over D22's two nibbles.
constexpr DumpField sevenBits(int highSlot, FieldControl control)
{
    return nibblePair(highSlot, 7, control, FieldCode::Plain);
}

// A rate's neighbour in bits 2-3 of the rate's high slot: rate key scaling
// or a wave. Packing writes 4 x value unmasked, so rate key scaling 4 lifts
// the slot to 16..19; decoding reads bits 2-3 only, and 4 comes back as 0.
constexpr DumpField rateNeighbour(int highSlot, FieldControl control)
{
    return oneRun(control, FieldCode::Plain, {highSlot, 2, 0, kWholeSlot, 3});
}

// A check box is one bit.
constexpr DumpField bitOf(int slot, int bit, FieldControl control)
{
    return oneRun(control, FieldCode::Plain, {slot, bit, 0, 1, 1});
}

// Feedback's three bits straddle two data bytes: bits 1-2 in bits 0-1 of
// D15H, bit 0 as bit 3 of D15L.
constexpr DumpField feedback(int highSlot, FieldControl control)
{
    return {control, FieldCode::Plain, {SlotBits{highSlot, 0, 1, 3, 3}, SlotBits{highSlot + 1, 3, 0, 1, 1}}, 2};
}

// A sensitivity the dump keeps only the low bits of: AM sens's slider
// reaches 7, but two bits travel.
constexpr DumpField lowBits(int slot, int mask, FieldControl control)
{
    return oneRun(control, FieldCode::Plain, {slot, 0, 0, mask, mask});
}

constexpr std::array<DumpField, kDumpFieldCount> kFields{{
    wholeSlot(kBankSlot, combo(kBankCombo)),
    signMagnitude(7, slider(kModulatorFineDetune)),
    wholeSlot(8, slider(kModulatorFrequencyMultiple)),
    signMagnitude(9, slider(kCarrierFineDetune)),
    wholeSlot(10, slider(kCarrierFrequencyMultiple)),
    invertedLevel(11, slider(kModulatorTotalLevel)),
    invertedLevel(13, slider(kCarrierTotalLevel)),
    wholeSlot(15, slider(kModulatorLevelKeyScalingHigh)),
    wholeSlot(16, slider(kModulatorLevelKeyScalingLow)),
    wholeSlot(17, slider(kCarrierLevelKeyScalingHigh)),
    wholeSlot(18, slider(kCarrierLevelKeyScalingLow)),
    rateNeighbour(19, slider(kModulatorRateKeyScaling)),
    splitRate(19, slider(kModulatorAttackRate)),
    rateNeighbour(21, slider(kCarrierRateKeyScaling)),
    splitRate(21, slider(kCarrierAttackRate)),
    bitOf(23, 2, check(kModulatorCoarseDetune)),
    bitOf(23, 3, check(kModulatorAmplitudeModulation)),
    splitRate(23, slider(kModulatorFirstDecayRate)),
    bitOf(25, 2, check(kCarrierCoarseDetune)),
    bitOf(25, 3, check(kCarrierAmplitudeModulation)),
    splitRate(25, slider(kCarrierFirstDecayRate)),
    rateNeighbour(27, combo(kModulatorWaveCombo)),
    splitRate(27, slider(kModulatorSecondDecayRate)),
    rateNeighbour(29, combo(kCarrierWaveCombo)),
    splitRate(29, slider(kCarrierSecondDecayRate)),
    wholeSlot(31, slider(kModulatorFirstDecayLevel)),
    wholeSlot(32, slider(kModulatorReleaseRate)),
    wholeSlot(33, slider(kCarrierFirstDecayLevel)),
    wholeSlot(34, slider(kCarrierReleaseRate)),
    feedback(35, slider(kModulatorFeedback)),
    bitOf(35, 2, check(kUnknownD15HighBit2)),
    lowBits(37, 7, slider(kPitchModulationSensitivity)),
    lowBits(38, 3, slider(kAmplitudeModulationSensitivity)),
    bitOf(38, 3, check(kUnknownD16LowBit3)),
    wholeSlot(39, slider(kUnknownD17High)),
    wholeSlot(40, slider(kUnknownD17Low)),
    wholeSlot(41, slider(kUnknownD18High)),
    wholeSlot(42, slider(kUnknownD18Low)),
    wholeSlot(43, slider(kUnknownD19High)),
    wholeSlot(44, slider(kUnknownD19Low)),
    wholeSlot(45, slider(kUnknownD20High)),
    wholeSlot(46, slider(kModulatorSustainReleaseRate)),
    wholeSlot(47, slider(kUnknownD21High)),
    wholeSlot(48, slider(kCarrierSustainReleaseRate)),
    sevenBits(49, slider(kVibratoDelay)),
    wholeSlot(52, slider(kUnknownD23Low)),
    bitOf(53, 3, check(kVibrato)),
    bitOf(53, 2, check(kSustain)),
}};

}  // namespace

const std::array<DumpField, kDumpFieldCount>& dumpFields()
{
    return kFields;
}

int codedValue(FieldCode code, int value)
{
    switch (code) {
    case FieldCode::SignMagnitude:
        return value < 0 ? kSignBit + std::abs(value) : value;
    case FieldCode::InvertedLevel:
        return kLoudestLevel - value;
    case FieldCode::Plain:
        break;
    }
    return value;
}

int valueFromCode(FieldCode code, int coded)
{
    switch (code) {
    case FieldCode::SignMagnitude: {
        // A set sign bit with magnitude 0 is plain 0.
        const int magnitude = coded & kMagnitudeBits;
        return (coded & kSignBit) != 0 ? -magnitude : magnitude;
    }
    case FieldCode::InvertedLevel:
        // Seven bits reach 127: attenuation past 99 is still level 0.
        return std::max(0, kLoudestLevel - coded);
    case FieldCode::Plain:
        break;
    }
    return coded;
}

void addToSlots(const DumpField& field, int coded, VoiceBuffer& voice)
{
    for (const SlotBits& run : field.slotBits()) {
        const int bits = ((coded >> run.valueShift) & run.packMask) << run.firstBit;
        voice[run.slot] = static_cast<std::int16_t>(voice[run.slot] + bits);
    }
}

int codedValueInSlots(const DumpField& field, const VoiceBuffer& voice)
{
    int coded = 0;
    for (const SlotBits& run : field.slotBits())
        coded += ((voice[run.slot] >> run.firstBit) & run.readMask) << run.valueShift;
    return coded;
}

const ControlSpec& controlOf(const DumpField& field)
{
    // Packing and decoding ask for every field's control: look it up by kind
    // and number rather than search the panel's table each time.
    constexpr std::size_t kKinds = 3;  // slider, check box, combo box
    constexpr std::size_t kNumbers = std::tuple_size_v<decltype(PanelSnapshot::sliders)>;  // the most of any kind
    using ByKindAndNumber = std::array<std::array<const ControlSpec*, kNumbers>, kKinds>;
    static const ByKindAndNumber controls = [] {
        ByKindAndNumber found{};
        for (const ControlSpec& control : panelControls())
            found.at(static_cast<std::size_t>(control.kind)).at(control.index) = &control;
        return found;
    }();
    return *controls[static_cast<std::size_t>(field.control.kind)][field.control.index];
}

bool isFieldSlot(int slot)
{
    return std::ranges::any_of(kFields, [slot](const DumpField& field) {
        return std::ranges::any_of(field.slotBits(), [slot](const SlotBits& run) { return run.slot == slot; });
    });
}

bool isCarriedSlot(int slot)
{
    const bool fixed = std::ranges::any_of(kFixedSlots, [slot](const FixedSlot& fixedSlot) { return fixedSlot.slot == slot; });
    return slot >= 1 && slot <= kDumpLength && slot != kChecksumSlot && !fixed && !isFieldSlot(slot);
}

}  // namespace velmora

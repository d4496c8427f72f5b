#include "dump_fields.h"

#include <algorithm>
#include <cstdlib>

namespace velmora {
namespace {

constexpr int kSignBit = 8;
constexpr int kMagnitudeBits = 7;
constexpr int kLoudestLevel = 99;

constexpr FieldControl slider(int n) { return {ControlKind::Slider, n}; }
constexpr FieldControl check(int n) { return {ControlKind::CheckBox, n}; }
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
    signMagnitude(7, slider(1)),
    wholeSlot(8, slider(3)),
    signMagnitude(9, slider(2)),
    wholeSlot(10, slider(4)),
    invertedLevel(11, slider(24)),
    invertedLevel(13, slider(25)),
    wholeSlot(15, slider(5)),
    wholeSlot(16, slider(7)),
    wholeSlot(17, slider(6)),
    wholeSlot(18, slider(8)),
    rateNeighbour(19, slider(9)),
    splitRate(19, slider(11)),
    rateNeighbour(21, slider(10)),
    splitRate(21, slider(12)),
    bitOf(23, 2, check(1)),
    bitOf(23, 3, check(3)),
    splitRate(23, slider(13)),
    bitOf(25, 2, check(2)),
    bitOf(25, 3, check(4)),
    splitRate(25, slider(14)),
    rateNeighbour(27, combo(kModulatorWaveCombo)),
    splitRate(27, slider(15)),
    rateNeighbour(29, combo(kCarrierWaveCombo)),
    splitRate(29, slider(16)),
    wholeSlot(31, slider(17)),
    wholeSlot(32, slider(19)),
    wholeSlot(33, slider(18)),
    wholeSlot(34, slider(20)),
    feedback(35, slider(26)),
    bitOf(35, 2, check(7)),
    lowBits(37, 7, slider(27)),
    lowBits(38, 3, slider(28)),
    bitOf(38, 3, check(8)),
    wholeSlot(39, slider(29)),
    wholeSlot(40, slider(32)),
    wholeSlot(41, slider(30)),
    wholeSlot(42, slider(33)),
    wholeSlot(43, slider(31)),
    wholeSlot(44, slider(34)),
    wholeSlot(45, slider(35)),
    wholeSlot(46, slider(21)),
    wholeSlot(47, slider(36)),
    wholeSlot(48, slider(22)),
    sevenBits(49, slider(23)),
    wholeSlot(52, slider(37)),
    bitOf(53, 3, check(5)),
    bitOf(53, 2, check(6)),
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

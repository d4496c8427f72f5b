#pragma once

#include <array>
#include <span>

#include "panel.h"
#include "voice_buffer.h"

namespace velmora {

// The control a field belongs to: HScroll n, Check n, or a combo box by its ComboIndex.
struct FieldControl {
    ControlKind kind;
    int index;

    bool operator==(const FieldControl&) const = default;
};

// What a control's value becomes before its bits go into the dump. A combo
// box's value is the position of its list item.
enum class FieldCode {
    Plain,          // the value itself
    SignMagnitude,  // the dump has no negative numbers: bit 3 is the sign, bits 0-2 the magnitude
    InvertedLevel,  // the dump counts attenuation, 99 - level: 0 is the loudest
};

// A mask that keeps every bit: the value travels whole, however large.
constexpr int kWholeSlot = ~0;

// One run of a field's bits in one slot.
struct SlotBits {
    int slot;        // 1..72
    int firstBit;    // where the run starts in the slot
    int valueShift;  // the lowest bit of the coded value that the run holds
    int packMask;    // the coded value's bits, from valueShift up, that packing writes
    int readMask;    // the slot's bits, from firstBit up, that decoding reads back
};

// One control and every run of bits it keeps in the dump. Packing and
// decoding both walk the table of these, so the layout is written once.
struct DumpField {
    FieldControl control;
    FieldCode code;
    std::array<SlotBits, 2> runs;
    int runCount;

    std::span<const SlotBits> slotBits() const { return std::span(runs).first(static_cast<std::size_t>(runCount)); }
};

constexpr int kDumpFieldCount = 48;  // one for every control of the panel
const std::array<DumpField, kDumpFieldCount>& dumpFields();

// The number whose bits a field writes, for a slider value, and back.
int codedValue(FieldCode code, int value);
int valueFromCode(FieldCode code, int coded);

// Adds a field's coded value to its slots: packing clears the slots, then
// each slot becomes the sum of the fields that share it.
void addToSlots(const DumpField& field, int coded, VoiceBuffer& voice);
// The coded value a field's slots hold.
int codedValueInSlots(const DumpField& field, const VoiceBuffer& voice);

// The panel control a field belongs to.
const ControlSpec& controlOf(const DumpField& field);

// The bytes every voice dump has in the same place.
struct FixedSlot {
    int slot;
    int value;
};
inline constexpr std::array<FixedSlot, 4> kFixedSlots{{
    {1, kSysexStart},
    {2, kYamahaId},
    {3, kVoiceDumpId},
    {kDumpLength, kSysexEnd},
}};

// Whether some field writes this slot.
bool isFieldSlot(int slot);

// A slot of the dump that is no fixed byte, no checksum and no field's:
// packing keeps what the last decode put there.
bool isCarriedSlot(int slot);

}  // namespace velmora

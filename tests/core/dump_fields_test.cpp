/*
 * Checks the mapping between panel controls and the slots of a voice dump from several sides. Each
 * control must own exactly one dump field, and each slot must be fixed, carried, a field slot or
 * the checksum. The three field codings must round-trip. For every control set alone, packVoice
 * must change exactly the hand-worked slots, and decodeLibraryText must read those slots back into
 * the same panel. kSingleControls drives both walks, with kStartUpSlots as what a panel with
 * nothing set packs to, and a full hand-written voice then checks pack and decode together,
 * checksum included.
 */
#include "core/dump_fields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/pack.h"
#include "core/panel.h"
#include "core/unpack.h"
#include "core/voice_buffer.h"

namespace velmora {
namespace {

// Both walk tests assert the case table has this many rows, so a control added to the panel
// without a case fails them.
constexpr std::size_t kPanelControlCount = 48;  // 37 sliders, 8 check boxes, 3 combo boxes

using SlotValues = std::map<int, int>;  // slot -> value

// The start-up panel's dump, slot by slot; every slot not named is 0.
const SlotValues kStartUpSlots{{1, 0xF0}, {2, 0x43}, {3, 0x76}, {11, 6}, {12, 3}, {13, 6}, {14, 3}, {72, 0xF7}};

// One control set away from the start-up panel, and the slots that change
// with it, worked out by hand from the dump's layout.
struct SingleControl {
    // The name findControl looks the control up by.
    std::string_view control;
    int value;              // sliders and check boxes
    std::string_view text;  // combo boxes
    // The slots whose values differ from kStartUpSlots once this control is set, with their new
    // values; a slot listed here overrides the baseline for that slot only.
    SlotValues changed;
};

// Worked traces: HScroll24 at 0 codes inverted to 99 = 0x63, which is why kStartUpSlots holds 6
// and 3 in slots 11 and 12; HScroll25 at 98 codes to 1, giving 0 and 1. HScroll9 and HScroll11
// share slot 19: 3 lands there as 12, shifted up two bits, while 45 puts its upper bits 2 there
// and its low nibble 13 in slot 20. Check boxes set a single 4 or 8 bit in a nibble a slider also
// uses, as slots 23 and 25 show.
const SingleControl kSingleControls[] = {
    {"combobank", 0, "BANK 4", {{6, 3}}},
    {"HScroll1", -3, {}, {{7, 11}}},
    {"HScroll2", 5, {}, {{9, 5}}},
    {"HScroll3", 9, {}, {{8, 9}}},
    {"HScroll4", 12, {}, {{10, 12}}},
    {"HScroll24", 30, {}, {{11, 4}, {12, 5}}},  // 99 - 30 = 69 = 0x45
    {"HScroll25", 98, {}, {{13, 0}, {14, 1}}},
    {"HScroll5", 5, {}, {{15, 5}}},
    {"HScroll7", 6, {}, {{16, 6}}},
    {"HScroll6", 7, {}, {{17, 7}}},
    {"HScroll8", 8, {}, {{18, 8}}},
    {"HScroll9", 3, {}, {{19, 12}}},
    {"HScroll10", 2, {}, {{21, 8}}},
    {"HScroll11", 45, {}, {{19, 2}, {20, 13}}},  // 45 = 0b10'1101
    {"HScroll12", 63, {}, {{21, 3}, {22, 15}}},
    {"Check1", 1, {}, {{23, 4}}},
    {"Check3", 1, {}, {{23, 8}}},
    {"Check2", 1, {}, {{25, 4}}},
    {"Check4", 1, {}, {{25, 8}}},
    {"HScroll13", 17, {}, {{23, 1}, {24, 1}}},
    {"HScroll14", 38, {}, {{25, 2}, {26, 6}}},
    {"Combo2", 0, "Sine-half", {{27, 8}}},
    {"Combo3", 0, "Sq-sine-half", {{29, 12}}},
    {"HScroll15", 20, {}, {{27, 1}, {28, 4}}},
    {"HScroll16", 63, {}, {{29, 3}, {30, 15}}},
    {"HScroll17", 40, {}, {{31, 40}}},
    {"HScroll19", 11, {}, {{32, 11}}},
    {"HScroll18", 63, {}, {{33, 63}}},
    {"HScroll20", 15, {}, {{34, 15}}},
    {"HScroll26", 5, {}, {{35, 2}, {36, 8}}},  // 5 = 0b101: bits 1-2 are 2, bit 0 is 1
    {"Check7", 1, {}, {{35, 4}}},
    {"HScroll27", 6, {}, {{37, 6}}},
    {"HScroll28", 3, {}, {{38, 3}}},
    {"Check8", 1, {}, {{38, 8}}},
    {"HScroll29", 1, {}, {{39, 1}}},
    {"HScroll32", 2, {}, {{40, 2}}},
    {"HScroll30", 3, {}, {{41, 3}}},
    {"HScroll33", 4, {}, {{42, 4}}},
    {"HScroll31", 5, {}, {{43, 5}}},
    {"HScroll34", 6, {}, {{44, 6}}},
    {"HScroll35", 7, {}, {{45, 7}}},
    {"HScroll21", 8, {}, {{46, 8}}},
    {"HScroll36", 9, {}, {{47, 9}}},
    {"HScroll22", 10, {}, {{48, 10}}},
    {"HScroll23", 100, {}, {{49, 6}, {50, 4}}},  // 100 = 0x64
    {"HScroll37", 11, {}, {{52, 11}}},
    {"Check5", 1, {}, {{53, 8}}},
    {"Check6", 1, {}, {{53, 4}}},
};

// Throws with the unknown name, so a misspelt entry in a table fails the test instead of
// dereferencing a null pointer.
const ControlSpec& namedControl(std::string_view name)
{
    const ControlSpec* control = findControl(name);
    if (control == nullptr)
        throw std::invalid_argument(std::string(name) + " is no control");
    return *control;
}

// Takes the panel by value and writes the one setting into the copy: text for combo boxes,
// otherwise the number narrowed to int16.
PanelSnapshot withControl(PanelSnapshot panel, const SingleControl& setting)
{
    const ControlSpec& control = namedControl(setting.control);
    if (control.kind == ControlKind::ComboBox)
        textOf(panel, control) = std::string(setting.text);
    else
        numberOf(panel, control) = static_cast<std::int16_t>(setting.value);
    return panel;
}

// What decoding the start-up message gives: every number 0, every combo box its first item.
PanelSnapshot clearedPanel()
{
    PanelSnapshot panel;
    panel.combos = {"BANK 1", "Sine", "Sine"};
    return panel;
}

// Builds a buffer from the slot map, leaving unlisted slots 0, including the checksum slot unless
// it is listed. It then renders the buffer with dumpHexText, so decoding starts from the same text
// form a packed dump gives.
std::string textOfSlots(const SlotValues& slots)
{
    VoiceBuffer voice{};
    for (const auto& [slot, value] : slots)
        voice[slot] = static_cast<std::int16_t>(value);
    return dumpHexText(voice);
}

// Counts the fields whose control matches this control's kind and index; 0 would mean the control
// is never packed, 2 that it is written twice.
TEST(DumpFields, GiveEveryPanelControlExactlyOneField)
{
    for (const ControlSpec& control : panelControls()) {
        SCOPED_TRACE(std::string(control.name));
        int fields = 0;
        for (const DumpField& field : dumpFields())
            fields += field.control == FieldControl{control.kind, control.index} ? 1 : 0;
        EXPECT_EQ(fields, 1);
    }
}

TEST(DumpSlots, EverySlotIsFixedFieldCarriedOrTheChecksum)
{
    const std::map<int, int> fixed{{1, 0xF0}, {2, 0x43}, {3, 0x76}, {72, 0xF7}};
    // Slots that are neither fixed nor a field: 4, 5, 51 and 54 to 70.
    std::set<int> carried{4, 5, 51};
    for (int slot = 54; slot <= 70; ++slot)
        carried.insert(slot);

    ASSERT_EQ(kFixedSlots.size(), fixed.size());
    for (const FixedSlot& slot : kFixedSlots)
        EXPECT_EQ(fixed.at(slot.slot), slot.value) << "slot " << slot.slot;

    for (int slot = 1; slot <= kDumpLength; ++slot) {
        SCOPED_TRACE(testing::Message() << "slot " << slot);
        const bool isCarried = carried.contains(slot);
        EXPECT_EQ(isCarriedSlot(slot), isCarried);
        // Slot 71 is the only slot that is neither carried, fixed nor a field.
        EXPECT_EQ(isFieldSlot(slot), !isCarried && !fixed.contains(slot) && slot != 71);
    }
    // Indices just outside 1..kDumpLength must not count as carried.
    EXPECT_FALSE(isCarriedSlot(0));
    EXPECT_FALSE(isCarriedSlot(kDumpLength + 1));
}

TEST(FieldCodes, TurnValuesIntoTheDumpsNumbersAndBack)
{
    struct Case {
        FieldCode code;
        int value;
        int coded;
    };
    // SignMagnitude keeps the magnitude in the low three bits and adds 8 for negatives, so -3
    // codes as 8 + 3 = 11; InvertedLevel codes 99 minus the value, so 30 becomes 69.
    const Case cases[] = {
        {FieldCode::Plain, 0, 0},          {FieldCode::Plain, 63, 63},
        {FieldCode::SignMagnitude, 0, 0},  {FieldCode::SignMagnitude, 7, 7},
        {FieldCode::SignMagnitude, -3, 11}, {FieldCode::SignMagnitude, -7, 15},
        {FieldCode::InvertedLevel, 99, 0}, {FieldCode::InvertedLevel, 0, 99},
        {FieldCode::InvertedLevel, 30, 69},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        EXPECT_EQ(codedValue(c.code, c.value), c.coded);
        EXPECT_EQ(valueFromCode(c.code, c.coded), c.value);
    }
}

TEST(FieldCodes, ReadNumbersPackingNeverWrites)
{
    struct Case {
        FieldCode code;
        int coded;
        int value;
    };
    // Decoding must accept codes pack never writes: a sign bit with no magnitude reads as 0, and
    // inverted codes above 99 read as 0 rather than as negative levels.
    const Case cases[] = {
        {FieldCode::SignMagnitude, 8, 0},  // a sign with no magnitude
        {FieldCode::InvertedLevel, 100, 0},
        {FieldCode::InvertedLevel, 127, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(valueFromCode(c.code, c.coded), c.value) << "coded " << c.coded;
}

// Packs an otherwise empty panel with one control set. Each slot must hold the control's changed
// value, else the start-up value, else 0. The checksum slot is checked against voiceChecksum of
// the result instead.
TEST(DumpFieldWalk, EachControlAloneChangesExactlyItsSlots)
{
    ASSERT_EQ(std::size(kSingleControls), kPanelControlCount);
    for (const SingleControl& setting : kSingleControls) {
        SCOPED_TRACE(std::string(setting.control));
        VoiceBuffer voice{};
        packVoice(withControl(PanelSnapshot{}, setting), voice);
        for (int slot = 1; slot <= kDumpLength; ++slot) {
            if (slot == kChecksumSlot)
                continue;
            const SlotValues& source = setting.changed.contains(slot) ? setting.changed : kStartUpSlots;
            const int expected = source.contains(slot) ? source.at(slot) : 0;
            EXPECT_EQ(voice[slot], expected) << "slot " << slot;
        }
        EXPECT_EQ(voice[kChecksumSlot], voiceChecksum(voice));
    }
}

// Decodes the start-up slots overlaid with one control's changes. The expected panel starts from
// clearedPanel because decoding fills combo boxes with item text.
TEST(DumpFieldWalk, EachControlAloneIsDecodedFromItsSlots)
{
    ASSERT_EQ(std::size(kSingleControls), kPanelControlCount);
    for (const SingleControl& setting : kSingleControls) {
        SCOPED_TRACE(std::string(setting.control));
        SlotValues slots = kStartUpSlots;
        for (const auto& [slot, value] : setting.changed)
            slots[slot] = value;
        TokenBuffer tokens;
        VoiceBuffer voice{};
        const DecodedVoice decoded = decodeLibraryText(textOfSlots(slots), tokens, voice);
        EXPECT_EQ(decoded.panel, withControl(clearedPanel(), setting));
    }
}

// Together with the count assertions, this makes kSingleControls a one-to-one list of the panel's
// controls.
TEST(DumpFieldWalk, SingleControlCasesNameEveryControlOnce)
{
    std::set<std::string_view> named;
    for (const SingleControl& setting : kSingleControls)
        EXPECT_TRUE(named.insert(setting.control).second) << setting.control << " twice";
    for (const ControlSpec& control : panelControls())
        EXPECT_TRUE(named.contains(control.name)) << control.name << " missing";
}

// A voice worked out by hand, every field different from the worked example of the pack tests.
PanelSnapshot handWrittenPanel()
{
    PanelSnapshot panel;
    panel.combos = {"BANK 2", "Sine", "Sq-sine-half"};
    const std::pair<std::string_view, int> numbers[] = {
        {"HScroll1", 6},   {"HScroll3", 15},  {"HScroll2", -5},  {"HScroll4", 0},   {"HScroll24", 0},
        {"HScroll25", 57}, {"HScroll5", 1},   {"HScroll7", 2},   {"HScroll6", 3},   {"HScroll8", 4},
        {"HScroll9", 2},   {"HScroll11", 33}, {"HScroll10", 1},  {"HScroll12", 14}, {"Check1", 1},
        {"Check3", 1},     {"HScroll13", 63}, {"Check4", 1},     {"HScroll15", 48}, {"HScroll16", 31},
        {"HScroll17", 30}, {"HScroll19", 14}, {"HScroll20", 1},  {"HScroll26", 3},  {"Check7", 1},
        {"HScroll27", 4},  {"HScroll28", 1},  {"HScroll29", 15}, {"HScroll32", 14}, {"HScroll30", 13},
        {"HScroll33", 12}, {"HScroll31", 11}, {"HScroll34", 10}, {"HScroll35", 9},  {"HScroll21", 7},
        {"HScroll36", 6},  {"HScroll22", 5},  {"HScroll23", 37}, {"HScroll37", 3},  {"Check6", 1},
    };
    for (const auto& [name, value] : numbers)
        numberOf(panel, namedControl(name)) = static_cast<std::int16_t>(value);
    return panel;
}

// Slots 5 to 69 add up to 343; 343 AND 127 = 87, so the checksum is 128 - 87 = 41 = 0x29.
const std::string kHandWrittenText =
    "F0 43 76 0 0 1 6 F D 0 6 3 2 A 1 2 3 4 A 1 4 E F F 8 0 3 0 D F 1E E 0 1 5 8 4 1 F E D C B A 9 7 6 5 2 5 0 3 4"
    " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 29 F7";

TEST(DumpFieldWalk, HandWrittenVoicePacksToItsTextAndDecodesBack)
{
    VoiceBuffer packed{};
    // packVoice returns the checksum it wrote, 0x29 by the sum worked in the comment above.
    EXPECT_EQ(packVoice(handWrittenPanel(), packed), 0x29);
    EXPECT_EQ(dumpHexText(packed), kHandWrittenText);

    TokenBuffer tokens;
    VoiceBuffer voice{};
    // The decoded checksum is the one read from the text, which here equals the packed one.
    const DecodedVoice decoded = decodeLibraryText(kHandWrittenText, tokens, voice);
    EXPECT_EQ(decoded.panel, handWrittenPanel());
    EXPECT_EQ(decoded.checksum, 0x29);
}

}  // namespace
}  // namespace velmora

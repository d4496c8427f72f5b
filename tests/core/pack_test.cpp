/*
 * Checks packVoice, which writes a PanelSnapshot into the numbered slots of a VoiceBuffer and
 * returns the checksum it puts in kChecksumSlot, and voiceChecksum, which computes that checksum.
 * Panels are built from named control settings with panelWith, and expected dumps are written as
 * hex text with dumpText, then compared with dumpHexText of the packed buffer. The tests cover the
 * start-up and worked-example dumps, the checksum's slot range and wrap, the bit layout of each
 * control, and combo texts matched exactly. They also check that packing rewrites its own slots
 * and leaves carried slots and slots past kDumpLength as they were.
 */
#include "core/pack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/panel.h"
#include "core/voice_buffer.h"

namespace velmora {
namespace {

// One named control and the number it is set to; panelWith looks the name up with findControl.
struct Setting {
    std::string_view control;  // object name of a slider or check box
    int value;
};

using SlotValues = std::vector<std::pair<int, int>>;  // slot, value

// The start-up panel with `settings` applied.
PanelSnapshot panelWith(const std::vector<Setting>& settings)
{
    // Starts from the default-constructed snapshot, so every control not named in `settings` keeps
    // its start-up value; a name that is unknown or belongs to a combo box throws
    // std::invalid_argument, and each value is narrowed to std::int16_t.
    PanelSnapshot panel;
    for (const auto& [name, value] : settings) {
        const ControlSpec* control = findControl(name);
        if (control == nullptr || control->kind == ControlKind::ComboBox)
            throw std::invalid_argument(std::string(name) + " is no slider or check box");
        numberOf(panel, *control) = static_cast<std::int16_t>(value);
    }
    return panel;
}

// A dump text: `head`, then `zeroCount` numbers 0, then `tail`.
std::string dumpText(std::string_view head, int zeroCount, std::string_view tail)
{
    // Every token after the head gets one blank in front of it, so dumpText("A", 2, "B") gives "A
    // 0 0 B".
    std::string text(head);
    for (int i = 0; i < zeroCount; ++i)
        text += " 0";
    text += ' ';
    text += tail;
    return text;
}

// The panel at start-up packed into a buffer that never saw a decode.
const std::string kStartUpText = dumpText("F0 43 76 0 0 0 0 0 0 0 6 3 6 3", 56, "6E F7");

// A voice that sets nearly every control to something other than its start-up
// value, each operator row differing between the modulator and the carrier.
PanelSnapshot workedExample()
{
    // The first pairs can be read at the start of kWorkedExampleText: fine detune -3 is sign and
    // magnitude, 8 plus 3, written B. Total level 30 is stored as 99 minus 30, 69, written as the
    // nibbles 4 and 5, while the carrier's level 0 becomes 99, written 6 and 3.
    PanelSnapshot panel = panelWith({
        {"HScroll1", -3}, {"HScroll2", 2},     // fine detune
        {"HScroll3", 1}, {"HScroll4", 2},      // frequency multiplicator
        {"HScroll24", 30}, {"HScroll25", 0},   // total level
        {"HScroll5", 5}, {"HScroll6", 7},      // level key scaling HI
        {"HScroll7", 6}, {"HScroll8", 8},      // level key scaling LOW
        {"HScroll9", 1}, {"HScroll10", 0},     // rate key scaling
        {"HScroll11", 40}, {"HScroll12", 63},  // AR
        {"Check3", 1}, {"Check4", 0},          // amplitude modulation
        {"Check1", 0}, {"Check2", 1},          // coarse detune
        {"HScroll13", 20}, {"HScroll14", 33},  // D1R
        {"HScroll15", 50}, {"HScroll16", 5},   // D2R
        {"HScroll17", 12}, {"HScroll18", 3},   // D1L
        {"HScroll19", 9}, {"HScroll20", 15},   // RR
        {"HScroll21", 10}, {"HScroll22", 11},  // SRR
        {"HScroll26", 5}, {"Check7", 0},       // feedback, d15Hb2
        {"HScroll27", 3}, {"HScroll28", 2},    // PM sens, AM sens
        {"Check8", 1},                         // d16Lb3
        {"HScroll29", 1}, {"HScroll32", 2},    // d17H, d17L
        {"HScroll30", 3}, {"HScroll33", 4},    // d18H, d18L
        {"HScroll31", 5}, {"HScroll34", 6},    // d19H, d19L
        {"HScroll35", 7}, {"HScroll36", 8},    // d20H, d21H
        {"HScroll37", 9},                      // d23L
        {"HScroll23", 100},                    // vibrato delay
        {"Check5", 1}, {"Check6", 0},          // vibrato enable, sustain enable
    });
    // "BANK 3" packs as 2 in kBankSlot, the 2 that is the sixth token of kWorkedExampleText.
    panel.combos[kBankCombo] = "BANK 3";
    panel.combos[kModulatorWaveCombo] = "Sq-sine";
    panel.combos[kCarrierWaveCombo] = "Sine-half";
    return panel;
}

// The head holds five header numbers, the bank number and the 24 nibble pairs D1 to D24, and 16
// zeros for D25 to D32 follow. The checksum comes last before F7: slots 5 to 69 sum to 282, 282
// mod 128 is 26, and 128 minus 26 is 102, hex 66.
const std::string kWorkedExampleText = dumpText(
    "F0 43 76 0 0 2 B 1 2 2 4 5 6 3 5 6 7 8 6 8 3 F 9 4 6 1 7 2 8 5 C 9 3 F 2 8 3 A 1 2 3 4 5 6 7 A 8 B 6 4 0 9 8 0", 16,
    "66 F7");

// Packs into the caller's buffer, so two calls on one buffer show what a second pack leaves of the
// first.
std::string packedText(const PanelSnapshot& panel, VoiceBuffer& voice)
{
    packVoice(panel, voice);
    return dumpHexText(voice);
}

TEST(PackVoice, StartUpPanelGivesTheStartUpMessage)
{
    VoiceBuffer voice{};
    // The start-up panel's only nonzero own slots are the total level nibbles 6, 3, 6, 3, summing
    // to 18, and 128 minus 18 gives the returned 110, hex 6E.
    EXPECT_EQ(packVoice(PanelSnapshot{}, voice), 110);
    EXPECT_EQ(voice[kChecksumSlot], 110);

    const std::string text = dumpHexText(voice);
    EXPECT_EQ(text, kStartUpText);
    // 72 tokens joined by 71 blanks: F0, 43, 76, 6E and F7 take two characters each and the other
    // 67 one each, so 10 + 67 + 71 = 148.
    EXPECT_EQ(text.size(), 148U);
}

TEST(PackVoice, WorkedExampleGivesItsMessage)
{
    VoiceBuffer voice{};
    EXPECT_EQ(packVoice(workedExample(), voice), 102);
    EXPECT_EQ(dumpHexText(voice), kWorkedExampleText);

    // D1 to D24 as high/low nibble pairs; D25 to D32 stay 0/0.
    constexpr std::pair<int, int> kNibbles[] = {
        {0xB, 1}, {2, 2},   {4, 5},   {6, 3},   {5, 6},   {7, 8},   {6, 8}, {3, 0xF},
        {9, 4},   {6, 1},   {7, 2},   {8, 5},   {0xC, 9}, {3, 0xF}, {2, 8}, {3, 0xA},
        {1, 2},   {3, 4},   {5, 6},   {7, 0xA}, {8, 0xB}, {6, 4},   {0, 9}, {8, 0},
    };
    // Each slot is found through highNibbleSlot and lowNibbleSlot, and SCOPED_TRACE names the D
    // number, so a pair packed into the wrong place is reported by name even though the whole-text
    // check above already fails.
    for (int n = 1; n <= 32; ++n) {
        SCOPED_TRACE(testing::Message() << "D" << n);
        const auto [high, low] = n <= 24 ? kNibbles[n - 1] : std::pair{0, 0};
        EXPECT_EQ(voice[highNibbleSlot(n)], high);
        EXPECT_EQ(voice[lowNibbleSlot(n)], low);
    }
    EXPECT_EQ(voice[kBankSlot], 2);
}

TEST(PackVoice, PackingTwiceGivesTheSameMessage)
{
    VoiceBuffer voice{};
    const std::string first = packedText(workedExample(), voice);
    // The second call packs into the buffer the first call filled, so any own slot that packing
    // combined with its earlier content would make the two texts differ.
    EXPECT_EQ(packedText(workedExample(), voice), first);
}

TEST(VoiceChecksum, CoversSlotsFiveToSixtyNineAndNeverReaches128)
{
    struct Case {
        std::string_view what;
        SlotValues slots;
        int checksum;
    };
    // The expected value is (128 - sum mod 128) mod 128 over slots 5 to 69: a sum of 1 gives 127,
    // a sum of 128 or 256 gives 0 rather than 128, and 282 leaves 26, so 102.
    const Case cases[] = {
        {"empty buffer", {}, 0},
        {"sum 1", {{6, 1}}, 127},
        {"sum 127", {{7, 100}, {69, 27}}, 1},
        {"sum 128", {{5, 100}, {69, 28}}, 0},
        {"sum 256", {{6, 200}, {30, 56}}, 0},
        {"sum 282, the worked example", {{6, 2}, {7, 280}}, 102},
        {"slot 5 counts", {{5, 3}}, 125},
        {"slot 69 counts", {{69, 3}}, 125},
        {"slots 1 to 4 do not count", {{1, 240}, {2, 67}, {3, 118}, {4, 9}}, 0},
        {"slot 70 does not count", {{6, 1}, {70, 5}}, 127},
        {"slots 71 and 72 do not count", {{71, 110}, {72, 247}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh buffer for each case, so no earlier case's slots are added into the sum.
        VoiceBuffer voice{};
        for (const auto& [slot, value] : c.slots)
            voice[slot] = static_cast<std::int16_t>(value);
        EXPECT_EQ(voiceChecksum(voice), c.checksum);
    }
}

TEST(PackVoice, ChecksumOfZeroIsWrittenAsZero)
{
    VoiceBuffer voice{};
    voice[5] = 110;  // carried; with the start-up panel's 18 the sum is 128
    // The outer mod 128 turns 128 minus 0 into 0; the text shows both the kept 6E as the fifth
    // token and the checksum token written as 0.
    EXPECT_EQ(packVoice(PanelSnapshot{}, voice), 0);
    EXPECT_EQ(dumpHexText(voice), dumpText("F0 43 76 0 6E 0 0 0 0 0 6 3 6 3", 56, "0 F7"));
}

TEST(PackVoice, EncodesEachControlIntoItsSlots)
{
    struct Case {
        std::string_view what;
        std::vector<Setting> settings;
        SlotValues slots;
    };
    // Rate key scaling sits above the attack rate's high bits: the slot holds RKS times 4 plus AR
    // divided by 16, so RKS 4 with AR 63 gives 16 + 3 = 19 and then 15, and RKS 3 with AR 17 gives
    // 12 + 1 = 13 and 1. Check1 and Check3 add 4 and 8 to D1R's high part: 4 + 8 + 3 = 15.
    // Feedback 7 puts bits 2 and 1 in slot 35 as 3 and bit 0 in slot 36 as 8, and d15Hb2 adds 4.
    // AM sens keeps two bits, so 6 becomes 2, and d16Lb3 adds 8.
    const Case cases[] = {
        {"fine detune -7 is sign and magnitude", {{"HScroll1", -7}, {"HScroll2", -7}}, {{7, 15}, {9, 15}}},
        {"fine detune +7", {{"HScroll1", 7}, {"HScroll2", 7}}, {{7, 7}, {9, 7}}},
        {"fine detune -1", {{"HScroll1", -1}}, {{7, 9}}},
        {"total level 99 is stored as 0", {{"HScroll24", 99}, {"HScroll25", 99}}, {{11, 0}, {12, 0}, {13, 0}, {14, 0}}},
        {"total level 50 is stored as 49", {{"HScroll24", 50}}, {{11, 3}, {12, 1}}},
        {"rate key scaling 4 lifts the slot above a nibble",
         {{"HScroll9", 4}, {"HScroll11", 63}},
         {{19, 19}, {20, 15}}},
        {"rate key scaling of the carrier", {{"HScroll10", 3}, {"HScroll12", 17}}, {{21, 13}, {22, 1}}},
        {"check boxes above D1R", {{"Check1", 1}, {"Check3", 1}, {"HScroll13", 63}}, {{23, 15}, {24, 15}}},
        {"check boxes above carrier D1R", {{"Check2", 1}, {"HScroll14", 16}}, {{25, 5}, {26, 0}}},
        {"D1L is stored whole", {{"HScroll17", 63}, {"HScroll18", 16}}, {{31, 63}, {33, 16}}},
        {"feedback 7 straddles two bytes", {{"HScroll26", 7}}, {{35, 3}, {36, 8}}},
        {"feedback 6 with d15Hb2", {{"HScroll26", 6}, {"Check7", 1}}, {{35, 7}, {36, 0}}},
        {"PM sens 7", {{"HScroll27", 7}}, {{37, 7}}},
        {"AM sens 6 keeps two bits", {{"HScroll28", 6}}, {{38, 2}}},
        {"AM sens 7 with d16Lb3", {{"HScroll28", 7}, {"Check8", 1}}, {{38, 11}}},
        {"vibrato delay 127", {{"HScroll23", 127}}, {{49, 7}, {50, 15}}},
        {"vibrato and sustain enable", {{"Check5", 1}, {"Check6", 1}}, {{53, 12}}},
        {"sustain enable alone", {{"Check6", 1}}, {{53, 4}}},
        {"lower group sliders",
         {{"HScroll29", 1}, {"HScroll32", 2}, {"HScroll30", 3}, {"HScroll33", 4}, {"HScroll31", 5},
          {"HScroll34", 6}, {"HScroll35", 7}, {"HScroll21", 8}, {"HScroll36", 9}, {"HScroll22", 10},
          {"HScroll37", 11}},
         {{39, 1}, {40, 2}, {41, 3}, {42, 4}, {43, 5}, {44, 6}, {45, 7}, {46, 8}, {47, 9}, {48, 10}, {52, 11}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the start-up panel and a zeroed buffer, and only the listed slots
        // are checked.
        VoiceBuffer voice{};
        packVoice(panelWith(c.settings), voice);
        for (const auto& [slot, value] : c.slots)
            EXPECT_EQ(voice[slot], value) << "slot " << slot;
    }
}

TEST(PackVoice, D1LAbove15WritesATwoDigitToken)
{
    VoiceBuffer voice{};
    const std::string text = packedText(panelWith({{"HScroll17", 63}}), voice);
    // Token index 30 is slot 31, where D1L 63 is stored whole and printed as 3F; that one extra
    // character makes the text one longer than the start-up text.
    EXPECT_EQ(splitAtBlanks(text).at(30), "3F");
    EXPECT_EQ(text.size(), kStartUpText.size() + 1);
}

TEST(PackVoice, ComboTextsPickTheirItemByExactMatch)
{
    struct Case {
        ComboIndex combo;
        std::string text;
        int slot;
        int value;
    };
    // Only the exact texts BANK 1 to BANK 5 map to 0 to 4; another case, a trailing blank, BANK 6
    // or the empty text all pack as 0. Wave items pack as multiples of 4: Sq-sine 4, Sine-half 8,
    // Sq-sine-half 12, and an unknown text 0.
    const Case cases[] = {
        {kBankCombo, "BANK 1", kBankSlot, 0},
        {kBankCombo, "BANK 3", kBankSlot, 2},
        {kBankCombo, "BANK 5", kBankSlot, 4},
        {kBankCombo, "Bank", kBankSlot, 0},
        {kBankCombo, "bank 2", kBankSlot, 0},
        {kBankCombo, "BANK 6", kBankSlot, 0},
        {kBankCombo, "BANK 2 ", kBankSlot, 0},
        {kBankCombo, "", kBankSlot, 0},
        {kModulatorWaveCombo, "Sq-sine-half", 27, 12},
        {kModulatorWaveCombo, "Sine-half", 27, 8},
        {kModulatorWaveCombo, "Form", 27, 0},
        {kModulatorWaveCombo, "sq-sine", 27, 0},
        {kCarrierWaveCombo, "Sq-sine", 29, 4},
        {kCarrierWaveCombo, "Form", 29, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text \"" << c.text << '"');
        // Only the one combo is set; the other two keep the default snapshot's text.
        PanelSnapshot panel;
        panel.combos[c.combo] = c.text;
        VoiceBuffer voice{};
        packVoice(panel, voice);
        EXPECT_EQ(voice[c.slot], c.value);
    }
}

TEST(PackVoice, WritesEveryOwnSlotAfreshAndLeavesCarriedSlotsAlone)
{
    VoiceBuffer fresh{};
    packVoice(workedExample(), fresh);

    VoiceBuffer used{};
    // Every slot from 1 up holds 1000 plus its own number, so any slot that packing did not write
    // still shows its marker afterwards.
    for (int slot = 1; slot < kVoiceBufferSlots; ++slot)
        used[slot] = static_cast<std::int16_t>(1000 + slot);
    packVoice(workedExample(), used);

    // The slots packing must leave untouched; together with those past kDumpLength, they have to
    // keep their markers.
    const auto carried = [](int slot) { return slot == 4 || slot == 5 || slot == 51 || (slot >= 54 && slot <= 70); };
    for (int slot = 1; slot < kVoiceBufferSlots; ++slot) {
        SCOPED_TRACE(testing::Message() << "slot " << slot);
        if (carried(slot) || slot > kDumpLength) {
            EXPECT_EQ(used[slot], 1000 + slot);
        } else if (slot != kChecksumSlot) {
            EXPECT_EQ(used[slot], fresh[slot]);
        }
    }
    // voiceChecksum of the used buffer includes the markers in slots 5, 51 and 54 to 69, so this
    // passes only if packing computes the checksum over the buffer as it stands after the panel is
    // written.
    EXPECT_EQ(used[kChecksumSlot], voiceChecksum(used));
}

}  // namespace
}  // namespace velmora

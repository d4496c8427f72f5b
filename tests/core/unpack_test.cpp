/*
 * Checks decodeLibraryText, which turns a dump text into a PanelSnapshot and a checksum through a
 * TokenBuffer and a VoiceBuffer that the caller keeps between calls, and its helpers
 * libraryTextNumbers and tokenValue. A round trip packs panels with packVoice, prints them with
 * dumpHexText and decodes them again. Other tests feed hand-made slot values to pin down each
 * control's bits, the clamping of values no dump holds, and combo picks by position. They also
 * check what earlier text stays in the buffers when a later text is shorter, empty, malformed or
 * too long.
 */
#include "core/unpack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/pack.h"
#include "core/panel.h"
#include "core/voice_buffer.h"

namespace velmora {
namespace {

using SlotValues = std::vector<std::pair<int, int>>;  // slot, value

constexpr std::size_t kPanelControlCount = 48;  // 37 sliders, 8 check boxes, 3 combo boxes

// The dump text of a buffer that holds `slots` and 0 everywhere else.
std::string textOfSlots(const SlotValues& slots)
{
    // A fresh zeroed buffer per call, so only the listed slots are nonzero in the text.
    VoiceBuffer voice{};
    for (const auto& [slot, value] : slots)
        voice[slot] = static_cast<std::int16_t>(value);
    return dumpHexText(voice);
}

// The packed start-up panel: header F0 43 76, total level nibbles 6 3 6 3, then checksum 110 and
// F7 in slots 71 and 72.
const std::string kStartUpText =
    textOfSlots({{1, 0xF0}, {2, 0x43}, {3, 0x76}, {11, 6}, {12, 3}, {13, 6}, {14, 3}, {71, 110}, {72, 0xF7}});

int valueOf(const PanelSnapshot& panel, std::string_view name)
{
    // An unknown name or a combo box throws std::invalid_argument, so a misspelt name fails loudly
    // instead of reading some other control.
    const ControlSpec* control = findControl(name);
    if (control == nullptr || control->kind == ControlKind::ComboBox)
        throw std::invalid_argument(std::string(name) + " is no slider or check box");
    return numberOf(panel, *control);
}

// A panel whose every control takes what `pick` gives for it; for a combo box
// that is the position of its list item. `position` counts the panel's controls.
PanelSnapshot panelFrom(const std::function<int(const ControlSpec&, int position)>& pick)
{
    PanelSnapshot panel;
    int position = 0;
    for (const ControlSpec& control : panelControls()) {
        // position rises once per control in panelControls order, so the ramps below give
        // neighbouring controls different values; for a combo box, `pick` must give a valid index
        // into control.items.
        const int value = pick(control, position++);
        if (control.kind == ControlKind::ComboBox)
            textOf(panel, control) = std::string(control.items[value]);
        else
            numberOf(panel, control) = static_cast<std::int16_t>(value);
    }
    return panel;
}

int span(const ControlSpec& control)
{
    // The number of values a control can take: min -7 and max 7 give 15, so c.min plus anything
    // mod span(c) stays in range.
    return control.max - control.min + 1;
}

// What a panel looks like after packing and decoding: the dump has no room for
// rate key scaling 4 or AM sens above 3, and no text outside a combo's list.
PanelSnapshot afterRoundTrip(PanelSnapshot panel)
{
    // RKS 4 packs as 16 in its slot, above bits 3 and 2 that the decoder reads, so it decodes as
    // 0.
    for (const int rateKeyScaling : {9, 10}) {
        if (panel.sliders[rateKeyScaling] == 4)
            panel.sliders[rateKeyScaling] = 0;
    }
    // Only bits 1 and 0 of AM sens reach the dump, so 5 comes back as 1 and 7 as 3.
    panel.sliders[28] = static_cast<std::int16_t>(panel.sliders[28] & 3);
    for (const ControlSpec& control : panelControls()) {
        // A text outside the list packs as item 0, so it decodes as the first item; "BANK 6" comes
        // back as "BANK 1".
        if (control.kind == ControlKind::ComboBox && itemIndex(control.items, textOf(panel, control)) < 0)
            textOf(panel, control) = std::string(control.items[0]);
    }
    return panel;
}

void expectSamePanel(const PanelSnapshot& actual, const PanelSnapshot& expected)
{
    for (const ControlSpec& control : panelControls()) {
        SCOPED_TRACE(std::string(control.name));
        if (control.kind == ControlKind::ComboBox)
            EXPECT_EQ(textOf(actual, control), textOf(expected, control));
        else
            EXPECT_EQ(numberOf(actual, control), numberOf(expected, control));
    }
}

class DecodeLibraryText : public ::testing::Test {
protected:
    // The fixture's tokens and voice last for the whole test, so each decode starts from what the
    // previous one left in them.
    DecodedVoice decode(std::string_view text) { return decodeLibraryText(text, tokens, voice); }

    TokenBuffer tokens;
    VoiceBuffer voice{};
};

TEST(DecodeRoundTrip, GivesBackThePanelThatWasPacked)
{
    PanelSnapshot outsideTheLists = panelFrom([](const ControlSpec& c, int) { return c.max; });
    // Texts that differ from an item only by case or a trailing blank, and "BANK 6", are all
    // outside the lists; AM sens 5 needs more than the two bits the dump keeps.
    outsideTheLists.combos = {"BANK 6", "sine", "Sq-sine-half "};
    outsideTheLists.sliders[28] = 5;

    const std::pair<std::string_view, PanelSnapshot> cases[] = {
        {"start-up panel", PanelSnapshot{}},
        {"every control at its minimum", panelFrom([](const ControlSpec& c, int) { return c.min; })},
        {"every control at its maximum", panelFrom([](const ControlSpec& c, int) { return c.max; })},
        {"rising ramp", panelFrom([](const ControlSpec& c, int k) { return c.min + (7 * k) % span(c); })},
        {"falling ramp", panelFrom([](const ControlSpec& c, int k) { return c.max - (5 * k + 1) % span(c); })},
        {"texts outside the lists", outsideTheLists},
    };
    for (const auto& [what, panel] : cases) {
        SCOPED_TRACE(what);
        VoiceBuffer packed{};
        const int checksum = packVoice(panel, packed);
        const std::string text = dumpHexText(packed);

        TokenBuffer tokens;
        VoiceBuffer voice{};
        const DecodedVoice decoded = decodeLibraryText(text, tokens, voice);
        const PanelSnapshot expected = afterRoundTrip(panel);
        expectSamePanel(decoded.panel, expected);
        // The decoder computes its checksum from the decoded slots, so it must match what
        // packVoice returned for the same slots.
        EXPECT_EQ(decoded.checksum, checksum);

        // Packing again gives the dump of what the panel now shows.
        VoiceBuffer expectedVoice{};
        packVoice(expected, expectedVoice);
        // The decoded panel is packed into the buffer the decode filled, the expected panel into a
        // fresh one. Neither source had anything in the carried slots, so the texts match only if
        // the two panels pack alike.
        packVoice(decoded.panel, voice);
        EXPECT_EQ(dumpHexText(voice), dumpHexText(expectedVoice));
    }
}

TEST_F(DecodeLibraryText, StartUpMessageGivesTheClearedPanel)
{
    const DecodedVoice decoded = decode(kStartUpText);

    PanelSnapshot cleared;
    // Only the combo texts are set: slot values of 0 decode to the first item of each list, and
    // the other controls compare against the default snapshot.
    cleared.combos = {"BANK 1", "Sine", "Sine"};
    expectSamePanel(decoded.panel, cleared);
    EXPECT_EQ(decoded.checksum, 110);
}

TEST_F(DecodeLibraryText, ReadsEachControlFromItsBits)
{
    struct Expected {
        std::string_view control;
        int value;
    };
    struct Case {
        std::string_view what;
        SlotValues slots;
        std::vector<Expected> controls;
    };
    // Fine detune is sign and magnitude, so 11 is -(11 - 8) = -3 and a bare sign bit, 8, is 0.
    // Total level is 99 minus the two nibbles, with bit 3 of the high nibble dropped: 12/5 gives
    // 0x45 = 69, so 30, and 7/15 gives 127, which clamps to 0. A slot 19 of 15 gives RKS 3 from
    // bits 3 and 2 and AR 3 * 16 + 1 = 49. A slot 27 of 14 leaves 2 as D2R's high bits, so 2 * 16
    // + 3 = 35. Feedback is slot 35's low two bits shifted up one, plus slot 36's bit 3.
    const Case cases[] = {
        {"sign bit with magnitude 0 is plain 0", {{7, 8}}, {{"HScroll1", 0}}},
        {"fine detune nibble 15 is -7", {{7, 15}, {9, 15}}, {{"HScroll1", -7}, {"HScroll2", -7}}},
        {"fine detune nibble 11 is -3", {{9, 11}}, {{"HScroll2", -3}}},
        {"total level nibbles 0/0 are level 99", {}, {{"HScroll24", 99}, {"HScroll25", 99}}},
        {"total level nibbles 7/15 are 0, not negative",
         {{11, 7}, {12, 15}, {13, 7}, {14, 15}},
         {{"HScroll24", 0}, {"HScroll25", 0}}},
        {"total level ignores bit 3 of its high nibble", {{11, 12}, {12, 5}}, {{"HScroll24", 30}}},
        {"rate key scaling 3 and AR 49", {{19, 15}, {20, 1}}, {{"HScroll9", 3}, {"HScroll11", 49}}},
        {"a slot of 19 reads as rate key scaling 0", {{21, 19}, {22, 15}}, {{"HScroll10", 0}, {"HScroll12", 63}}},
        {"check boxes above modulator D1R",
         {{23, 13}, {24, 2}},
         {{"Check3", 1}, {"Check1", 1}, {"HScroll13", 18}}},
        {"check boxes above carrier D1R", {{25, 8}}, {{"Check4", 1}, {"Check2", 0}, {"HScroll14", 0}}},
        {"wave bits are no part of D2R", {{27, 14}, {28, 3}, {29, 4}}, {{"HScroll15", 35}, {"HScroll16", 0}}},
        {"D1L taken whole", {{31, 63}, {33, 16}}, {{"HScroll17", 63}, {"HScroll18", 16}}},
        {"feedback 6 with d15Hb2 clear", {{35, 3}}, {{"HScroll26", 6}, {"Check7", 0}}},
        {"feedback 6 with d15Hb2 set", {{35, 7}}, {{"HScroll26", 6}, {"Check7", 1}}},
        {"feedback bit 0 is bit 3 of D15L", {{36, 8}}, {{"HScroll26", 1}}},
        {"feedback ignores the low bits of D15L", {{36, 7}}, {{"HScroll26", 0}}},
        {"PM sens takes three bits", {{37, 7}}, {{"HScroll27", 7}}},
        {"PM sens ignores bit 3 of D16H", {{37, 9}}, {{"HScroll27", 1}}},
        {"AM sens 3 with d16Lb3 clear", {{38, 3}}, {{"HScroll28", 3}, {"Check8", 0}}},
        {"AM sens 3 with d16Lb3 set", {{38, 11}}, {{"HScroll28", 3}, {"Check8", 1}}},
        {"AM sens ignores bit 2 of D16L", {{38, 15}}, {{"HScroll28", 3}, {"Check8", 1}}},
        {"vibrato delay 127", {{49, 7}, {50, 15}}, {{"HScroll23", 127}}},
        {"vibrato delay ignores bit 3 of D22H", {{49, 9}}, {{"HScroll23", 16}}},
        {"vibrato enable", {{53, 8}}, {{"Check5", 1}, {"Check6", 0}}},
        {"sustain enable", {{53, 4}}, {{"Check5", 0}, {"Check6", 1}}},
        {"lower group and SRR",
         {{39, 1}, {40, 2}, {41, 3}, {42, 4}, {43, 5}, {44, 6}, {45, 7}, {46, 8}, {47, 9}, {48, 10}, {52, 11}},
         {{"HScroll29", 1}, {"HScroll32", 2}, {"HScroll30", 3}, {"HScroll33", 4}, {"HScroll31", 5},
          {"HScroll34", 6}, {"HScroll35", 7}, {"HScroll21", 8}, {"HScroll36", 9}, {"HScroll22", 10},
          {"HScroll37", 11}}},
        // Values no voice dump holds are clamped to the control's range.
        {"nibble 1F taken whole", {{8, 0x1F}, {52, 0x1F}}, {{"HScroll3", 15}, {"HScroll37", 15}}},
        {"D1L above 63", {{31, 0xFF}}, {{"HScroll17", 63}}},
        {"rate above 63", {{19, 3}, {20, 0x1F}}, {{"HScroll11", 63}}},
        {"vibrato delay above 127", {{49, 7}, {50, 0x1F}}, {{"HScroll23", 127}}},
        {"total level low nibble FF", {{12, 0xFF}}, {{"HScroll24", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases share the fixture's buffers, but every text writes a whole dump, so no earlier
        // case's numbers are left in the slots checked.
        const DecodedVoice decoded = decode(textOfSlots(c.slots));
        for (const auto& [control, value] : c.controls)
            EXPECT_EQ(valueOf(decoded.panel, control), value) << control;
    }
}

TEST_F(DecodeLibraryText, PicksComboItemsByPosition)
{
    struct Case {
        int slot;
        int value;
        ComboIndex combo;
        std::string_view text;
    };
    // The wave item is bits 3 and 2 of the slot, so 15 and 0x13 give items 3 and 0; a bank number
    // with no item, 5 or 0xFF, gives the empty text.
    const Case cases[] = {
        {kBankSlot, 0, kBankCombo, "BANK 1"},
        {kBankSlot, 2, kBankCombo, "BANK 3"},
        {kBankSlot, 4, kBankCombo, "BANK 5"},
        {kBankSlot, 5, kBankCombo, ""},
        {kBankSlot, 0xFF, kBankCombo, ""},
        {27, 4, kModulatorWaveCombo, "Sq-sine"},
        {27, 15, kModulatorWaveCombo, "Sq-sine-half"},
        {27, 0x13, kModulatorWaveCombo, "Sine"},
        {29, 8, kCarrierWaveCombo, "Sine-half"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " = " << c.value);
        EXPECT_EQ(decode(textOfSlots({{c.slot, c.value}})).panel.combos[c.combo], c.text);
    }
}

TEST_F(DecodeLibraryText, BankNumberWithoutItemIsPackedAsBankZero)
{
    const DecodedVoice decoded = decode(textOfSlots({{kBankSlot, 5}}));
    ASSERT_EQ(decoded.panel.combos[kBankCombo], "");
    // Slot 71 of this text is 0, yet the checksum is 123: it is computed from slots 5 to 69, where
    // only the 5 in kBankSlot is nonzero, and 128 - 5 = 123.
    EXPECT_EQ(decoded.checksum, 123);

    packVoice(decoded.panel, voice);
    // The empty bank text matches no item and so packs as 0, not as the 5 it was read from.
    EXPECT_EQ(voice[kBankSlot], 0);
}

TEST_F(DecodeLibraryText, ShorterTextKeepsTheLaterNumbersOfTheLastOne)
{
    SlotValues firstSlots;
    // Slot n holds n mod 16, so slot 11 holds B and slot 15 holds F, which shows which text each
    // later slot came from.
    for (int slot = 1; slot <= kDumpLength; ++slot)
        firstSlots.emplace_back(slot, slot % 16);
    const std::string first = textOfSlots(firstSlots);
    decode(first);

    // Ten numbers overwrite slots and tokens 1 to 10 only; everything after keeps the first text's
    // values.
    const DecodedVoice decoded = decode("F0 43 76 1 2 3 4 5 6 7");
    const std::vector<int> second{0xF0, 0x43, 0x76, 1, 2, 3, 4, 5, 6, 7};
    for (int slot = 1; slot <= kDumpLength; ++slot) {
        SCOPED_TRACE(testing::Message() << "slot " << slot);
        EXPECT_EQ(voice[slot], slot <= 10 ? second[slot - 1] : slot % 16);
    }
    // Tokens are the numbers with "&H" in front, numbered from 1 like the slots: tokens[10] holds
    // the new 7, tokens[11] the old B.
    EXPECT_EQ(tokens[10], "&H7");
    EXPECT_EQ(tokens[11], "&HB");
    EXPECT_EQ(valueOf(decoded.panel, "HScroll3"), 5);   // slot 8, new text
    EXPECT_EQ(valueOf(decoded.panel, "HScroll5"), 15);  // slot 15, first text
}

TEST_F(DecodeLibraryText, EmptyTextReplacesOnlyTheFirstNumber)
{
    decode(kStartUpText);
    // libraryTextNumbers gives one empty number for empty text, so only token 1 changes, to "&H",
    // which reads as 0.
    const DecodedVoice decoded = decode("");

    EXPECT_EQ(tokens[1], "&H");
    EXPECT_EQ(tokens[2], "&H43");
    EXPECT_EQ(voice[1], 0);
    EXPECT_EQ(voice[kDumpLength], 0xF7);
    // Still 110, because slots 5 to 69 are the start-up ones.
    EXPECT_EQ(decoded.checksum, 110);
}

TEST_F(DecodeLibraryText, CarriedSlotsSurviveDecodeAndRepack)
{
    VoiceBuffer source{};
    // Values that packing does not write: slot 5 gets 64, slot 51 gets 5, and slots 54 to 70 count
    // from 1 to 17.
    source[4] = 0;
    source[5] = 64;
    source[51] = 5;
    for (int slot = 54; slot <= 70; ++slot)
        source[slot] = static_cast<std::int16_t>(slot - 53);
    packVoice(panelFrom([](const ControlSpec& c, int k) { return c.min + (3 * k) % span(c); }), source);
    const std::string text = dumpHexText(source);

    const DecodedVoice decoded = decode(text);
    packVoice(decoded.panel, voice);
    const std::string repacked = dumpHexText(voice);

    // The repacked text equals the source only because the decode wrote every number, carried
    // slots included, into the fixture's buffer, and packVoice leaves those slots alone.
    EXPECT_EQ(repacked, text);
    const std::vector<std::string> numbers = splitAtBlanks(repacked);
    // Tokens 4 and 5 are slots 4 and 5: 0, and 64 printed as 40.
    EXPECT_EQ(numbers.at(3), "0");
    EXPECT_EQ(numbers.at(4), "40");
}

TEST_F(DecodeLibraryText, TextOutsideTheWrittenFormLosesNoNumber)
{
    decode("F0  43 123 7 XY 1F ");

    // Runs of blanks and a trailing blank make no extra number. 123 is kept whole as 0x123 = 291,
    // and XY, which is not hex, reads as 0 while its token keeps the text.
    const std::vector<int> slots{0xF0, 0x43, 0x123, 7, 0, 0x1F};
    for (int slot = 1; slot <= 6; ++slot)
        EXPECT_EQ(voice[slot], slots[slot - 1]) << "slot " << slot;
    EXPECT_EQ(tokens[5], "&HXY");
    // The fixture's token buffer starts with empty entries and only six numbers were written, so
    // token 7 is still empty.
    EXPECT_EQ(tokens[7], "");
}

TEST_F(DecodeLibraryText, HugeNumbersSaturateAndAreClamped)
{
    // Hex FFFFF and 10000 exceed std::int16_t, so slots 8 and 10 hold 32767, and the multiplicator
    // sliders read from them clamp it to 15.
    const DecodedVoice decoded = decode("F0 43 76 0 0 0 0 FFFFF 0 10000");

    EXPECT_EQ(voice[8], 32767);
    EXPECT_EQ(voice[10], 32767);
    EXPECT_EQ(valueOf(decoded.panel, "HScroll3"), 15);
    EXPECT_EQ(valueOf(decoded.panel, "HScroll4"), 15);
}

TEST_F(DecodeLibraryText, NumbersBeyondTheBufferAreDropped)
{
    std::string text = "F0";
    // Number k of the text, for k from 1 to 250, is hexToken(k), meant for slot k.
    for (int k = 2; k <= 250; ++k) {
        text += ' ';
        text += hexToken(k % 256);
    }
    decode(text);

    // The last slot and the last token hold the 200th number, hex C8, so numbers 201 to 250 have
    // nowhere to go and are dropped.
    EXPECT_EQ(voice[kVoiceBufferSlots - 1], 200);
    EXPECT_EQ(tokens[kTokenBufferEntries - 1], "&HC8");
}

TEST(LibraryTextNumbers, SplitsAtBlanks)
{
    // Blanks separate numbers, and runs or leading and trailing blanks make no empty entry, except
    // that text without any number gives one empty string; non-hex text passes through unchanged.
    const std::pair<std::string_view, std::vector<std::string>> cases[] = {
        {"F0 43 76", {"F0", "43", "76"}},
        {"F0 7 10 ", {"F0", "7", "10"}},
        {"7 10", {"7", "10"}},
        {"F0  43", {"F0", "43"}},
        {" F0 43", {"F0", "43"}},
        {"F0 123 4567", {"F0", "123", "4567"}},
        {"F0 xy", {"F0", "xy"}},
        {"", {""}},
        {"   ", {""}},
    };
    for (const auto& [text, numbers] : cases)
        EXPECT_EQ(libraryTextNumbers(text), numbers) << '"' << text << '"';
}

TEST(TokenValue, ReadsHexadecimalAndSaturates)
{
    // A token is "&H" followed by hex digits in either case. Anything else, including "&H-1",
    // "&H1G" and a bare "&H", reads as 0. Values above 0x7FFF saturate at 32767 instead of
    // wrapping.
    const std::pair<std::string_view, int> cases[] = {
        {"&HF0", 240},   {"&Hf0", 240},     {"&H0", 0},         {"&H7", 7},       {"&H", 0},
        {"", 0},         {"&HXY", 0},       {"&H1G", 0},        {"&H-1", 0},      {"&H7FFF", 32767},
        {"&H8000", 32767}, {"&HFFFF", 32767}, {"&HFFFFF", 32767}, {"&H10000", 32767},
    };
    for (const auto& [token, value] : cases)
        EXPECT_EQ(tokenValue(token), value) << '"' << token << '"';
}

}  // namespace
}  // namespace velmora

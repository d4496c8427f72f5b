/*
 * Checks how a library entry's hex text and bank slot become what is sent: the bytes parsed from
 * the text, followed by a program change when the bank has one, plus a note for the status line
 * when it has none.
 */
#include "library/entry_send.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The second byte is 0x64 plus the bank, so bank 0 gives 0x64 = 100 and bank 27 gives 0x7F = 127.
// Banks from 28 up and all negative banks give no program change.
TEST(BankProgramChange, FollowsBanksZeroToTwentySeven)
{
    struct Case {
        int bank;
        Bytes programChange;  // empty: none
    };
    const Case cases[] = {
        {0, {0xC0, 0x64}},  {2, {0xC0, 0x66}}, {4, {0xC0, 0x68}}, {5, {0xC0, 0x69}},
        {27, {0xC0, 0x7F}}, {28, {}},          {255, {}},         {32767, {}},
        {-1, {}},           {-100, {}},        {-32768, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bank slot " << c.bank);
        const auto programChange = bankProgramChange(c.bank);
        EXPECT_EQ(programChange ? Bytes(programChange->begin(), programChange->end()) : Bytes{}, c.programChange);
    }
}

TEST(EntrySend, SendsTheEntryThenItsBanksProgramChange)
{
    struct Case {
        std::string_view what;
        std::string_view text;
        int bank;
        Bytes bytes;
        std::string_view note;
    };
    const Case cases[] = {
        {"one trailing blank", "F0 7 10 F7 ", 0, {0xF0, 0x07, 0x10, 0xF7, 0xC0, 0x64}, ""},
        {"bank 3", "F0 43 76 F7", 2, {0xF0, 0x43, 0x76, 0xF7, 0xC0, 0x66}, ""},
        {"last bank with a program", "F0 F7", 27, {0xF0, 0xF7, 0xC0, 0x7F}, ""},
        {"bank 29 has none", "F0 7 10 F7", 28, {0xF0, 0x07, 0x10, 0xF7}, " (no program)"},
        {"a negative bank has none", "F0 F7", -1, {0xF0, 0xF7}, " (no program)"},
        {"words that are no bytes are skipped", "F0 XY 123 F7", 1, {0xF0, 0xF7, 0xC0, 0x65}, ""},
        {"one-digit first number", "7 10", 0, {0x07, 0x10, 0xC0, 0x64}, ""},
        {"empty text sends nothing", "", 0, {}, ""},
        {"blanks send nothing", "   ", 2, {}, ""},
        {"no byte sends nothing, and no note", "XY 123", 28, {}, ""},
    };
    // The " (no program)" note appears only when some bytes were parsed and the bank has no
    // program change; text with no byte sends nothing and leaves the note empty even for bank 28.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EntrySend send = entrySend(c.text, c.bank);
        EXPECT_EQ(send.bytes, c.bytes);
        EXPECT_EQ(send.note, c.note);
    }
}

// The status text is " Data Sent!" with the entry's note appended.
TEST(SentStatusText, IsDataSentAndTheNote)
{
    EXPECT_EQ(sentStatusText(""), " Data Sent!");
    EXPECT_EQ(sentStatusText(entrySend("F0 F7", 30).note), " Data Sent! (no program)");
}

}  // namespace
}  // namespace velmora

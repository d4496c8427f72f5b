/*
 * Tests splitMessages. Each parameterized case gives a byte string and the messages expected from
 * it. The test copies each piece that splitMessages yields into its own Bytes, then checks that
 * the pieces match the expected list. It also checks that the pieces, joined in order, give back
 * exactly the input.
 */
#include "midi/midi_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::midi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// bytes is the input and messages are the expected pieces in order; name labels each instance
// through PrintTo and the suite's name generator.
struct SplitCase {
    std::string name;
    Bytes bytes;
    std::vector<Bytes> messages;

    friend void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }
};

// A well-formed sysex of the live-send dump length: F0, 70 data bytes of 0x01, then F7.
Bytes voiceDump()
{
    Bytes dump(72, 0x01);
    dump.front() = 0xF0;
    dump.back() = 0xF7;
    return dump;
}

Bytes concat(const Bytes& a, const Bytes& b)
{
    Bytes joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

class SplitMessagesTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitMessagesTest, CutsIntoCompleteMessagesThatJoinToTheBytesGiven)
{
    const SplitCase& c = GetParam();
    std::vector<Bytes> pieces;
    Bytes joined;
    for (const auto piece : splitMessages(c.bytes)) {
        pieces.emplace_back(piece.begin(), piece.end());
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(pieces, c.messages);
    // This second check catches a byte dropped, doubled or moved, even where a case keeps stray
    // data or an unfinished sysex.
    EXPECT_EQ(joined, c.bytes);
}

// Example: {0x90, 60, 100, 62, 100} splits into {0x90, 60, 100} and the running-status pair {62,
// 100}; a sysex left open ends where the next status byte begins.
INSTANTIATE_TEST_SUITE_P(
    Messages, SplitMessagesTest,
    testing::Values(
        SplitCase{"VoiceDumpThenProgramChange", concat(voiceDump(), {0xC0, 0x66}), {voiceDump(), {0xC0, 0x66}}},
        SplitCase{"TwoSysexBackToBack", {0xF0, 1, 0xF7, 0xF0, 2, 3, 0xF7}, {{0xF0, 1, 0xF7}, {0xF0, 2, 3, 0xF7}}},
        SplitCase{"NoteOnOffAndPitchBend",
                  {0x90, 60, 100, 0x80, 60, 0, 0xE1, 0, 64},
                  {{0x90, 60, 100}, {0x80, 60, 0}, {0xE1, 0, 64}}},
        SplitCase{"RunningStatusKeepsItsDataTogether", {0x90, 60, 100, 62, 100}, {{0x90, 60, 100}, {62, 100}}},
        SplitCase{"RealTimeBytesStandAlone", {0xF8, 0xC0, 5, 0xFE}, {{0xF8}, {0xC0, 5}, {0xFE}}},
        SplitCase{"SystemCommonLengths", {0xF2, 1, 2, 0xF3, 4, 0xF6}, {{0xF2, 1, 2}, {0xF3, 4}, {0xF6}}},
        SplitCase{"UnfinishedSysexEndsAtTheNextStatus", {0xF0, 1, 2, 0xC0, 3}, {{0xF0, 1, 2}, {0xC0, 3}}},
        SplitCase{"UnfinishedSysexAtTheEnd", {0xF0, 1, 2}, {{0xF0, 1, 2}}},
        SplitCase{"StrayDataBytesStayAsTheyAre", {1, 2, 3, 0xC0, 4}, {{1, 2, 3}, {0xC0, 4}}},
        SplitCase{"ShortChannelMessageAtTheEnd", {0x90, 60}, {{0x90, 60}}},
        SplitCase{"Nothing", {}, {}}),
    [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace velmora::midi

/*
 * Tests ReceiveSplitter, which turns chunks of received bytes into whole MIDI messages and reports
 * the length of each sysex it abandons. Each parameterized case lists steps at given milliseconds:
 * a step either feeds bytes or, without bytes, only calls expire with the time. The results of all
 * steps are joined and compared at the end. The splitter keeps state between calls: the running
 * status, the message under way, and the deadline of an open sysex. reset clears that state, and
 * the last two tests check it directly.
 */
#include "midi/receive_splitter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora::midi {
namespace {

using namespace std::chrono_literals;
using Clock = ReceiveSplitter::Clock;

// A PSS x80 voice dump as the keyboard sends it: F0 43 76 00, 67 bytes, F7.
Bytes voiceDump()
{
    Bytes dump{0xF0, 0x43, 0x76, 0x00};
    // Fills 67 bytes after the 4-byte header, so with the F7 the dump is 72 bytes long.
    dump.resize(71, 0x25);
    dump.push_back(0xF7);
    return dump;
}

// Bytes `from` up to `to` of the voice dump.
Bytes dumpBytes(std::size_t from, std::size_t to)
{
    const Bytes dump = voiceDump();
    // The range is half-open, so dumpBytes(0, 10), dumpBytes(10, 71) and a final F7 rebuild the
    // whole dump.
    return {dump.begin() + static_cast<std::ptrdiff_t>(from), dump.begin() + static_cast<std::ptrdiff_t>(to)};
}

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One delivery at `ms` milliseconds; without bytes, only the clock moves on.
struct Step {
    int ms;
    // Without bytes the step is passed to expire, so only time moves on.
    std::optional<Bytes> bytes;
};

struct SplitterCase {
    std::string name;
    std::vector<Step> steps;
    std::vector<Bytes> messages;
    // The lengths of the abandoned sysex messages, in the order they were abandoned.
    std::vector<std::size_t> cutShort;

    friend void PrintTo(const SplitterCase& c, std::ostream* out) { *out << c.name; }
};

class ReceiveSplitterTest : public testing::TestWithParam<SplitterCase> {};

TEST_P(ReceiveSplitterTest, TurnsDeliveriesIntoWholeMessagesAndCountsTheCutShort)
{
    const SplitterCase& c = GetParam();
    ReceiveSplitter splitter;  // three seconds of patience
    // A default time point serves as zero; only the offsets from it matter.
    const Clock::time_point start{};
    std::vector<Bytes> messages;
    std::vector<std::size_t> cutShort;
    for (const Step& step : c.steps) {
        const Clock::time_point at = start + std::chrono::milliseconds(step.ms);
        const ReceiveSplitter::Split split = step.bytes ? splitter.feed(*step.bytes, at) : splitter.expire(at);
        messages.insert(messages.end(), split.messages.begin(), split.messages.end());
        cutShort.insert(cutShort.end(), split.cutShort.begin(), split.cutShort.end());
    }
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(cutShort, c.cutShort);
}

// The timing cases show that the deadline counts from the latest byte and is inclusive. expire at
// exactly 3000 ms keeps a sysex open, while 3001 ms cuts it with its 3 bytes. Bytes coming 2500 ms
// apart keep a sysex alive across 5000 ms. After 3500 ms of silence, feed first cuts the sysex, so
// 02 F7 lose their status and are dropped.
INSTANTIATE_TEST_SUITE_P(
    Receive, ReceiveSplitterTest,
    testing::Values(
        SplitterCase{"CutShortSysexThenAGoodDumpInOneChunk",
                     {{0, concat({0xF0, 0x01, 0x02}, voiceDump())}},
                     {voiceDump()},
                     {3}},
        SplitterCase{"SysexAcrossTwoChunks",
                     {{0, Bytes{0xF0, 0x01}}, {5, Bytes{0x02, 0xF7}}},
                     {{0xF0, 1, 2, 0xF7}},
                     {}},
        SplitterCase{"DumpInThreeChunks",
                     {{0, dumpBytes(0, 10)}, {1, dumpBytes(10, 71)}, {2, Bytes{0xF7}}},
                     {voiceDump()},
                     {}},
        SplitterCase{"RunningStatusGivesEachNoteItsStatus",
                     {{0, Bytes{0x90, 0x3C, 0x40, 0x3E, 0x40}}},
                     {{0x90, 0x3C, 0x40}, {0x90, 0x3E, 0x40}},
                     {}},
        SplitterCase{"RunningStatusAcrossChunks",
                     {{0, Bytes{0x90, 0x3C}}, {1, Bytes{0x40, 0x3E}}, {2, Bytes{0x40}}},
                     {{0x90, 0x3C, 0x40}, {0x90, 0x3E, 0x40}},
                     {}},
        SplitterCase{"RunningStatusOfAOneByteMessage", {{0, Bytes{0xC0, 5, 6}}}, {{0xC0, 5}, {0xC0, 6}}, {}},
        SplitterCase{"ClockInsideASysexStandsAlone",
                     {{0, Bytes{0xF0, 0x01, 0xF8, 0x02, 0xF7}}},
                     {{0xF8}, {0xF0, 0x01, 0x02, 0xF7}},
                     {}},
        SplitterCase{"ClockInsideANoteKeepsTheNoteWhole",
                     {{0, Bytes{0x90, 0x3C, 0xFE, 0x40, 0x3E, 0x40}}},
                     {{0xFE}, {0x90, 0x3C, 0x40}, {0x90, 0x3E, 0x40}},
                     {}},
        SplitterCase{"ANoteCutsASysexShort", {{0, Bytes{0xF0, 0x01, 0x90, 0x3C, 0x40}}}, {{0x90, 0x3C, 0x40}}, {2}},
        SplitterCase{"ASysexCutsASysexShort",
                     {{0, Bytes{0xF0, 1, 2, 3}}, {1, Bytes{0xF0, 9, 0xF7}}},
                     {{0xF0, 9, 0xF7}},
                     {4}},
        SplitterCase{"OpenSysexThenTimePasses", {{0, Bytes{0xF0, 0x01, 0x02}}, {3001, std::nullopt}}, {}, {3}},
        SplitterCase{"OpenSysexWithinItsPatienceStaysOpen",
                     {{0, Bytes{0xF0, 0x01}}, {3000, std::nullopt}, {3000, Bytes{0x02, 0xF7}}},
                     {{0xF0, 1, 2, 0xF7}},
                     {}},
        SplitterCase{"ASysexStillArrivingIsNoLongerThanItsSilence",
                     {{0, Bytes{0xF0, 0x01}}, {2500, Bytes{0x02}}, {5000, Bytes{0x03, 0xF7}}},
                     {{0xF0, 1, 2, 3, 0xF7}},
                     {}},
        SplitterCase{"BytesAfterALongSilenceFindTheSysexEnded",
                     {{0, Bytes{0xF0, 0x01}}, {3500, Bytes{0x02, 0xF7, 0xC0, 0x05}}},
                     {{0xC0, 0x05}},
                     {2}},
        SplitterCase{"DataWithNoStatusAtTheStartIsDropped",
                     {{0, Bytes{1, 2, 0x90, 0x3C, 0x40}}},
                     {{0x90, 0x3C, 0x40}},
                     {}},
        SplitterCase{"AnF7WithNoSysexIsDropped", {{0, Bytes{0xF7, 0xC0, 0x05}}}, {{0xC0, 0x05}}, {}},
        SplitterCase{"AnUnfinishedNoteIsDroppedAtTheNextStatus",
                     {{0, Bytes{0x90, 0x3C, 0xC0, 0x05}}},
                     {{0xC0, 0x05}},
                     {}},
        SplitterCase{"SystemCommonEndsRunningStatus",
                     {{0, Bytes{0x90, 0x3C, 0x40, 0xF6, 0x3E, 0x40}}},
                     {{0x90, 0x3C, 0x40}, {0xF6}},
                     {}},
        SplitterCase{"SystemCommonLengths",
                     {{0, Bytes{0xF1, 0x05, 0xF2, 0x01, 0x02, 0xF3, 0x04}}},
                     {{0xF1, 0x05}, {0xF2, 0x01, 0x02}, {0xF3, 0x04}},
                     {}},
        SplitterCase{"NothingAtAll", {{0, Bytes{}}, {9000, std::nullopt}}, {}, {}}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(ReceiveSplitterStateTest, AnOpenSysexHasADeadlineItsPatienceAfterItsLastByte)
{
    // Patience of 100 ms instead of the default.
    ReceiveSplitter splitter(100ms);
    const Clock::time_point start{};
    EXPECT_EQ(splitter.deadline(), std::nullopt);
    (void)splitter.feed(Bytes{0xF0, 0x01}, start);
    (void)splitter.feed(Bytes{0x02}, start + 40ms);
    // The last byte came at 40 ms, so the deadline is 40 + 100 = 140 ms.
    EXPECT_EQ(splitter.deadline(), start + 140ms);
    EXPECT_TRUE(splitter.expire(start + 140ms).cutShort.empty());
    // One millisecond past the deadline the open F0 01 02 is cut short as 3 bytes, and the
    // deadline is cleared.
    EXPECT_EQ(splitter.expire(start + 141ms).cutShort, std::vector<std::size_t>{3});
    EXPECT_EQ(splitter.deadline(), std::nullopt);
}

TEST(ReceiveSplitterStateTest, ResetForgetsTheMessageUnderWayAndTheRunningStatus)
{
    ReceiveSplitter splitter;
    const Clock::time_point start{};
    (void)splitter.feed(Bytes{0x90, 0x3C, 0x40, 0xF0, 0x01}, start);
    // Forgets both the note's running status and the open sysex, without reporting that sysex as
    // cut short.
    splitter.reset();
    EXPECT_EQ(splitter.deadline(), std::nullopt);
    // After the reset, 02 F7 have no sysex to end and 3E 40 have no status to reuse, so nothing
    // comes out.
    const ReceiveSplitter::Split split = splitter.feed(Bytes{0x02, 0xF7, 0x3E, 0x40}, start);
    EXPECT_TRUE(split.messages.empty());
    EXPECT_TRUE(split.cutShort.empty());
}

}  // namespace
}  // namespace velmora::midi

/*
 * Runs the decode command on golden messages and on texts built from the start-up message by
 * swapping single words, then checks the JSON, the status and standard error. A valid dump must
 * decode the same whether it comes raw or as hex text, from a file or from standard input. A
 * message that is no voice dump is decoded with a one-line warning, or refused under --strict. Any
 * input too long to decode is refused whatever the options.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/voice_buffer.h"
#include "tool_run.h"

namespace velmora {
namespace {

using nlohmann::json;

// Each name has a golden .hex file and a golden .json file; decoding the first must give the
// second.
constexpr std::string_view kWorkedMessages[] = {"start_up", "worked_example"};

std::string hexLine(std::string_view golden)
{
    // pop_back drops exactly one character, so the golden file must end with a single "\n".
    std::string text = goldenFile(std::string(golden) + ".hex");
    text.pop_back();  // the line break
    return text;
}

std::string joined(const std::vector<std::string>& words)
{
    // Words are joined by single blanks with none before the first, so {"F0", "43"} gives "F0 43".
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// The start-up message with word `index` (from 0) replaced.
std::string startUpWith(std::size_t index, const std::string& word)
{
    // at throws for an index past the message's words, so a wrong index fails the test rather than
    // writing out of range.
    std::vector<std::string> words = splitAtBlanks(hexLine("start_up"));
    words.at(index) = word;
    return joined(words);
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(VoiceDecode, WorkedMessagesGiveTheirGoldenJson)
{
    // The raw bytes are also written to a file so that --strict with a file name gets tried. The
    // file is removed once both messages are done.
    const std::string syx = temporaryPath("decode.syx");
    for (const std::string_view name : kWorkedMessages) {
        const std::string hex = goldenFile(std::string(name) + ".hex");
        const std::string raw = bytesOfHexText(hex);
        writeFile(syx, raw);
        const struct {
            std::vector<std::string> args;
            std::string in;
        } runs[] = {
            {{"decode"}, raw},
            {{"decode", "-"}, raw},
            {{"decode", "--strict", syx}, ""},
            {{"decode", "--hex"}, hex},
            {{"decode", "--hex", "--strict", "-"}, hexLine(name)},  // no line break at the end
        };
        for (const auto& [args, in] : runs) {
            SCOPED_TRACE(testing::Message() << name << ": " << testing::PrintToString(args));
            const ToolRun run = runTool(args, in);
            // Status 0 with an empty standard error means the golden dumps raise no warning. The
            // five ways of giving a message must all produce the same golden JSON.
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, goldenFile(std::string(name) + ".json"));
            EXPECT_EQ(run.err, "");
        }
    }
    std::remove(syx.c_str());
}

TEST(VoiceDecode, MessageThatIsNoVoiceDumpIsDecodedWithAWarningOrRefusedWhenStrict)
{
    const std::string startUp = hexLine("start_up");
    struct Case {
        std::string_view what;
        std::string text;
        std::string_view problem;
    };
    // Each problem is made by hand. Dropping the last 8 characters and adding back " 6E F7" leaves
    // one word fewer, 71. Dropping 6 characters and adding " 0 6E F7" makes 73. Word 70 is slot
    // 71, where 6F (111) replaces the 110 the slots call for.
    const Case cases[] = {
        {"one zero fewer", startUp.substr(0, startUp.size() - 8) + " 6E F7", "71 bytes where a voice dump has 72"},
        {"one zero more", startUp.substr(0, startUp.size() - 6) + " 0 6E F7", "73 bytes where a voice dump has 72"},
        {"nothing at all", "", "0 bytes where a voice dump has 72"},
        {"another maker's message", startUpWith(1, "41"), "does not start with F0 43 76"},
        {"another kind of dump", startUpWith(2, "75"), "does not start with F0 43 76"},
        {"no closing F7", startUpWith(71, "F0"), "ends with F0, not F7"},
        {"wrong checksum", startUpWith(70, "6F"), "its checksum is 111 where its slots call for 110"},
        {"a word that is no byte", startUpWith(3, "XY"), "words that are no bytes"},
        {"a number of three digits", startUpWith(3, "100"), "words that are no bytes"},
    };
    for (const Case& c : cases) {
        // A text made from bytes also goes in raw, as a .syx file would.
        std::vector<std::pair<std::vector<std::string>, std::string>> inputs{{{"decode", "--hex"}, c.text}};
        // The raw form is tried only when the text converts to one byte per word. "XY" and "100"
        // are no bytes, so those two cases go in as hex text only.
        if (bytesOfHexText(c.text).size() == splitAtBlanks(c.text).size())
            inputs.push_back({{"decode"}, bytesOfHexText(c.text)});
        for (const auto& [args, in] : inputs) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << testing::PrintToString(args));
            const ToolRun lenient = runTool(args, in);
            EXPECT_EQ(lenient.status, 0);
            // Even a lenient run must print a whole JSON voice. Its warning names the problem on
            // one line.
            EXPECT_TRUE(json::parse(lenient.out).contains("controls"));
            EXPECT_TRUE(lenient.err.starts_with("velmora-voice: warning: not a voice dump")) << lenient.err;
            EXPECT_NE(lenient.err.find(c.problem), std::string::npos) << lenient.err;
            EXPECT_EQ(lineCount(lenient.err), 1);

            std::vector<std::string> strictArgs = args;
            // --strict is appended after the input, so its place among the arguments is free.
            strictArgs.emplace_back("--strict");
            // The same input under --strict must give status 1 and print no JSON.
            const ToolRun strict = runTool(strictArgs, in);
            EXPECT_EQ(strict.status, 1);
            EXPECT_EQ(strict.out, "");
            EXPECT_NE(strict.err.find(c.problem), std::string::npos) << strict.err;
            EXPECT_EQ(lineCount(strict.err), 1);
        }
    }
}

TEST(VoiceDecode, DecodesWhatIsNoVoiceDumpAsAFreshEditorWould)
{
    struct Case {
        std::string_view what;
        std::string text;
        std::string_view pointer;
        json value;
    };
    // The short message fills slots 1 to 6 and leaves the rest at 0, as in an editor just started.
    // Its slot 6 holds 2, which the bank box shows as "BANK 3". JSON pointers count from 0, so
    // "/slots/70" is slot 71. "FFFFF" in word 7 (slot 8) saturates at 32767, while HScroll3's
    // slider clamps it to its top, 15.
    const Case cases[] = {
        {"short message: bank from slot 6", "F0 43 76 0 0 2", "/controls/combobank", "BANK 3"},
        {"short message: nothing carried from before", "F0 43 76 0 0 2", "/slots/71", 0},
        {"short message: checksum of what is there", "F0 43 76 0 0 2", "/checksum", 126},
        {"wrong checksum: the slots' own is shown", startUpWith(70, "6F"), "/checksum", 110},
        {"wrong checksum: kept in slot 71", startUpWith(70, "6F"), "/slots/70", 0x6F},
        {"bank number without an item", startUpWith(5, "5"), "/controls/combobank", ""},
        {"huge number saturates in its slot", startUpWith(7, "FFFFF"), "/slots/7", 32767},
        {"huge number is clamped on its slider", startUpWith(7, "FFFFF"), "/controls/HScroll3", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = runTool({"decode", "--hex"}, c.text);
        // ASSERT ends the case at a failed run, before the output is parsed as JSON.
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(json::parse(run.out).at(json::json_pointer(std::string(c.pointer))), c.value);
    }
}

TEST(VoiceDecode, RefusesTextsOfTwoHundredCharactersOrMoreEvenWithoutStrict)
{
    const std::string startUp = hexLine("start_up");
    // Each added " 0" is 2 characters. The extra " 1F" (3 characters) shifts the parity, so
    // longest lands on exactly 199 characters, the longest text decoded, and tooLong lands on 200.
    // The asserts check both.
    std::string longest = startUp + " 1F";
    std::string tooLong = startUp;
    while (longest.size() < 199)
        longest += " 0";
    while (tooLong.size() < 200)
        tooLong += " 0";
    ASSERT_EQ(longest.size(), 199U);
    ASSERT_EQ(tooLong.size(), 200U);

    const ToolRun decoded = runTool({"decode", "--hex"}, longest);
    EXPECT_EQ(decoded.status, 0);
    // Slot 72 is still the start-up's closing F7, 247; the words after it do not shift the slots
    // shown.
    EXPECT_EQ(json::parse(decoded.out).at("slots").at(71), 247);

    // Two 72-byte dumps make 144 raw bytes, beyond the 100 that reading allows before any hex text
    // is made.
    const std::string twoDumps = bytesOfHexText(startUp) + bytesOfHexText(startUp);
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"decode", "--hex"}, tooLong},
        {{"decode", "--hex", "--strict"}, tooLong},
        {{"decode"}, twoDumps},
    };
    for (const auto& [args, in] : refused) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ToolRun run = runTool(args, in);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("too long to be a voice"), std::string::npos) << run.err;
        EXPECT_EQ(lineCount(run.err), 1);
    }
}

TEST(VoiceDecode, ReadsEveryInputShortEnoughToDecodeAndRefusesLongerOnes)
{
    // A hundred zeros are the longest raw message: their hex text is 100 digits and 99 blanks.
    const std::string hundredZeros(100, '\0');
    std::string hundredZerosAsText = "0";
    for (int i = 1; i < 100; ++i)
        hundredZerosAsText += " 0";
    ASSERT_EQ(hundredZerosAsText.size(), 199U);

    struct Case {
        std::string_view what;
        std::vector<std::string> args;
        std::string in;
        int status;
    };
    // Raw input may be 100 bytes; a 101st is refused while reading. With --hex the limit is 199
    // characters plus up to two for the line break, so "\n" and "\r\n" both pass. A trailing blank
    // is no line break, though, so that text stays at 200 characters and is refused.
    const Case cases[] = {
        {"100 raw bytes", {"decode"}, hundredZeros, 0},
        {"101 raw bytes", {"decode"}, hundredZeros + '\0', 1},
        {"199 characters and a line break", {"decode", "--hex"}, hundredZerosAsText + "\n", 0},
        {"199 characters and a DOS line break", {"decode", "--hex"}, hundredZerosAsText + "\r\n", 0},
        {"200 characters", {"decode", "--hex"}, hundredZerosAsText + " ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = runTool(c.args, c.in);
        EXPECT_EQ(run.status, c.status) << run.err;
        // A hundred zeros are no voice dump, so these runs decode with a warning, which status 0
        // still allows.
        if (c.status == 0)
            EXPECT_EQ(json::parse(run.out).at("slots").at(71), 0);  // slot 72 of the hundred zeros
        else
            EXPECT_NE(run.err.find("too long to be a voice"), std::string::npos) << run.err;
    }
}

TEST(VoiceDecode, RefusesInputItCannotRead)
{
    // The first input has a line break inside its text, which --hex refuses even though the final
    // one is stripped. The second names no file, and the third a folder, which cannot be read as
    // one.
    const std::pair<std::vector<std::string>, std::string_view> cases[] = {
        {{"decode", "--hex"}, "F0 43 76\n0 0 0\n"},
        {{"decode", temporaryPath("no-such-file.syx")}, ""},
        {{"decode", std::filesystem::temp_directory_path().string()}, ""},  // a folder
    };
    for (const auto& [args, in] : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ToolRun run = runTool(args, in);
        // Each failure to read must give status 1, no output and a single line of error.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(lineCount(run.err), 1);
    }
}

}  // namespace
}  // namespace velmora

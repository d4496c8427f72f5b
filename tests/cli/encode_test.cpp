/*
 * Runs the encode command on JSON voice texts and checks the bytes it writes, its refusals and
 * what it leaves on disk. Golden texts must give back their golden bytes, both raw and as hex
 * text. A text that leaves things out must give what packVoice makes of the start-up panel, with
 * only the carried slots taken from the text. A text that cannot be packed is refused with one
 * short line naming the key or the place, and -o must never leave a partial file or anything
 * beside the file it replaces.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/pack.h"
#include "core/panel.h"
#include "core/voice_buffer.h"
#include "tool_run.h"

namespace velmora {
namespace {

using nlohmann::json;

std::string fileContents(const std::string& path)
{
    // The file is read in binary so its bytes come back exactly as written, with no line endings
    // translated.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A voice text whose "slots" hold `carried` in the carried slots and `other` everywhere else.
json slotsJson(const json& carried, const json& other)
{
    // Slots run from 1 to kDumpLength, so index slot - 1 holds the value of that slot, as the JSON
    // array counts from 0.
    json slots = json::array();
    for (int slot = 1; slot <= kDumpLength; ++slot)
        slots.push_back(isCarried(slot) ? carried : other);
    return slots;
}

// A voice text whose "slots" are all 0 but slot `slot`, which holds `value`.
std::string withSlot(int slot, const json& value)
{
    json slots = slotsJson(0, 0);
    // at throws for a slot outside 1 to kDumpLength, so a wrong slot number fails the test at
    // once.
    slots.at(slot - 1) = value;
    return json{{"slots", slots}}.dump();
}

// A value inside `depth` arrays, written out by hand: the JSON library's own writer recurses.
std::string nestedInArrays(std::size_t depth)
{
    // For example, depth 3 gives "[[[0]]]".
    return std::string(depth, '[') + "0" + std::string(depth, ']');
}

std::string nestedInObjects(std::size_t depth)
{
    // For example, depth 2 gives {"a": {"a": 0}}.
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += R"({"a": )";
    return text + "0" + std::string(depth, '}');
}

TEST(VoiceEncode, WorkedMessagesGiveBackTheirGoldenBytes)
{
    const std::string syx = temporaryPath("encode.syx");
    const std::string jsonFile = temporaryPath("encode.json");
    for (const std::string_view name : {"start_up", "worked_example"}) {
        SCOPED_TRACE(name);
        const std::string voice = goldenFile(std::string(name) + ".json");
        const std::string hex = goldenFile(std::string(name) + ".hex");
        const std::string raw = bytesOfHexText(hex);

        // The hex output must equal the golden file itself, final line break included. Encode ends
        // its hex text with "\n".
        EXPECT_EQ(runTool({"encode", "--hex"}, voice).out, hex);
        EXPECT_EQ(runTool({"encode", "-"}, voice).out, raw);

        // The same text is also encoded from a file into a file with -o, which must print nothing.
        std::ofstream(jsonFile) << voice;
        const ToolRun toFile = runTool({"encode", "-o", syx, jsonFile});
        EXPECT_EQ(toFile.status, 0);
        EXPECT_EQ(toFile.out, "");
        EXPECT_EQ(toFile.err, "");
        EXPECT_EQ(fileContents(syx), raw);
    }
    std::remove(syx.c_str());
    std::remove(jsonFile.c_str());
}

TEST(VoiceEncode, TakesStartUpValuesForWhatIsLeftOutAndOnlyCarriedSlots)
{
    // This is the panel the third case should give. "sine-HALF" must match "Sine-half", as a list
    // text may be in any case. HScroll1 and Check8 go to sliders[1] and checks[8].
    PanelSnapshot someControls;
    someControls.combos[kBankCombo] = "BANK 2";
    someControls.combos[kModulatorWaveCombo] = "Sine-half";
    someControls.sliders[1] = -7;
    someControls.checks[8] = 1;

    struct Case {
        std::string_view what;
        json voice;
        PanelSnapshot panel;
        int carried;  // the value of every carried slot
    };
    // Non-carried slots given as 200 or null are rebuilt by packing, so they must not matter. A
    // given checksum of 5 must not matter either.
    const Case cases[] = {
        {"nothing given", json::object(), PanelSnapshot{}, 0},
        {"no controls given", {{"controls", json::object()}}, PanelSnapshot{}, 0},
        {"some controls given",
         {{"controls", {{"combobank", "BANK 2"}, {"Combo2", "sine-HALF"}, {"HScroll1", -7}, {"Check8", 1}}}},
         someControls,
         0},
        {"slots other than the carried ones are rebuilt", {{"slots", slotsJson(9, 200)}}, PanelSnapshot{}, 9},
        {"slots other than the carried ones may be null", {{"slots", slotsJson(255, nullptr)}}, PanelSnapshot{}, 255},
        {"the checksum given is ignored", {{"checksum", 5}, {"slots", slotsJson(1, 1)}}, PanelSnapshot{}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VoiceBuffer expected{};
        // The expected dump is built the way encode must build it: carried slots set first, then
        // packVoice fills the rest from the panel.
        for (int slot = 1; slot <= kDumpLength; ++slot) {
            if (isCarried(slot))
                expected[slot] = static_cast<std::int16_t>(c.carried);
        }
        packVoice(c.panel, expected);

        const ToolRun run = runTool({"encode", "--hex"}, c.voice.dump());
        EXPECT_EQ(run.status, 0);
        // Comparing the whole hex text catches any slot that differs, carried or rebuilt.
        EXPECT_EQ(run.out, dumpHexText(expected) + "\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST(VoiceEncode, RefusesWhatItCannotPackNamingTheKeyAndWritesNothing)
{
    struct Case {
        std::string_view what;
        std::string voice;
        std::string_view named;
    };
    // Columns count from 1, and an error at the end of input is one past the last character. The
    // first text is 27 characters long, so its error is at column 28. The last text's prefix is 25
    // characters, so 100,000 x's put its error at column 100,026. A number too big for a double is
    // placed where it ends: 1e400 fills columns 27 to 31, and the 401-digit number ends at column
    // 12 + 400 = 412.
    const Case cases[] = {
        {"JSON cut short", R"({"controls": {"HScroll3": 1)", "line 1, column 28"},
        {"JSON with an error on line 2", "{\n  \"controls\" = 1}", "line 2, column 14"},
        {"empty input", "", "the input is no JSON"},
        {"an array, not an object", "[1, 2]", "the input is no JSON object"},
        {"unknown key", R"({"colour": 1})", "\"colour\": unknown key"},
        {"unknown control", R"({"controls": {"HScroll99": 1}})", "controls.HScroll99: the panel has no control"},
        {"control names are case-sensitive", R"({"controls": {"hscroll3": 1}})", "controls.hscroll3"},
        {"controls not an object", R"({"controls": [1]})", "\"controls\" must be a JSON object"},
        {"slider above its range", R"({"controls": {"HScroll3": 16}})", "controls.HScroll3: 16 is outside 0 to 15"},
        {"slider below its range", R"({"controls": {"HScroll1": -8}})", "controls.HScroll1: -8 is outside -7 to 7"},
        {"vibrato delay above its range", R"({"controls": {"HScroll23": 128}})", "controls.HScroll23: 128 is outside"},
        {"check box of 2", R"({"controls": {"Check1": 2}})", "controls.Check1: 2 is outside 0 to 1"},
        {"number beyond 64 bits", R"({"controls": {"HScroll3": 18446744073709551615}})", "controls.HScroll3:"},
        {"fraction", R"({"controls": {"HScroll3": 1.5}})", "controls.HScroll3: expected a whole number from 0 to 15"},
        {"number as text", R"({"controls": {"HScroll3": "3"}})", "controls.HScroll3: expected a whole number"},
        {"check box as true", R"({"controls": {"Check5": true}})", "controls.Check5: expected a whole number"},
        {"combo box as a number", R"({"controls": {"combobank": 1}})", "controls.combobank: expected a text"},
        {"71 slots", json{{"slots", json::array()}}.dump(), "\"slots\" must be an array of the 72 slot values"},
        {"slots as an object", R"({"slots": {"4": 1}})", "\"slots\" must be an array"},
        {"carried slot above a byte", withSlot(4, 256), "slots[4]: 256 is outside 0 to 255"},
        {"carried slot below 0", withSlot(70, -1), "slots[70]: -1 is outside 0 to 255"},
        {"carried slot left null", withSlot(51, nullptr), "slots[51]: expected a whole number"},
        // Numbers no double can hold, anywhere: the place is where the number ends.
        {"number beyond a double", R"({"controls": {"HScroll3": 1e400}})", "'1e400' at line 1, column 31"},
        {"negative number beyond a double, on line 2", "{\"checksum\":\n -1e400}", "'-1e400' at line 2, column 7"},
        {"whole number of 401 digits", R"({"colour": 1)" + std::string(400, '0') + "}", "at line 1, column 412"},
        // Values and names too big to show: named by their type, or cut short.
        {"slider value nested 60,000 arrays deep", R"({"controls": {"HScroll3": )" + nestedInArrays(60'000) + "}}",
         "controls.HScroll3: expected a whole number from 0 to 15, not an array"},
        {"combo box value nested 60,000 objects deep", R"({"controls": {"Combo2": )" + nestedInObjects(60'000) + "}}",
         "controls.Combo2: expected a text, not an object"},
        {"unknown key holding a value nested 60,000 deep", R"({"colour": )" + nestedInArrays(60'000) + "}",
         "\"colour\": unknown key"},
        {"slider value as a long text", R"({"controls": {"HScroll3": ")" + std::string(1000, 'x') + "\"}}",
         "controls.HScroll3: expected a whole number from 0 to 15, not a string"},
        {"control name of 100,000 characters", R"({"controls": {")" + std::string(100'000, 'x') + "\": 1}}",
         "controls.xxxxxxxxxx"},
        {"key holding a line break", R"({"a\nb": 1})", R"("a\nb": unknown key)"},
        {"text left open to the end of a long input", R"({"controls": {"Combo2": ")" + std::string(100'000, 'x'),
         "line 1, column 100026"},
    };
    const std::string output = temporaryPath("refused.syx");
    for (const Case& c : cases) {
        // Each case runs once to standard output and once with -o. Encoding fails before anything
        // is written, so the output file must never appear.
        for (const std::vector<std::string>& args : {std::vector<std::string>{"encode"}, {"encode", "-o", output}}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << testing::PrintToString(args));
            const ToolRun run = runTool(args, c.voice);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
            EXPECT_EQ(lineCount(run.err), 1) << run.err;
            // Nested values are named by their type, the 100,000-character name is cut short, and
            // a line break inside a key is shown escaped. This keeps each refusal under this
            // length and on one line.
            EXPECT_LT(run.err.size(), 250U) << "a refusal shows no more of the input than a line can hold";
            EXPECT_FALSE(std::filesystem::exists(output));
        }
    }
}

TEST(VoiceEncode, RefusesFilesItCannotReadOrWrite)
{
    // The path lies in a folder that does not exist, and serves both as an input file name and as
    // the folder of an output.
    const std::string missing = temporaryPath("no-such-folder");
    const std::string folder = std::filesystem::temp_directory_path().string();
    // The input "{}" packs fine, so the -o cases can fail only at writing. A folder can neither be
    // read as input nor replaced as output.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"encode", missing + ".json"}, missing},
        {{"encode", "-o", missing + "/voice.syx"}, missing},
        {{"encode", folder}, folder},
        {{"encode", "-o", folder}, folder},
    };
    for (const auto& [args, named] : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ToolRun run = runTool(args, "{}");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
    }
    // The folder given to -o must still be a folder afterwards, not replaced by a file.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(VoiceEncode, ReplacesTheOutputFileOnlyWithAWholeVoiceAndLeavesNothingBeside)
{
    const std::filesystem::path folder = temporaryPath("output-folder");
    std::filesystem::create_directory(folder);
    const std::string target = (folder / "voice.syx").string();
    // "old bytes" stand for an earlier output, which a refused run must leave untouched.
    std::ofstream(target, std::ios::binary) << "old bytes";

    // 16 is outside HScroll3's 0 to 15, so this run is refused before anything is written.
    const ToolRun refused = runTool({"encode", "-o", target}, R"({"controls": {"HScroll3": 16}})");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(fileContents(target), "old bytes");

    // A valid text must then replace the old bytes with the whole start-up dump.
    const ToolRun replaced = runTool({"encode", "-o", target}, goldenFile("start_up.json"));
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(fileContents(target), bytesOfHexText(goldenFile("start_up.hex")));

    // Only voice.syx may remain in the folder, so replacing the file must leave no other file
    // beside it.
    const auto entries = std::distance(std::filesystem::directory_iterator(folder), {});
    EXPECT_EQ(entries, 1) << "a file was left beside the output";
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace velmora

// Many voices in one run of velmora-voice: each input gives its own output,
// the same as a run of its own would, and a refused one stops no other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tool_run.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder holding .syx and .json copies of the two golden voices and an
// empty out folder, and all of it is removed afterwards.
class SeveralInputsTest : public testing::Test {
protected:
    SeveralInputsTest()
    {
        // The path is the same for every test in this process, so it is emptied first.
        fs::remove_all(folder);
        fs::create_directories(folder / "out");
        for (const char* name : {"start_up", "worked_example"}) {
            // The .syx copy holds the raw bytes made from the golden hex text.
            write(folder / (std::string(name) + ".syx"), bytesOfHexText(goldenFile(std::string(name) + ".hex")));
            write(folder / (std::string(name) + ".json"), goldenFile(std::string(name) + ".json"));
        }
    }
    ~SeveralInputsTest() override { fs::remove_all(folder); }

    static void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    static std::string read(const fs::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        // Reads the whole file; a file that cannot be opened gives an empty string.
        return {std::istreambuf_iterator<char>(file), {}};
    }
    std::string at(const char* name) const { return (folder / name).string(); }

    // A member initialiser, so it is set before the constructor body uses it.
    const fs::path folder = temporaryPath("several");
};

TEST_F(SeveralInputsTest, DecodeWritesAFileEachOrPrintsAJsonLineEach)
{
    const ToolRun toFolder =
        runTool({"decode", at("start_up.syx"), at("worked_example.syx"), "-o", (folder / "out").string()});
    ASSERT_EQ(toFolder.status, 0) << toFolder.err;
    EXPECT_EQ(toFolder.out, "");
    EXPECT_EQ(read(folder / "out" / "start_up.json"), goldenFile("start_up.json"));
    EXPECT_EQ(read(folder / "out" / "worked_example.json"), goldenFile("worked_example.json"));

    // Without -o, one JSON line is printed per voice, in the order the inputs were given.
    const ToolRun lines = runTool({"decode", at("worked_example.syx"), at("start_up.syx")});
    ASSERT_EQ(lines.status, 0) << lines.err;
    std::istringstream printed(lines.out);
    std::string first, second, more;
    std::getline(printed, first);
    std::getline(printed, second);
    EXPECT_FALSE(std::getline(printed, more)) << "a line a voice";
    EXPECT_EQ(nlohmann::json::parse(first), nlohmann::json::parse(goldenFile("worked_example.json")));
    EXPECT_EQ(nlohmann::json::parse(second), nlohmann::json::parse(goldenFile("start_up.json")));
}

TEST_F(SeveralInputsTest, EncodeWritesAFileEachAsOneRunEach)
{
    // Here -o comes before the inputs; each output takes its input's name with .hex.
    const ToolRun run = runTool({"encode", "--hex", "-o", (folder / "out").string(), at("start_up.json"),
                                 at("worked_example.json")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read(folder / "out" / "start_up.hex"), goldenFile("start_up.hex"));
    EXPECT_EQ(read(folder / "out" / "worked_example.hex"), goldenFile("worked_example.hex"));
    const ToolRun raw = runTool({"encode", at("start_up.json"), at("worked_example.json")});
    ASSERT_EQ(raw.status, 0) << raw.err;
    // Without -o and without --hex, the raw dumps follow one another in input order.
    EXPECT_EQ(raw.out, bytesOfHexText(goldenFile("start_up.hex")) + bytesOfHexText(goldenFile("worked_example.hex")));
}

// One input missing, one that is no voice: each is said with its name, the
// good one is still written, and the run ends with status 1.
TEST_F(SeveralInputsTest, ARefusedInputIsNamedAndStopsNoOther)
{
    // A five-byte file, too short to be a voice.
    write(folder / "short.syx", std::string("\xF0\x43\x76\x00\xF7", 5));
    const ToolRun run = runTool({"decode", "--strict", at("missing.syx"), at("short.syx"), at("start_up.syx"), "-o",
                                 (folder / "out").string()});
    EXPECT_EQ(run.status, 1);
    // One line per refused input, and both the missing and the short file are named.
    EXPECT_EQ(lineCount(run.err), 2) << run.err;
    EXPECT_NE(run.err.find(at("missing.syx") + ": cannot read"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(at("short.syx") + ": not a voice dump"), std::string::npos) << run.err;
    EXPECT_EQ(read(folder / "out" / "start_up.json"), goldenFile("start_up.json"));
    // A refused input leaves no file behind.
    EXPECT_FALSE(fs::exists(folder / "out" / "short.json"));

    // -o names a file here, so the run is refused even though one of the inputs is good.
    const ToolRun notAFolder = runTool({"decode", at("start_up.syx"), at("short.syx"), "-o", at("start_up.json")});
    EXPECT_EQ(notAFolder.status, 1);
    EXPECT_NE(notAFolder.err.find("is no folder"), std::string::npos) << notAFolder.err;
}

}  // namespace
}  // namespace velmora

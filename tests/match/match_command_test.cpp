/*
 * Runs the voice tool's "match" command in process, with empty input and captured output, against
 * a WAV file. The fixture renders one voice note into that file for each test and deletes it
 * afterwards. One test checks the JSON list of nearest voices and the dump written for the best
 * one. The other checks that bad command lines exit with 2 and unusable targets with 1, and that
 * both print nothing on standard output.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "match/voice_search.h"
#include "synth/test_voices.h"
#include "voice_text/voice_tool.h"

namespace velmora {
namespace {

using synth::testing::sinePanel;
using synth::testing::with;

// Exit status with everything the command wrote to each stream.
struct ToolRun {
    int status;
    std::string out, err;
};

ToolRun runTool(const std::vector<std::string>& args)
{
    // Left empty, so any read from standard input ends at once.
    std::istringstream in;
    std::ostringstream out, err;
    const int status = runVoiceTool(args, in, out, err);
    return {status, out.str(), err.str()};
}

class MatchCommand : public ::testing::Test {
protected:
    // The process id in the name keeps test processes running at once from sharing the folder;
    // `none` is a database path that is never created.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("velmora-match-" + std::to_string(::getpid()));
    std::string note = (folder / "note.wav").string();
    std::string none = (folder / "none.sqlite").string();

    void SetUp() override
    {
        std::filesystem::create_directories(folder);
        // A voice's own note, a little quiet, after a tenth of a second of silence.
        const match::MatchTarget shape{.note = 62, .holdSeconds = 0.4, .lengthSeconds = 0.7};
        // 4800 zero samples lead in, so the matcher has to find where the note starts.
        std::vector<float> samples(4800, 0.0f);
        // Scaled by 0.7, so the file's level differs from a fresh render.
        for (float s : match::renderLikeTarget(with(sinePanel(), {{"HScroll24", 60}}), shape))
            samples.push_back(0.7f * s);
        SF_INFO info{.frames = 0, .samplerate = 48000, .channels = 1, .format = SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                     .sections = 0, .seekable = 0};
        // Rendered at the matching rate and written as if at 48 kHz would change its pitch: write at that rate.
        info.samplerate = static_cast<int>(match::kMatchRate);
        // One channel, so each frame written below is one sample.
        SNDFILE* file = sf_open(note.c_str(), SFM_WRITE, &info);
        sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
        sf_close(file);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
};

TEST_F(MatchCommand, PrintsTheNearestVoicesAsJsonAndWritesTheBestAsADump)
{
    const std::string best = (folder / "best.syx").string();
    // At most three matches as JSON on standard output, plus the best written to `best` as a dump.
    const ToolRun run = runTool({"match", note, "--seconds", "0.5", "--top", "3", "--json", "--db", none, "-o", best});
    ASSERT_EQ(run.status, 0) << run.err;
    // MIDI note 62 is D4, about 293.66 Hz; only the prefix is checked, so later digits may vary.
    EXPECT_NE(run.err.find("matching note.wav (D4, 293."), std::string::npos) << run.err;
    const nlohmann::json found = nlohmann::json::parse(run.out);
    ASSERT_TRUE(found.is_array());
    ASSERT_GE(found.size(), 1u);
    ASSERT_LE(found.size(), 3u);
    // Results are named after the target file and their rank.
    EXPECT_EQ(found[0]["name"], "note.wav match 1");
    // Nearest first: distances never fall along the list.
    for (std::size_t i = 1; i < found.size(); ++i)
        EXPECT_LE(found[i - 1]["distance"].get<double>(), found[i]["distance"].get<double>());
    std::ifstream file(best, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    // A single system-exclusive message, framed by the MIDI start byte 0xF0 and end byte 0xF7.
    ASSERT_EQ(bytes.size(), 72u);
    EXPECT_EQ(static_cast<unsigned char>(bytes.front()), 0xF0);
    EXPECT_EQ(static_cast<unsigned char>(bytes.back()), 0xF7);
    // The JSON hex text writes bytes space-separated without zero padding.
    EXPECT_TRUE(found[0]["hex"].get<std::string>().starts_with("F0 43 76 0 "));
}

TEST_F(MatchCommand, RefusesWhatItCannotMatchAndWhatItDoesNotUnderstand)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // Each case names the status and a phrase its error must contain; the last starts reading past
    // the file's end.
    const std::vector<Case> cases{
        {{"match"}, 2, "match needs a target"},
        {{"match", note, "--lock", "everything"}, 2, "--lock names a group"},
        {{"match", note, "--seconds", "0"}, 2, "--seconds takes a number"},
        {{"match", note, "--note", "128"}, 2, "--note takes a number"},
        {{"match", note, note}, 2, "one target"},
        {{"match", "/dev/zero", "--db", none}, 1, "not a plain file"},
        {{"match", (folder / "absent.wav").string(), "--db", none}, 1, "cannot read"},
        {{"match", note, "--start", "5", "--db", none}, 1, "ends before"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.args);
        // The last argument labels which case failed.
        EXPECT_EQ(run.status, c.status) << c.args.back() << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
}  // namespace velmora

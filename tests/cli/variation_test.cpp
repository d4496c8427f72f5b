// velmora-voice mutate and morph: what changes, by how much, and what never does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tool_run.h"

namespace velmora {
namespace {

// A voice's controls by their readable names.
nlohmann::json controlsOf(const std::string& hex)
{
    // Decodes with --readable, so tests can name controls by column and stem.
    const ToolRun decoded = runTool({"decode", "--hex", "--readable"}, hex);
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    return nlohmann::json::parse(decoded.out)["controls"];
}

std::string mutated(std::vector<std::string> options)
{
    // mutate and --hex go before the caller's options; the input is the worked example each time.
    options.insert(options.begin(), {"mutate", "--hex"});
    const ToolRun run = runTool(options, goldenFile("worked_example.hex"));
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

// Ranges written out by hand from the panel's sliders.
struct Range {
    const char* name;
    int span;
};
// span is max minus min: fine detune runs from -7 to 7, so 14.
constexpr Range kRanges[] = {
    {"modulator.total_level", 99}, {"carrier.attack_rate", 63}, {"modulator.release_rate", 15},
    {"modulator.fine_detune", 14}, {"global.pitch_modulation_sensitivity", 7}, {"global.vibrato_delay", 127},
};

TEST(VoiceVariation, MutateMovesEachParameterAtMostItsShareOfItsRange)
{
    const nlohmann::json before = controlsOf(goldenFile("worked_example.hex"));
    // An amount of 0 must give the input back byte for byte.
    EXPECT_EQ(mutated({"--amount", "0", "--seed", "3"}), goldenFile("worked_example.hex"));
    int changed = 0;
    for (int seed = 1; seed <= 20; ++seed) {
        const nlohmann::json after = controlsOf(mutated({"--amount", "0.1", "--seed", std::to_string(seed)}));
        for (const Range& range : kRanges) {
            const int moved = std::abs(after[range.name].get<int>() - before[range.name].get<int>());
            // The allowed move is a tenth of the span, rounded half up: total level's 99 gives (99
            // + 5) / 10 = 10, and release rate's 15 gives 2.
            EXPECT_LE(moved, (range.span + 5) / 10) << range.name << " with seed " << seed;
            changed += moved > 0 ? 1 : 0;
        }
        EXPECT_EQ(after["global.bank"], before["global.bank"]) << "the bank is where a voice goes";
        EXPECT_EQ(after["unknown.d17_high"], before["unknown.d17_high"]);
    }
    // Six ranges over twenty seeds give 120 chances, and more than 20 of them must move.
    EXPECT_GT(changed, 20) << "a tenth of the range moves most parameters";
    // The same seed gives the same output; another seed gives another output.
    EXPECT_EQ(mutated({"--amount", "0.3", "--seed", "9"}), mutated({"--amount", "0.3", "--seed", "9"}));
    EXPECT_NE(mutated({"--amount", "0.3", "--seed", "9"}), mutated({"--amount", "0.3", "--seed", "10"}));
}

TEST(VoiceVariation, LockedParametersAndGroupsStayAsTheyAre)
{
    const nlohmann::json before = controlsOf(goldenFile("worked_example.hex"));
    for (int seed = 1; seed <= 5; ++seed) {
        const nlohmann::json after = controlsOf(
            mutated({"--amount", "1", "--seed", std::to_string(seed), "--lock", "modulator", "--lock", "HScroll25"}));
        for (const auto& [name, value] : before.items()) {
            if (name.starts_with("modulator.")) {
                EXPECT_EQ(after[name], value) << name;
            }
        }
        EXPECT_EQ(after["carrier.total_level"], before["carrier.total_level"]);
    }
    const ToolRun unknown = runTool({"mutate", "--hex", "--amount", "0.5", "--lock", "nothing"}, goldenFile("start_up.hex"));
    // An unknown lock name is a command-line error, status 2.
    EXPECT_EQ(unknown.status, 2);
}

// Worked out by hand from the two golden voices: the start-up voice has every
// number 0 and both waves "Sine"; the worked example's modulator total level
// is 30, its carrier AR 63 and its modulator wave "Sq-sine".
TEST(VoiceVariation, MorphGoesFromAToBNumbersInProportionListsAtTheMiddle)
{
    const std::string a = temporaryPath("morph-a.hex"), b = temporaryPath("morph-b.hex");
    // Each golden voice is written as a hex file, so that morph has two files to read.
    ASSERT_EQ(runTool({"encode", "--hex", "-o", a}, goldenFile("start_up.json")).status, 0);
    ASSERT_EQ(runTool({"encode", "--hex", "-o", b}, goldenFile("worked_example.json")).status, 0);
    const auto morph = [&](const char* at) {
        const ToolRun run = runTool({"morph", "--hex", a, b, "--at", at});
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    };
    EXPECT_EQ(morph("0"), goldenFile("start_up.hex"));
    EXPECT_EQ(morph("1"), goldenFile("worked_example.hex"));
    const nlohmann::json middle = controlsOf(morph("0.5"));
    // Halfway from 0 to 30 is 15; halfway from 0 to 63 is 31.5, written as 32, so halves round up.
    EXPECT_EQ(middle["modulator.total_level"], 15);
    EXPECT_EQ(middle["carrier.attack_rate"], 32);
    // Lists do not blend but switch at 0.5, so 0.5 already takes B's wave while 0.49 keeps A's.
    EXPECT_EQ(middle["modulator.wave"], "Sq-sine");
    EXPECT_EQ(controlsOf(morph("0.49"))["modulator.wave"], "Sine");
    // Morph needs two voices and an --at that is not out of range like 1.5; otherwise it gives
    // status 2.
    EXPECT_EQ(runTool({"morph", "--hex", a, "--at", "0.5"}).status, 2);
    EXPECT_EQ(runTool({"morph", "--hex", a, b, "--at", "1.5"}).status, 2);
    std::remove(a.c_str());
    std::remove(b.c_str());
}

}  // namespace
}  // namespace velmora

/*
 * Checks randomizeVoice, which fills a PanelSnapshot from a function giving draws in [0, 1), in
 * RandomizeMode::Plain or RandomizeMode::Optimized. Scripted draws pin down the formulas: a plain
 * slider takes floor((max - min + 1) * r + min), attack rates never stay 0, and the wave combos
 * round 4r half to even. Other tests count the draws and their order, check which controls both
 * modes leave alone, and check optimized mode's fixed rows and bounds. The rest use SeededSource
 * for wave shares and for presses that must not repeat.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "random/randomizer.h"

namespace velmora {
namespace {

// Hands out scripted draws and counts them.
class ScriptedDraws {
public:
    explicit ScriptedDraws(std::vector<double> draws) : draws_(std::move(draws)) {}
    std::function<double()> source()
    {
        // The returned function captures this, so the ScriptedDraws must outlive every call to it;
        // once the script is used up the draws start over, so a one-value script gives the same
        // draw every time.
        return [this] { return draws_.at(taken_++ % draws_.size()); };
    }
    // Counts every call, including those past the end of the script, which is how the tests see
    // how many draws a press takes.
    std::size_t taken() const { return taken_; }

private:
    std::vector<double> draws_;
    std::size_t taken_ = 0;
};

// At this r the floor formula lands on max for ranges the size of the panel's, where r = 1 would
// land one past it: 128 * 0.9999999999 is just under 128, giving 127.
constexpr double kJustBelowOne = 0.9999999999;

// Every draw is `everyDraw`, so each control lands at the same relative point of its own range;
// the panel is taken by value and returned changed.
PanelSnapshot randomized(RandomizeMode mode, double everyDraw, PanelSnapshot panel = {})
{
    ScriptedDraws draws({everyDraw});
    randomizeVoice(panel, mode, draws.source());
    return panel;
}

TEST(Randomizer, DrawOfZeroGivesTheLowEndOfEveryFormula)
{
    const PanelSnapshot plain = randomized(RandomizeMode::Plain, 0.0);
    EXPECT_EQ(plain.sliders[1], -7);   // full range: Min
    EXPECT_EQ(plain.sliders[2], -7);
    EXPECT_EQ(plain.sliders[11], 1);   // an attack rate is never 0
    EXPECT_EQ(plain.sliders[12], 1);
    EXPECT_EQ(plain.sliders[25], 90);
    EXPECT_EQ(plain.checks[1], 0);     // coin
    EXPECT_EQ(plain.combos[kModulatorWaveCombo], "Sine");

    const PanelSnapshot optimized = randomized(RandomizeMode::Optimized, 0.0);
    EXPECT_EQ(optimized.sliders[3], 0);   // halved range
    EXPECT_EQ(optimized.sliders[19], 7);  // release floor
    EXPECT_EQ(optimized.sliders[20], 7);
}

TEST(Randomizer, DrawJustBelowOneGivesTheHighEndOfEveryFormula)
{
    const PanelSnapshot plain = randomized(RandomizeMode::Plain, kJustBelowOne);
    EXPECT_EQ(plain.sliders[1], 7);
    EXPECT_EQ(plain.sliders[23], 127);
    EXPECT_EQ(plain.sliders[11], 63);
    EXPECT_EQ(plain.checks[6], 1);
    // 4r rounds to 4, past the list: the empty text becomes "Sq-sine".
    EXPECT_EQ(plain.combos[kModulatorWaveCombo], "Sq-sine");
    EXPECT_EQ(plain.combos[kCarrierWaveCombo], "Sq-sine");

    const PanelSnapshot optimized = randomized(RandomizeMode::Optimized, kJustBelowOne);
    EXPECT_EQ(optimized.sliders[3], 8);
    EXPECT_EQ(optimized.sliders[4], 8);
    EXPECT_EQ(optimized.sliders[19], 15);
}

TEST(Randomizer, WavePickRoundsHalvesToTheEvenNeighbour)
{
    // The wave index is 4r rounded half to even: 0.125 gives 0.5, so 0, Sine; 0.375 gives 1.5, so
    // 2, Sine-half; 0.625 gives 2.5, so 2 again; 0.875 gives 3.5, so 4, past the list, which ends
    // as Sq-sine; 0.3 gives 1.2, so 1, Sq-sine.
    const std::pair<double, const char*> cases[] = {
        {0.125, "Sine"}, {0.375, "Sine-half"}, {0.625, "Sine-half"}, {0.875, "Sq-sine"}, {0.3, "Sq-sine"}};
    for (const auto& [r, wave] : cases)
        EXPECT_EQ(randomized(RandomizeMode::Plain, r).combos[kModulatorWaveCombo], wave) << r;
}

TEST(Randomizer, TakesOneDrawPerRowInAFixedOrder)
{
    // Row k of the plain order takes the k-th draw: give each a value that marks it.
    std::vector<double> draws;
    // Draw k is (k + 0.5) / 64, so all 35 draws differ and a value off by one row shows up.
    for (int k = 0; k < 35; ++k)
        draws.push_back((k + 0.5) / 64.0);
    ScriptedDraws plainDraws(draws);
    PanelSnapshot plain;
    randomizeVoice(plain, RandomizeMode::Plain, plainDraws.source());
    // 27 sliders and 6 check boxes take 33 of the 35 draws; the last two are not checked here.
    EXPECT_EQ(plainDraws.taken(), 35u);

    // Sliders in draw order, then the check boxes; each value follows from its own draw.
    const int sliderOrder[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                               18, 19, 20, 21, 22, 23, 24, 26, 27, 28};
    for (std::size_t k = 0; k < std::size(sliderOrder); ++k) {
        const int n = sliderOrder[k];
        const ControlSpec& spec = *findControl("HScroll" + std::to_string(n));
        // The expectation is recomputed from the ControlSpec, so changing a slider's range changes
        // what is expected along with it.
        int expected = static_cast<int>(std::floor((spec.max - spec.min + 1) * draws[k] + spec.min));
        if ((n == 11 || n == 12) && expected == 0)
            expected = 1;
        EXPECT_EQ(plain.sliders[n], expected) << "HScroll" << n;
    }
    for (int check = 1; check <= 6; ++check)
        EXPECT_EQ(plain.checks[check], static_cast<int>(std::floor(2 * draws[26 + check])));

    ScriptedDraws optimizedDraws({0.5});
    PanelSnapshot optimized;
    randomizeVoice(optimized, RandomizeMode::Optimized, optimizedDraws.source());
    // With one repeated draw only the count matters: optimized mode takes 31 draws per press, four
    // fewer than plain.
    EXPECT_EQ(optimizedDraws.taken(), 31u);
}

TEST(Randomizer, LeavesTheBankTheUnknownGroupAndTheirCheckBoxesAlone)
{
    PanelSnapshot before;
    before.combos[kBankCombo] = "BANK 4";
    for (int n = 29; n <= 37; ++n)
        before.sliders[n] = static_cast<std::int16_t>(n - 20);
    before.checks[7] = 1;
    before.checks[8] = 1;
    before.combos[kCarrierWaveCombo] = "Form";

    for (const auto mode : {RandomizeMode::Plain, RandomizeMode::Optimized}) {
        // Each mode gets its own SeededSource(7) and a fresh copy of `before`, so both modes run
        // on the same sequence of draws.
        SeededSource source(7);
        PanelSnapshot after = before;
        randomizeVoice(after, mode, [&] { return source.draw(); });
        EXPECT_EQ(after.combos[kBankCombo], "BANK 4");
        for (int n = 29; n <= 37; ++n)
            EXPECT_EQ(after.sliders[n], before.sliders[n]);
        EXPECT_EQ(after.checks[7], 1);
        EXPECT_EQ(after.checks[8], 1);
    }
}

TEST(Randomizer, OptimizedModeKeepsItsFixedRowsAndBoundsOnEveryPress)
{
    SeededSource source(20261212);
    for (int press = 0; press < 500; ++press) {
        PanelSnapshot panel;
        randomizeVoice(panel, RandomizeMode::Optimized, [&] { return source.draw(); });
        // ASSERT stops at the first failing press, so one bad press is reported once instead of up
        // to 500 times.
        ASSERT_EQ(panel.sliders[2], 0);
        ASSERT_EQ(panel.sliders[6], 0);
        ASSERT_EQ(panel.sliders[8], 0);
        ASSERT_EQ(panel.checks[2], 0);
        ASSERT_EQ(panel.sliders[25], 90);
        for (const int n : {3, 4})
            ASSERT_TRUE(panel.sliders[n] >= 0 && panel.sliders[n] <= 8) << panel.sliders[n];
        for (const int n : {19, 20})
            ASSERT_TRUE(panel.sliders[n] >= 7 && panel.sliders[n] <= 15) << panel.sliders[n];
        ASSERT_NE(panel.sliders[11], 0);
        ASSERT_NE(panel.sliders[12], 0);
        // Besides the fixed rows, every slider stays within its own ControlSpec range.
        for (const ControlSpec& spec : panelControls()) {
            if (spec.kind == ControlKind::Slider) {
                ASSERT_GE(numberOf(panel, spec), spec.min);
                ASSERT_LE(numberOf(panel, spec), spec.max);
            }
        }
    }
}

TEST(Randomizer, WavesComeOutAtTheirExpectedShares)
{
    SeededSource source(12345);  // fixed seed: the counts are the same on every run
    std::map<std::string, int> counts;
    constexpr int kPresses = 10000;
    for (int press = 0; press < kPresses; ++press) {
        PanelSnapshot panel;
        randomizeVoice(panel, RandomizeMode::Plain, [&] { return source.draw(); });
        ++counts[panel.combos[kModulatorWaveCombo]];
    }
    // The shares follow from the rounding of 4r. Sine, below 0.125, gets 1/8. Sq-sine gets 3/8:
    // the stretch from 0.125 to 0.375 plus the past-the-list stretch from 0.875 up. Sine-half and
    // Sq-sine-half get a quarter each.
    const std::pair<const char*, double> shares[] = {
        {"Sine", 1.0 / 8}, {"Sq-sine", 3.0 / 8}, {"Sine-half", 1.0 / 4}, {"Sq-sine-half", 1.0 / 4}};
    for (const auto& [wave, share] : shares)
        EXPECT_NEAR(counts[wave] / double(kPresses), share, 0.02) << wave;
}

TEST(SeededSource, DrawsStayInsideZeroToOneAndTwoSourcesDiffer)
{
    SeededSource source;
    for (int i = 0; i < 10000; ++i) {
        const double r = source.draw();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
    SeededSource first, second;  // started in the same instant, yet apart
    EXPECT_NE(first.draw(), second.draw());
}

// Presses in quick succession once repeated a voice about once in a hundred.
TEST(SeededSource, QuickPressesNeverRepeatAVoice)
{
    SeededSource source;
    // Each press's slider array goes into the set, so its size falls below kPresses as soon as two
    // presses give the same sliders.
    std::set<std::array<std::int16_t, 38>> voices;
    constexpr int kPresses = 3000;
    for (int press = 0; press < kPresses; ++press) {
        PanelSnapshot panel;
        randomizeVoice(panel, RandomizeMode::Plain, [&] { return source.draw(); });
        voices.insert(panel.sliders);
    }
    EXPECT_EQ(voices.size(), std::size_t{kPresses});
}

}  // namespace
}  // namespace velmora

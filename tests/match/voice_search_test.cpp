/*
 * Tests the voice search against a target rendered from a panel the engine can play. The first
 * test seeds the search with that panel and expects a near-zero best distance and results sorted
 * by distance. With the seeds cleared, it expects seed 11 to give equal panels and distances on
 * one thread and on two. Other tests check that locked controls and groups keep the start's values
 * in every candidate, that a one-switch search renders each sound once and ends early, and that a
 * cancel flag raised from the progress callback ends a long search with results in hand.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "match/voice_search.h"
#include "synth/test_voices.h"

namespace velmora::match {
namespace {

using synth::testing::sinePanel;
using synth::testing::with;
using synth::testing::withWaves;

// A voice the engine can play exactly: a perfect answer exists.
PanelSnapshot madeVoice()
{
    // Sets the listed sliders on the sine panel to the values given, so the answer differs from
    // plain sinePanel() in several places.
    PanelSnapshot panel = with(sinePanel(), {{"HScroll3", 3}, {"HScroll24", 70}, {"HScroll14", 30}, {"HScroll18", 40},
                                             {"HScroll12", 50}, {"HScroll26", 3}});
    panel.combos[kBankCombo] = "BANK 3";
    return withWaves(panel, "Sine-half", "Sine");
}

MatchTarget targetOf(const PanelSnapshot& panel)
{
    // The target plays note 60, held for 0.4 s of a 0.6 s render.
    MatchTarget shape{.note = 60, .holdSeconds = 0.4, .lengthSeconds = 0.6};
    // Rendered from the panel with the same shape, so the panel that made it is an exact answer.
    shape.samples = renderLikeTarget(panel, shape);
    return shape;
}

TEST(VoiceSearchTest, AVoiceAmongTheSeedsIsFoundExactlyAndTheSameSeedGivesTheSameAnswer)
{
    const MatchTarget target = targetOf(madeVoice());
    SearchSettings settings{.mostRenders = 60, .seed = 11, .top = 5, .randomStarts = 8, .threads = 2};
    // With madeVoice() among the seeds, the exact answer is reachable without any climbing.
    settings.seeds = {sinePanel(), madeVoice()};
    const std::vector<Candidate> found = searchVoices(target, settings);
    ASSERT_FALSE(found.empty());
    // The target made for listening, the candidates with the measure's shorter
    // kernel: alike below 12 kHz, all the measure reads, to a trace.
    EXPECT_NEAR(found.front().distance, 0.0, 1e-3);
    // Candidates come best first: each distance is no larger than the next one's.
    for (std::size_t i = 1; i < found.size(); ++i)
        EXPECT_LE(found[i - 1].distance, found[i].distance);

    // Without seeds the result rests only on the random starts drawn from seed 11, so equal
    // results below show the thread count does not change the answer.
    settings.seeds.clear();
    const std::vector<Candidate> once = searchVoices(target, settings);
    settings.threads = 1;
    const std::vector<Candidate> again = searchVoices(target, settings);
    ASSERT_EQ(once.size(), again.size());
    for (std::size_t i = 0; i < once.size(); ++i) {
        EXPECT_EQ(once[i].panel, again[i].panel);
        EXPECT_DOUBLE_EQ(once[i].distance, again[i].distance);
    }
}

TEST(VoiceSearchTest, ClimbingBringsARandomStartNearerAndKeepsWhatIsNotItsToChange)
{
    const MatchTarget target = targetOf(madeVoice());
    // A budget of 9 renders gives a first distance that the 250-render run must beat.
    SearchSettings settings{.mostRenders = 9, .seed = 5, .top = 5, .randomStarts = 8, .threads = 2};
    settings.start = madeVoice();
    // The start differs from the answer in the bank, and the lines below set values the test
    // expects to survive in every candidate.
    settings.start.combos[kBankCombo] = "BANK 2";
    settings.start.sliders[kUnknownD17High] = 3;
    settings.start.sliders[kCarrierAttackRate] = 20;  // locked away from the answer
    settings.start.sliders[kPitchModulationSensitivity] = 4;
    settings.locks.controls.push_back(findControl("HScroll12"));
    // Locking the Global group is what keeps kPitchModulationSensitivity at 4.
    settings.locks.groups.push_back(ParameterGroup::Global);
    const double heardFirst = searchVoices(target, settings).front().distance;
    settings.mostRenders = 250;
    const std::vector<Candidate> found = searchVoices(target, settings);
    EXPECT_LT(found.front().distance, heardFirst);
    // Five distinct answers, not five points of one hill.
    EXPECT_EQ(found.size(), 5u);
    for (const Candidate& candidate : found) {
        EXPECT_EQ(candidate.panel.combos[kBankCombo], "BANK 2");
        EXPECT_EQ(candidate.panel.sliders[kUnknownD17High], 3);
        EXPECT_EQ(candidate.panel.sliders[kCarrierAttackRate], 20);
        EXPECT_EQ(candidate.panel.sliders[kPitchModulationSensitivity], 4);  // global
    }
}

// With one switch free there are two sounds to hear: each is rendered once,
// and the search ends once nothing new is left, well short of its count.
TEST(VoiceSearchTest, ASoundIsRenderedOnceAndASearchWithNothingNewLeftToHearEnds)
{
    const MatchTarget target = targetOf(madeVoice());
    SearchSettings settings{.mostRenders = 500, .seed = 3, .randomStarts = 8, .threads = 2};
    settings.start = madeVoice();
    // Every control is locked except the one read as global.sustain, leaving one switch free.
    for (const ControlSpec& control : panelControls())
        if (control.readable != "global.sustain")
            settings.locks.controls.push_back(&control);
    std::size_t renders = 0;
    const std::vector<Candidate> found =
        searchVoices(target, settings, [&renders](const SearchProgress& progress) { renders = progress.renders; });
    // Two renders out of a cap of 500: one for each setting of the free switch.
    EXPECT_EQ(renders, 2u);
    EXPECT_FALSE(found.empty());
}

TEST(VoiceSearchTest, ACancelledSearchStopsWithinARoundAndSaysWhatItHad)
{
    const MatchTarget target = targetOf(madeVoice());
    std::atomic<bool> cancel{false};
    std::size_t reports = 0, rendersWhenCancelled = 0;
    // At 600 seconds the time limit cannot end the test's run, so only the cancel flag stops it.
    const SearchSettings settings{.seconds = 600.0, .seed = 2, .randomStarts = 8, .threads = 2};
    const std::vector<Candidate> found = searchVoices(
        target, settings,
        [&](const SearchProgress& progress) {
            ++reports;
            // Raised once, on the first report past 40 renders; the count at that moment is kept.
            if (progress.renders > 40 && !cancel) {
                cancel = true;
                rendersWhenCancelled = progress.renders;
            }
        },
        &cancel);
    EXPECT_TRUE(cancel);
    EXPECT_FALSE(found.empty());
    EXPECT_GE(reports, 2u);
    EXPECT_GT(rendersWhenCancelled, 40u);
}

}  // namespace
}  // namespace velmora::match

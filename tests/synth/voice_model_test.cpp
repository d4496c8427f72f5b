/*
 * Checks the table that ties panel controls to synth parameters, and the conversion of a panel
 * snapshot into a SynthVoice. The coverage tests count control names across the table: every panel
 * control must be named exactly once, and a fixed set must be ignored. The other tests build
 * panels with the helpers from test_voices.h, or decode a library text, and compare the resulting
 * operator and voice fields.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "core/unpack.h"
#include "synth/voice_model.h"
#include "test_voices.h"

namespace velmora::synth::testing {
namespace {

// With ignored true, collects the controls of parameters that have no apply function; with false,
// those of parameters that have one. Empty names are skipped, and a multiset keeps duplicates, so
// a name used twice counts twice.
std::multiset<std::string_view> namedControls(bool ignored)
{
    std::multiset<std::string_view> names;
    for (const SynthParameter& parameter : synthParameters())
        if ((parameter.apply == nullptr) == ignored)
            for (std::string_view control : parameter.controls)
                if (!control.empty())
                    names.insert(control);
    return names;
}

TEST(VoiceModelTest, TheTableNamesEveryPanelControlOnce)
{
    const auto controls = panelControls();
    // 48 = 1 bank box + 37 sliders + 8 check boxes + 2 wave boxes.
    ASSERT_EQ(controls.size(), 48u);  // the bank, 37 sliders, 8 check boxes, 2 waves
    std::multiset<std::string_view> named = namedControls(false);
    // Merging both halves, then checking each control's count is 1 and the totals match, catches a
    // control named twice, one left out, and a name that is not on the panel.
    named.merge(namedControls(true));
    for (const ControlSpec& control : controls)
        EXPECT_EQ(named.count(control.name), 1u) << control.name;
    EXPECT_EQ(named.size(), controls.size());
}

TEST(VoiceModelTest, TheUnknownParametersAndTheBankAreIgnored)
{
    // d17H, d17L, d23L, d18H, d18L, d15Hb2, d19H, d19L, d16Lb3, d20H, d21H and the bank.
    const std::multiset<std::string_view> expected{"HScroll29", "HScroll32", "HScroll37", "HScroll30",
                                                   "HScroll33", "Check7",    "HScroll31", "HScroll34",
                                                   "Check8",    "HScroll35", "HScroll36", "combobank"};
    EXPECT_EQ(namedControls(true), expected);
    for (const SynthParameter& parameter : synthParameters()) {
        // Every parameter, ignored or not, must state an effect and what it is modelled on;
        // controls[0] identifies the one that fails.
        EXPECT_FALSE(parameter.effect.empty()) << parameter.controls[0];
        EXPECT_FALSE(parameter.modelledOn.empty()) << parameter.controls[0];
    }
}

TEST(VoiceModelTest, ThePanelsValuesReachTheirOperator)
{
    // Each control gets a distinct value, including a negative detune and a zero multiple, so a
    // control wired to the wrong operator or field shows up as a mismatch.
    const SynthVoice voice = synthVoiceFromPanel(withWaves(
        with({}, {{"HScroll1", -3}, {"HScroll2", 5}, {"HScroll3", 0}, {"HScroll4", 7}, {"HScroll24", 12},
                  {"HScroll25", 88}, {"HScroll11", 40}, {"HScroll12", 63}, {"HScroll20", 3}, {"Check4", 1},
                  {"HScroll26", 6}, {"Check6", 1}, {"HScroll23", 100}}),
        "Sq-sine", "Sine-half"));
    const OperatorParams& modulator = voice.operators[kModulator];
    const OperatorParams& carrier = voice.operators[kCarrier];
    EXPECT_EQ(modulator.fineDetune, -3);
    EXPECT_EQ(carrier.fineDetune, 5);
    EXPECT_EQ(modulator.multiple, 0);
    EXPECT_EQ(carrier.multiple, 7);
    EXPECT_EQ(modulator.level, 12);
    EXPECT_EQ(carrier.level, 88);
    EXPECT_EQ(modulator.attackRate, 40);
    EXPECT_EQ(carrier.attackRate, 63);
    EXPECT_EQ(carrier.releaseRate, 3);
    EXPECT_EQ(modulator.amplitudeModulation, 0);
    EXPECT_EQ(carrier.amplitudeModulation, 1);
    EXPECT_EQ(modulator.wave, static_cast<int>(Wave::SquaredSine));
    EXPECT_EQ(carrier.wave, static_cast<int>(Wave::HalfSine));
    EXPECT_EQ(voice.feedback, 6);
    EXPECT_EQ(voice.sustain, 1);
    EXPECT_EQ(voice.vibratoDelay, 100);
}

TEST(VoiceModelTest, WavesNotChosenPlayASine)
{
    // A default snapshot has no wave chosen, and the conversion falls back to Sine for both
    // operators.
    const SynthVoice voice = synthVoiceFromPanel(PanelSnapshot{});  // both boxes show "Form"
    EXPECT_EQ(voice.operators[kModulator].wave, static_cast<int>(Wave::Sine));
    EXPECT_EQ(voice.operators[kCarrier].wave, static_cast<int>(Wave::Sine));
}

TEST(VoiceModelTest, AmSensIsHeardAsTheTwoBitsTheDumpCarries)
{
    // Only the two low bits reach the voice: 3 stays 3, while 5, binary 101, keeps 01 and gives 1.
    EXPECT_EQ(synthVoiceFromPanel(with({}, {{"HScroll28", 3}})).amplitudeModulationSensitivity, 3);
    EXPECT_EQ(synthVoiceFromPanel(with({}, {{"HScroll28", 5}})).amplitudeModulationSensitivity, 1);
}

TEST(VoiceModelTest, ADecodedDumpGivesTheVoiceItsPanelShows)
{
    // The worked example's hex text; its panel values are those of the
    // golden JSON beside the velmora-voice tests.
    const std::string text = "F0 43 76 0 0 2 B 1 2 2 4 5 6 3 5 6 7 8 6 8 3 F 9 4 6 1 7 2 8 5 C 9 3 F 2 8 3 A 1 2 3 "
                             "4 5 6 7 A 8 B 6 4 0 9 8 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 66 F7";
    // The token and voice buffers are declared here and handed to decodeLibraryText to work in.
    TokenBuffer tokens;
    VoiceBuffer buffer{};
    const SynthVoice voice = synthVoiceFromPanel(decodeLibraryText(text, tokens, buffer).panel);
    EXPECT_EQ(voice.operators[kModulator].fineDetune, -3);
    EXPECT_EQ(voice.operators[kCarrier].coarseDetune, 1);
    EXPECT_EQ(voice.operators[kCarrier].multiple, 2);
    EXPECT_EQ(voice.operators[kModulator].level, 30);
    EXPECT_EQ(voice.operators[kCarrier].level, 0);
    EXPECT_EQ(voice.operators[kModulator].wave, static_cast<int>(Wave::SquaredSine));
    EXPECT_EQ(voice.operators[kCarrier].wave, static_cast<int>(Wave::HalfSine));
    EXPECT_EQ(voice.operators[kModulator].decay2Rate, 50);
    EXPECT_EQ(voice.feedback, 5);
    EXPECT_EQ(voice.pitchModulationSensitivity, 3);
    EXPECT_EQ(voice.amplitudeModulationSensitivity, 2);
}

}  // namespace
}  // namespace velmora::synth::testing

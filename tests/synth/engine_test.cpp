// Notes, voices and the queue between the window and the audio thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "harmonic_analysis.h"
#include "synth/fm_engine.h"
#include "synth/preview_synth.h"
#include "test_voices.h"

namespace velmora::synth::testing {
namespace {

double hzOf(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

std::vector<float> renderSeconds(AudioSource& source, double seconds)
{
    std::vector<float> samples(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t start = 0; start < samples.size(); start += 256)
        source.render(std::span(samples).subspan(start, std::min<std::size_t>(256, samples.size() - start)));
    return samples;
}

class EngineTest : public ::testing::Test {
protected:
    EngineTest() { engine.setVoice(synthVoiceFromPanel(sinePanel())); }

    std::vector<float> render(double seconds)
    {
        std::vector<float> samples(static_cast<std::size_t>(seconds * kRate));
        engine.render(samples);
        return samples;
    }

    FmEngine engine{kRate};
};

TEST_F(EngineTest, EightNotesSoundAndANinthStealsTheOldest)
{
    // A major scale from C4 and one note more: quiet enough that all of them add up unclipped.
    constexpr std::array notes{60, 62, 64, 65, 67, 69, 71, 72, 74};
    ASSERT_EQ(notes.size(), 9u);
    for (int note : notes)
        engine.noteOn(note, 12);
    EXPECT_EQ(engine.soundingNotes(), 8);
    const Spectrum spectrum = spectrumOf(render(0.7), kRate);
    const double loudest = spectrum.magnitudeNear(hzOf(74));
    EXPECT_LT(decibels(spectrum.magnitudeNear(hzOf(60)) / loudest), -40.0) << "the oldest note still sounds";
    for (int note : std::span(notes).subspan(1))
        EXPECT_NEAR(decibels(spectrum.magnitudeNear(hzOf(note)) / loudest), 0.0, 1.0) << "note " << note;
}

TEST_F(EngineTest, NoteOffReleasesThatNoteOnly)
{
    engine.noteOn(60, 127);
    engine.noteOn(67, 127);
    engine.noteOff(60);
    render(0.05);
    EXPECT_EQ(engine.soundingNotes(), 1);
    const Spectrum spectrum = spectrumOf(render(0.5), kRate);
    EXPECT_LT(decibels(spectrum.magnitudeNear(hzOf(60)) / spectrum.magnitudeNear(hzOf(67))), -40.0);
}

TEST_F(EngineTest, AllNotesOffEndsEverySoundAfterItsRelease)
{
    for (int note : {48, 55, 60})
        engine.noteOn(note, 100);
    render(0.1);
    engine.allNotesOff();
    render(0.05);
    EXPECT_EQ(engine.soundingNotes(), 0);
    EXPECT_LT(largestStep(render(0.1)), 1e-5f) << "no tone left, only the high-pass's slow return";
}

// A level that jumps while a note sounds (typed in, Home, End, undo) glided
// in decibels and landed in the block's last samples: a step of 0.158
// where the tone itself moves 0.0036 a sample.
TEST_F(EngineTest, ALevelThatJumpsOnASoundingNoteRisesWithoutAClick)
{
    const PanelSnapshot quiet = with(sinePanel(), {{"HScroll25", 0}});
    engine.setVoice(synthVoiceFromPanel(quiet));
    engine.noteOn(69, 127);
    render(0.1);
    engine.setVoice(synthVoiceFromPanel(sinePanel()));  // carrier 0 to 99
    const std::vector<float> after = render(0.05);
    // A 440 Hz sine of an eighth of full scale moves at most 2 pi 440 / 48000 / 8 = 0.0072 a sample.
    EXPECT_LT(largestStep(after), 0.0072f + 0.125f / 16) << "the rise spread over the block";
    EXPECT_GT(peakDbfs(after), -19.0) << "and it does rise";
}

// After a chord of half-sines the output rests off zero, then the blocker
// snapped it to zero 20 ms later: a thump.
TEST_F(EngineTest, TheOutputReturnsToRestSmoothlyAfterAChord)
{
    engine.setVoice(synthVoiceFromPanel(withWaves(sinePanel(), "Sine-half", "Sine-half")));
    for (int note = 60; note < 68; ++note)
        engine.noteOn(note, 127);
    render(0.3);
    engine.allNotesOff();
    render(0.02);
    ASSERT_EQ(engine.soundingNotes(), 0);
    // A 5 Hz high-pass lets go of an offset of about 0.3 by at most
    // 0.3 x (1 - exp(-2 pi 5 / 48000)) = 0.0002 a sample; a 1 ms snap moves it 0.006.
    const std::vector<float> rest = render(0.2);
    EXPECT_LT(largestStep(rest), 1e-3f) << "no snap";
}

// Eight copies of one note at full velocity were clamped in 355 samples:
// the blocker's start-up carried the sum 1.8 % past full scale.
TEST_F(EngineTest, EightLoudNotesStayUnderFullScale)
{
    engine.setVoice(synthVoiceFromPanel(withWaves(sinePanel(), "Sine-half", "Sine-half")));
    for (int copy = 0; copy < 8; ++copy)
        engine.noteOn(60, 127);
    const std::vector<float> chord = render(0.5);
    const auto loudest = std::ranges::max(chord, {}, [](float sample) { return std::abs(sample); });
    EXPECT_LT(std::abs(loudest), 1.0f);
}

TEST_F(EngineTest, HalfVelocityIsAboutSixDecibelsQuieter)
{
    engine.noteOn(69, 127);
    const double full = peakDbfs(render(0.2));
    engine.noteOff(69);
    render(0.05);
    engine.noteOn(69, 64);
    const double half = peakDbfs(render(0.2));
    EXPECT_NEAR(full - half, 6.0, 0.2);
    // One loud note is an eighth of full scale (-18.06 dBFS): eight leave no clipping.
    EXPECT_NEAR(full, -18.06, 0.2);
}

TEST(PreviewSynthTest, APanelChangeIsHeardOnAHeldNoteAtOnce)
{
    PreviewSynth synth(kRate);
    ASSERT_TRUE(synth.setVoice(synthVoiceFromPanel(sinePanel())));
    ASSERT_TRUE(synth.noteOn(69, 127));
    EXPECT_NEAR(pitchOf(renderSeconds(synth, 0.5), kRate), 440.0, 2.2);
    ASSERT_TRUE(synth.setVoice(synthVoiceFromPanel(with(sinePanel(), {{"HScroll4", 2}}))));
    EXPECT_NEAR(pitchOf(renderSeconds(synth, 0.5), kRate), 880.0, 4.4);
}

TEST(PreviewSynthTest, AFullQueueRefusesUntilTheAudioThreadDrainsIt)
{
    PreviewSynth synth(kRate);
    for (std::size_t i = 0; i < PreviewSynth::kQueueCapacity; ++i)
        ASSERT_TRUE(synth.noteOff(60)) << i;
    EXPECT_FALSE(synth.noteOn(60, 100));
    std::vector<float> period(256);
    synth.render(period);
    EXPECT_TRUE(synth.noteOn(60, 100));
}

TEST(PreviewSynthTest, PostedChangesArriveInOrder)
{
    PreviewSynth synth(kRate);
    synth.setVoice(synthVoiceFromPanel(sinePanel()));
    synth.noteOn(69, 127);
    synth.noteOff(69);
    synth.noteOn(76, 127);
    const Spectrum spectrum = spectrumOf(renderSeconds(synth, 0.5), kRate);
    EXPECT_LT(decibels(spectrum.magnitudeNear(440.0) / spectrum.magnitudeNear(hzOf(76))), -40.0);
}

}  // namespace
}  // namespace velmora::synth::testing

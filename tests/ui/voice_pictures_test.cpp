// The preview's pictures of a voice, judged against what a listener's
// analyser and a stopwatch would show.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "../synth/test_voices.h"
#include "synth/voice_model.h"
#include "ui/voice_pictures.h"

namespace velmora {
namespace {

using synth::testing::sinePanel;
using synth::testing::with;
using synth::testing::withWaves;

constexpr int kA4 = 69;

VoicePictures picturesOf(const PanelSnapshot& panel, int note = kA4)
{
    return drawVoice(synth::synthVoiceFromPanel(panel), note);
}

double relativeDb(const VoicePictures& pictures, double harmonic)
{
    return partialDbfs(pictures, harmonic) - partialDbfs(pictures, 1);
}

struct Partial {
    double harmonic;
    double db;  // against the fundamental
};

struct WaveCase {
    std::string_view wave;
    std::array<Partial, 4> partials;
};

// From the waves' Fourier series. The positive half of a sine: a fundamental
// of 1/2 and even harmonics n of 2 / (pi (n^2 - 1)). The sine times its own
// magnitude: odd harmonics n of 8 / (pi n (n^2 - 4)). Below -40 dB stands
// for "none".
TEST(VoicePicturesTest, SpectrumShowsEachWavesHarmonics)
{
    constexpr double kNone = -40.0;
    constexpr std::array<WaveCase, 3> cases{{
        {"Sine", {{{2, kNone}, {3, kNone}, {4, kNone}, {5, kNone}}}},
        {"Sine-half", {{{2, -7.44}, {3, kNone}, {4, -21.42}, {6, -28.78}}}},
        {"Sq-sine", {{{2, kNone}, {3, -13.98}, {4, kNone}, {5, -30.88}}}},
    }};
    for (const WaveCase& c : cases) {
        const VoicePictures pictures = picturesOf(withWaves(sinePanel(), "Sine", c.wave));
        for (const Partial& partial : c.partials) {
            const double db = relativeDb(pictures, partial.harmonic);
            if (partial.db <= kNone)
                EXPECT_LT(db, kNone) << c.wave << ", harmonic " << partial.harmonic;
            else
                EXPECT_NEAR(db, partial.db, 0.5) << c.wave << ", harmonic " << partial.harmonic;
        }
    }
}

// A sine's partial reads the sine's own amplitude, as its waveform's peak shows it.
TEST(VoicePicturesTest, SpectrumReadsTheAmplitudeInDbfs)
{
    for (int level : {99, 80}) {
        const VoicePictures pictures = picturesOf(with(sinePanel(), {{"HScroll25", level}}));
        ASSERT_FALSE(pictures.waveform.empty());
        const float peak = *std::ranges::max_element(pictures.waveform);
        EXPECT_NEAR(partialDbfs(pictures, 1), 20 * std::log10(peak), 0.2) << "carrier level " << level;
    }
}

TEST(VoicePicturesTest, SpectrumIsInHarmonicsOfTheNote)
{
    // A carrier at twice the note's frequency, then at half of it (multiplicator 0).
    const VoicePictures twice = picturesOf(with(sinePanel(), {{"HScroll4", 2}}));
    EXPECT_GT(partialDbfs(twice, 2), partialDbfs(twice, 1) + 40);
    const VoicePictures half = picturesOf(with(sinePanel(), {{"HScroll4", 0}}), 60);
    EXPECT_GT(partialDbfs(half, 0.5), partialDbfs(half, 1) + 40);
}

TEST(VoicePicturesTest, RaisingTheModulatorAddsHarmonics)
{
    double previous = -1000;
    for (int level : {0, 50, 75, 99}) {
        const VoicePictures pictures = picturesOf(with(sinePanel(), {{"HScroll24", level}}));
        const double third = partialDbfs(pictures, 3);
        EXPECT_GT(third, previous) << "modulator level " << level;
        previous = third;
    }
}

TEST(VoicePicturesTest, SilentCarrierDrawsASilentNote)
{
    const VoicePictures pictures = picturesOf(with(sinePanel(), {{"HScroll25", 0}}));
    EXPECT_LT(partialDbfs(pictures, 1), -90);
    for (float sample : pictures.waveform)
        ASSERT_EQ(sample, 0.0f);
}

struct AttackCase {
    int rate;
    double seconds;
};

// The OPL2's published attack: 2826 ms at effective rate 4, halving every four steps; 60 and above instant.
TEST(VoicePicturesTest, EnvelopeAttackTakesThePublishedTime)
{
    constexpr std::array<AttackCase, 4> cases{{{63, 0.0}, {40, 0.00552}, {20, 0.17664}, {12, 0.7065}}};
    for (const AttackCase& c : cases) {
        const VoicePictures pictures = picturesOf(with(sinePanel(), {{"HScroll12", c.rate}}));
        const double step = pictures.spanSeconds / 1000.0;
        EXPECT_NEAR(pictures.envelopes[synth::kCarrier].attackSeconds, c.seconds, c.seconds * 0.05 + 1.5 * step)
            << "AR " << c.rate;
        EXPECT_GT(pictures.holdSeconds, c.seconds) << "the held part shows the whole attack, AR " << c.rate;
    }
}

// 96 dB of release at effective rate 4 RR + 2 take 39.28 s at rate 4, halving every four steps.
TEST(VoicePicturesTest, EnvelopeShowsTheReleaseToItsEnd)
{
    const VoicePictures pictures = picturesOf(with(sinePanel(), {{"HScroll20", 7}}));
    EXPECT_NEAR(pictures.spanSeconds - pictures.holdSeconds, 0.434, 0.02);
    const auto& points = pictures.envelopes[synth::kCarrier].points;
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.back().stage, synth::EnvelopeStage::Off);
}

TEST(VoicePicturesTest, WaveformShowsThreePeriodsFromARisingZeroCrossing)
{
    const VoicePictures pictures = picturesOf(sinePanel());
    EXPECT_NEAR(static_cast<double>(pictures.waveform.size()), 3 * 48000.0 / 440.0, 1.0);
    ASSERT_FALSE(pictures.waveform.empty());
    EXPECT_GE(pictures.waveform.front(), 0.0f);
    EXPECT_LT(pictures.waveform.front(), 0.05f);
    EXPECT_GT(pictures.waveform[pictures.waveform.size() / 12], 0.1f) << "a quarter period in, the sine is high";
}

TEST(VoicePicturesTest, NotesAreNamedInScientificPitch)
{
    EXPECT_EQ(noteName(60), "C4");
    EXPECT_EQ(noteName(69), "A4");
    EXPECT_EQ(noteName(0), "C-1");
    EXPECT_EQ(noteName(127), "G9");
    EXPECT_DOUBLE_EQ(noteHz(69), 440.0);
    EXPECT_NEAR(noteHz(60), 261.626, 0.001);
}

}  // namespace
}  // namespace velmora

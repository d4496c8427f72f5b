// What rendered notes sound like, measured from the audio as a listener's
// analyser would: pitch, spectrum, loudness and envelope.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "harmonic_analysis.h"
#include "test_voices.h"

namespace velmora::synth::testing {
namespace {

// MIDI note 69 is A4, the 440 Hz that every default pitch check expects.
constexpr int kA4 = 69;

// The steady part of a held note, past its attack.
std::span<const float> steady(const std::vector<float>& samples)
{
    // Leaves out the first 0.05 s; the span is a view into samples, so the caller must keep the
    // vector alive while it is used.
    return std::span(samples).subspan(static_cast<std::size_t>(0.05 * kRate));
}

double pitchOfPanel(const PanelSnapshot& panel, int note = kA4)
{
    // Kept in a named local because steady returns a view into it, not a copy.
    const std::vector<float> samples = renderPanel(panel, note, 0.8);
    return pitchOf(steady(samples), kRate);
}

Spectrum spectrumOfPanel(const PanelSnapshot& panel, int note = kA4)
{
    const std::vector<float> samples = renderPanel(panel, note, 0.8);
    return spectrumOf(steady(samples), kRate);
}

// Harmonic k against the fundamental, in dB.
double harmonicDb(const Spectrum& spectrum, double fundamentalHz, int k)
{
    // 0 dB when the harmonic is as strong as the fundamental, negative when quieter; for k = 2 at
    // 440 Hz it reads the magnitude at 880 Hz.
    return decibels(spectrum.magnitudeNear(k * fundamentalHz) / spectrum.magnitudeNear(fundamentalHz));
}

struct PitchCase {
    int note;
    int carrierMultiplicator;
    double expectedHz;
};

TEST(SoundTest, CarrierPitchFollowsTheNoteAndTheMultiplicator)
{
    constexpr std::array<PitchCase, 5> cases{{
        {69, 1, 440.0},
        {69, 2, 880.0},
        {69, 0, 220.0},  // 0 is one half
        {57, 1, 220.0},
        {81, 3, 2640.0},
    }};
    for (const PitchCase& c : cases) {
        const double hz = pitchOfPanel(with(sinePanel(), {{"HScroll4", c.carrierMultiplicator}}), c.note);
        // The tolerance of half a percent is about 8.6 cents at any pitch.
        EXPECT_NEAR(hz, c.expectedHz, c.expectedHz * 0.005) << "note " << c.note << ", multiplicator "
                                                             << c.carrierMultiplicator;
    }
}

TEST(SoundTest, FineDetuneMovesThePitchAFewCentsInItsSign)
{
    // centsBetween is positive when the measured pitch is above 440 Hz; the sign of HScroll2 must
    // carry through, and 7 must move further than 2.
    const double up = centsBetween(440.0, pitchOfPanel(with(sinePanel(), {{"HScroll2", 7}})));
    const double slightlyUp = centsBetween(440.0, pitchOfPanel(with(sinePanel(), {{"HScroll2", 2}})));
    const double down = centsBetween(440.0, pitchOfPanel(with(sinePanel(), {{"HScroll2", -7}})));
    EXPECT_GT(up, 2.0);
    EXPECT_LT(up, 30.0);
    EXPECT_GT(slightlyUp, 0.5);
    EXPECT_LT(slightlyUp, up);
    EXPECT_LT(down, -2.0);
    EXPECT_GT(down, -30.0);
}

TEST(SoundTest, CoarseDetuneRaisesThePitchByAFifthOrSo)
{
    // 300 to 1000 cents allows anything from a minor third to a minor seventh, so the test proves
    // only a large step upward.
    const double cents = centsBetween(440.0, pitchOfPanel(with(sinePanel(), {{"Check2", 1}})));
    EXPECT_GT(cents, 300.0);
    EXPECT_LT(cents, 1000.0);
}

TEST(SoundTest, SilentModulatorLeavesHarmonicsFortyDecibelsDown)
{
    // Harmonics 2 to 12 of A4 must each lie at least 40 dB below the fundamental.
    const Spectrum spectrum = spectrumOfPanel(with(sinePanel(), {{"HScroll3", 3}, {"HScroll26", 7}}));
    for (int k = 2; k <= 12; ++k)
        EXPECT_LT(harmonicDb(spectrum, 440.0, k), -40.0) << "harmonic " << k;
}

TEST(SoundTest, RaisingTheModulatorLevelBrightensStepByStep)
{
    // The assert pins the number of levels; each centroid must be strictly above the last, and
    // starting from 0 means the first only needs to be positive.
    constexpr std::array levels{0, 50, 65, 80, 90, 99};
    ASSERT_EQ(levels.size(), 6u);
    double previous = 0;
    for (int level : levels) {
        const double centroid = spectrumOfPanel(with(sinePanel(), {{"HScroll24", level}})).centroidHz();
        EXPECT_GT(centroid, previous) << "modulator level " << level;
        previous = centroid;
    }
}

TEST(SoundTest, FeedbackAddsHarmonics)
{
    // Feedback works on the modulator, heard only through the carrier.
    const PanelSnapshot panel = with(sinePanel(), {{"HScroll24", 70}});
    // Feedback steps from 0 to 7; the spectral centroid must rise at each step.
    double previous = 0;
    for (int feedback : {0, 4, 7}) {
        const double centroid = spectrumOfPanel(with(panel, {{"HScroll26", feedback}})).centroidHz();
        EXPECT_GT(centroid, previous) << "feedback " << feedback;
        previous = centroid;
    }
}

TEST(SoundTest, CarrierLevelZeroIsSilentWhateverTheModulatorDoes)
{
    // A fourth argument follows the hold here, as in secondsToFortyDecibelsDown, so the silence is
    // checked past note off as well.
    const std::vector<float> samples =
        renderPanel(with(sinePanel(), {{"HScroll25", 0}, {"HScroll24", 99}, {"HScroll26", 7}}), kA4, 0.3, 0.1);
    EXPECT_LT(peakDbfs(samples), -90.0);
}

TEST(SoundTest, TotalLevelStepsAreThreeQuartersOfADecibel)
{
    const double loudest = peakDbfs(renderPanel(sinePanel(), kA4, 0.2));
    const double twentyDown = peakDbfs(renderPanel(with(sinePanel(), {{"HScroll25", 79}}), kA4, 0.2));
    // 79 is 20 steps below 99; at 0.75 dB a step that makes 15 dB.
    EXPECT_NEAR(loudest - twentyDown, 15.0, 0.5);
}

struct WaveCase {
    std::string_view wave;
    bool secondHarmonic;
    bool thirdHarmonic;
};

// Worked out from each wave's Fourier series: the sine squared with its sign
// has odd harmonics only (the third at -14 dB), the positive half of the
// sine even ones only (the second at -7.4 dB), that half squared both.
TEST(SoundTest, EachWaveHasItsOwnHarmonics)
{
    constexpr std::array<WaveCase, 4> cases{{
        {"Sine", false, false},
        {"Sq-sine", false, true},
        {"Sine-half", true, false},
        {"Sq-sine-half", true, true},
    }};
    for (const WaveCase& c : cases) {
        // Only the second wave changes between cases; the first stays Sine.
        const Spectrum spectrum = spectrumOfPanel(withWaves(sinePanel(), "Sine", c.wave));
        // A harmonic that is present must be within 20 dB of the fundamental, and an absent one 40
        // dB below it, so no level in between passes either check.
        const auto expectLevel = [&](int k, bool present) {
            if (present)
                EXPECT_GT(harmonicDb(spectrum, 440.0, k), -20.0) << c.wave << ", harmonic " << k;
            else
                EXPECT_LT(harmonicDb(spectrum, 440.0, k), -40.0) << c.wave << ", harmonic " << k;
        };
        expectLevel(2, c.secondHarmonic);
        expectLevel(3, c.thirdHarmonic);
    }
}

constexpr double kEnvelopeWindow = 0.0025;  // longer than a period of A4
// A tenth of the window, so the times read from the envelope come in quarter milliseconds.
constexpr double kEnvelopeStep = 0.00025;

// Seconds from the start until the amplitude first reaches 90% of its peak.
double secondsToNinetyPercent(const std::vector<float>& samples)
{
    const std::vector<double> envelope = amplitudeEnvelope(samples, kRate, kEnvelopeWindow, kEnvelopeStep);
    const double peak = *std::ranges::max_element(envelope);
    // find_if always finds a point, because the peak itself is at least 90% of the peak.
    const auto reached = std::ranges::find_if(envelope, [&](double a) { return a >= 0.9 * peak; });
    // The index of that point times the step gives seconds: index 12 is 3 ms.
    return static_cast<double>(reached - envelope.begin()) * kEnvelopeStep;
}

TEST(SoundTest, TheFastestAttackIsThereWithinFiveMilliseconds)
{
    // 0.1 s of note is enough to see an attack of 5 ms.
    EXPECT_LT(secondsToNinetyPercent(renderPanel(sinePanel(), kA4, 0.1)), 0.005);
}

TEST(SoundTest, SlowerAttackRatesTakeLonger)
{
    // From fastest to slowest; each rate must take strictly longer than the one before, and
    // starting from -1 lets the first pass even at 0 s.
    constexpr std::array rates{63, 44, 36, 28, 20};
    ASSERT_EQ(rates.size(), 5u);
    double previous = -1;
    for (int rate : rates) {
        const double seconds = secondsToNinetyPercent(renderPanel(with(sinePanel(), {{"HScroll12", rate}}), kA4, 0.6));
        EXPECT_GT(seconds, previous) << "AR " << rate;
        previous = seconds;
    }
}

// Seconds from note off until the amplitude is 40 dB below the held level.
double secondsToFortyDecibelsDown(const PanelSnapshot& panel)
{
    // Note off comes at 0.1 s, followed by a second of rendering in which to fall 40 dB.
    constexpr double kHold = 0.1;
    const std::vector<float> samples = renderPanel(panel, kA4, kHold, 1.0);
    const std::vector<double> envelope = amplitudeEnvelope(samples, kRate, kEnvelopeWindow, kEnvelopeStep);
    // 0.1 / 0.00025 puts note off at envelope index 400.
    const auto noteOff = static_cast<std::size_t>(kHold / kEnvelopeStep);
    // The held level is read one window plus one step before note off, at index 400 - 10 - 1 =
    // 389, so the window it comes from ends before the key goes up.
    const double held = envelope[noteOff - static_cast<std::size_t>(kEnvelopeWindow / kEnvelopeStep) - 1];
    // 40 dB down is a hundredth of the amplitude.
    for (std::size_t i = noteOff; i < envelope.size(); ++i)
        if (envelope[i] < held / 100)
            return static_cast<double>(i - noteOff) * kEnvelopeStep;
    // A time far beyond the rendered second, so a fall that never comes fails the check against
    // 1.0.
    return 1e9;
}

TEST(SoundTest, AfterNoteOffTheReleaseRateSetsTheFall)
{
    // Fastest release first; each slower rate must take strictly longer, yet still end within the
    // rendered second.
    constexpr std::array rates{15, 12, 9, 6};
    ASSERT_EQ(rates.size(), 4u);
    double previous = -1;
    for (int rate : rates) {
        const double seconds = secondsToFortyDecibelsDown(with(sinePanel(), {{"HScroll20", rate}}));
        EXPECT_GT(seconds, previous) << "RR " << rate;
        EXPECT_LT(seconds, 1.0) << "RR " << rate;
        previous = seconds;
    }
    EXPECT_LT(secondsToFortyDecibelsDown(sinePanel()), 0.005);  // RR 15 stops at once
}

TEST(SoundTest, WithSustainOnTheReleaseFollowsSrrInstead)
{
    // The release at its fastest and HScroll22 at 6; the two renders differ only in Check6.
    const PanelSnapshot slowRelease = with(sinePanel(), {{"HScroll20", 15}, {"HScroll22", 6}});
    const double plain = secondsToFortyDecibelsDown(slowRelease);
    const double sustained = secondsToFortyDecibelsDown(with(slowRelease, {{"Check6", 1}}));
    EXPECT_LT(plain, 0.005);
    EXPECT_GT(sustained, 0.1);
}

TEST(SoundTest, HeldNoteDecaysToTheFirstDecayLevelAndStays)
{
    // D1L 20 is 30 dB below the peak, reached in about 0.14 s at D1R 30;
    // with no second decay the note stays there.
    const std::vector<float> samples =
        renderPanel(with(sinePanel(), {{"HScroll14", 30}, {"HScroll18", 20}}), kA4, 1.0);
    // Envelope points 0.1 s apart: index 8 is 0.8 s and index 5 is 0.5 s, both well after the 0.14
    // s decay, so both must sit at the first decay level.
    const std::vector<double> envelope = amplitudeEnvelope(samples, kRate, kEnvelopeWindow, 0.1);
    ASSERT_GE(envelope.size(), 9u);
    EXPECT_NEAR(decibels(envelope[8] / envelope[0]), -30.0, 1.0);
    EXPECT_NEAR(decibels(envelope[5] / envelope[8]), 0.0, 0.2);
}

TEST(SoundTest, VibratoSpreadsThePitchAfterItsDelay)
{
    const PanelSnapshot vibrato = with(sinePanel(), {{"Check5", 1}, {"HScroll27", 7}, {"HScroll23", 25}});
    const std::vector<float> samples = renderPanel(vibrato, kA4, 1.5);
    // 80 cents at 6 Hz: the pitch over the first 0.4 s (before the 0.5 s
    // delay) is steady, later it wanders by tens of cents.
    const auto pitchAt = [&](double from, double seconds) {
        return pitchOf(std::span(samples).subspan(static_cast<std::size_t>(from * kRate),
                                                  static_cast<std::size_t>(seconds * kRate)),
                       kRate);
    };
    // One 0.4 s window from 0.05 s, before the delay, must stay within 2 cents of A4.
    EXPECT_NEAR(centsBetween(440.0, pitchAt(0.05, 0.4)), 0.0, 2.0);
    double widest = 0;
    // 20 ms windows, a small part of a 6 Hz cycle (about 167 ms), so each catches the pitch near
    // one moment; the widest deviation is kept, not an average.
    for (double from = 0.6; from < 1.4; from += 0.02)
        widest = std::max(widest, std::abs(centsBetween(440.0, pitchAt(from, 0.02))));
    EXPECT_GT(widest, 30.0);
}

}  // namespace
}  // namespace velmora::synth::testing

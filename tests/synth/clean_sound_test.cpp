// What a musician hears wrong in a preview, measured from rendered audio: a
// lost peak, clipping chords, DC, a click when a note is stolen, feedback that
// changes with the rate, a note played at the wrong pitch.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>
#include <span>
#include <string_view>
#include <vector>

#include "harmonic_analysis.h"
#include "synth/fm_engine.h"
#include "synth/note_pictures.h"
#include "test_voices.h"

namespace velmora::synth::testing {
namespace {

constexpr std::array<std::string_view, 4> kWaves{"Sine", "Sq-sine", "Sine-half", "Sq-sine-half"};
// One note at full level and velocity: an eighth of full scale.
const double kOneNoteDbfs = 20.0 * std::log10(1.0 / 8.0);

// A carrier at full level with an instant attack and D1L 63: D1R decides how
// fast it falls from the peak.
PanelSnapshot fastDecayPanel(int decay1Rate)
{
    return with(sinePanel(), {{"HScroll14", decay1Rate}, {"HScroll18", 63}});
}

std::vector<float> renderInPieces(const PanelSnapshot& panel, std::size_t piece, double seconds = 0.05)
{
    FmEngine engine(kRate);
    engine.setVoice(synthVoiceFromPanel(panel));
    engine.noteOn(69, 127);
    std::vector<float> samples(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t start = 0; start < samples.size(); start += piece)
        engine.render(std::span(samples).subspan(start, std::min(piece, samples.size() - start)));
    return samples;
}

double largestStep(std::span<const float> samples)
{
    float largest = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        largest = std::max(largest, std::abs(samples[i] - samples[i - 1]));
    return largest;
}

double mean(std::span<const float> samples)
{
    return std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
}

std::span<const float> fromSecond(const std::vector<float>& samples, double seconds)
{
    return std::span(samples).subspan(static_cast<std::size_t>(seconds * kRate));
}

// What a full-level A4 with an instant attack and first decay rate `rate`
// (no key scaling) peaks at, worked out from the chips' published times: 96 dB
// of decay take 39.28064 s at rate 4, half as long every 4 steps. The sine
// starts at zero at key on and the decay begins a sample after it, so a fast
// decay has fallen some way by the sine's first crest.
double expectedPeakDbfs(int rate)
{
    const double dbPerSample = 96.0 / (39.28064 * std::exp2(-(rate - 4) / 4.0)) / kRate;
    double peak = 0;
    for (int n = 0; n < 200; ++n)
        peak = std::max(peak, std::abs(std::sin(2 * std::numbers::pi * 440.0 * n / kRate)) *
                                  std::pow(10.0, -dbPerSample * n / 20.0) / 8.0);
    return 20.0 * std::log10(peak);
}

// A fast first decay lost the peak: the envelope jumped a whole block ahead
// before the block played (-53 dBFS at D1R 63). It follows its curve sample by
// sample, however the sound is asked for.
TEST(CleanSoundTest, AFastFirstDecayKeepsItsPeakWhateverTheBlockSize)
{
    EXPECT_NEAR(peakDbfs(renderInPieces(fastDecayPanel(0), 512)), kOneNoteDbfs, 0.2);
    for (int rate : {40, 48, 56, 63}) {
        const double expected = expectedPeakDbfs(rate);
        for (std::size_t piece : {1u, 7u, 32u, 512u}) {
            SCOPED_TRACE("D1R " + std::to_string(rate) + ", rendered " + std::to_string(piece) + " at a time");
            EXPECT_NEAR(peakDbfs(renderInPieces(fastDecayPanel(rate), piece)), expected, 0.5);
        }
    }
}

// Eight notes at full level and velocity, each wave on both operators with
// the modulator loud: no chord reaches full scale; four stay well below it.
TEST(CleanSoundTest, EightNotesAtFullLevelNeverReachFullScale)
{
    const std::vector<int> eight{36, 43, 48, 52, 55, 60, 64, 67};
    for (std::string_view wave : kWaves) {
        SCOPED_TRACE(std::string(wave));
        const SynthVoice voice = synthVoiceFromPanel(withWaves(with(sinePanel(), {{"HScroll24", 80}}), wave, wave));
        const std::vector<float> chord = renderChord(voice, {.notes = eight, .holdSeconds = 1.0, .tailSeconds = 0});
        EXPECT_LT(peakDbfs(chord), -0.1);
        const std::vector<float> four = renderChord(
            voice, {.notes = {48, 52, 55, 60}, .holdSeconds = 1.0, .tailSeconds = 0});
        EXPECT_LT(peakDbfs(four), -4.0);
    }
}

// A half-sine wave sat above zero: a chord of them clipped on one side.
TEST(CleanSoundTest, HalfWavesLeaveNoDcOnTheOutput)
{
    for (std::string_view wave : {"Sine-half", "Sq-sine-half"}) {
        SCOPED_TRACE(std::string(wave));
        const SynthVoice voice = synthVoiceFromPanel(withWaves(sinePanel(), "Sine", wave));
        const std::vector<float> one = renderChord(voice, {.notes = {69}, .holdSeconds = 2.0, .tailSeconds = 0});
        EXPECT_LT(std::abs(mean(fromSecond(one, 1.0))), 0.001);
        const std::vector<float> eight =
            renderChord(voice, {.notes = {48, 52, 55, 60, 64, 67, 72, 76}, .holdSeconds = 2.0, .tailSeconds = 0});
        EXPECT_LT(std::abs(mean(fromSecond(eight, 1.0))), 0.001);
        EXPECT_LT(peakDbfs(fromSecond(eight, 1.0)), -0.1) << "nothing clipped on one side";
    }
}

// A ninth note takes the oldest one's place: it fades out first, so the
// sound steps no more than a steady chord does from sample to sample.
TEST(CleanSoundTest, AStolenNoteFadesInsteadOfClicking)
{
    const SynthVoice voice = synthVoiceFromPanel(sinePanel());
    const std::vector<int> notes{60, 62, 64, 65, 67, 69, 71, 72, 74};
    const double stagger = 0.05;
    const std::vector<float> samples =
        renderChord(voice, {.notes = notes, .velocity = 40, .holdSeconds = 0.3, .tailSeconds = 0,
                            .staggerSeconds = stagger});
    const auto at = [](double seconds) { return static_cast<std::size_t>(seconds * kRate); };
    const std::span<const float> all(samples);
    const double steady = largestStep(all.subspan(at(7 * stagger + 0.01), at(stagger - 0.02)));
    const double steal = largestStep(all.subspan(at(8 * stagger - 0.001), at(0.01)));
    EXPECT_LT(steal / steady, 1.5) << "steady " << steady << ", at the steal " << steal;
}

// The share of a note's sound that is not its harmonics, below `bandHz`.
double noiseShareDb(const std::vector<float>& samples, double rate, double fundamentalHz, double bandHz)
{
    const std::span<const float> steadyPart = std::span(samples).subspan(static_cast<std::size_t>(0.1 * rate));
    const Spectrum spectrum = spectrumOf(steadyPart, rate);
    double total = 0, harmonics = 0;
    for (std::size_t bin = 1; bin < spectrum.magnitude.size() && static_cast<double>(bin) * spectrum.binHz < bandHz; ++bin)
        total += spectrum.magnitude[bin] * spectrum.magnitude[bin];
    for (int k = 1; k * fundamentalHz < bandHz; ++k) {
        const double magnitude = spectrum.magnitudeNear(k * fundamentalHz, 3);
        harmonics += magnitude * magnitude;
    }
    return 10.0 * std::log10(std::max(total - harmonics, 1e-30) / total);
}

// Below 10 kHz, which every rate from 22.05 kHz up carries, so that each rate
// is measured over the same band.
double feedbackNoiseDb(int feedback, double rate)
{
    const SynthVoice voice = synthVoiceFromPanel(with(sinePanel(), {{"HScroll24", 99}, {"HScroll26", feedback}}));
    return noiseShareDb(
        renderChord(voice, {.notes = {57}, .holdSeconds = 0.8, .tailSeconds = 0, .sampleRate = rate}), rate, 220.0,
        10000.0);
}

// Feedback 5 made noise at 48 kHz (-8 dB) and hardly any at 192 kHz (-26 dB);
// feedback 4 made -13.7 dB of it at 22.05 kHz, -23.6 at 48 and -32.9 at 80.
// Where feedback makes noise, it makes as much at every rate; where it does
// not, it does not at any.
TEST(CleanSoundTest, FeedbackSoundsAlikeAtEveryRate)
{
    constexpr std::array kRates{22050.0, 32000.0, 44100.0, 64000.0, 80000.0, 96000.0, 192000.0};
    for (int feedback : {4, 5, 7}) {
        const double at48 = feedbackNoiseDb(feedback, 48000);
        EXPECT_GT(at48, -30.0) << "feedback " << feedback << " is noisy";
        for (double rate : kRates)
            EXPECT_NEAR(feedbackNoiseDb(feedback, rate), at48, 2.0) << "feedback " << feedback << " at " << rate;
    }
    for (double rate : kRates)
        EXPECT_LT(feedbackNoiseDb(3, rate), -40.0) << "feedback 3 is clean at " << rate;
}

// At 8 kHz, C8 (4186 Hz) cannot be carried: it was played at 3920 Hz. It is
// left out; C7 (2093 Hz) plays at its own pitch.
TEST(CleanSoundTest, ANoteAboveWhatTheRateCarriesIsLeftOut)
{
    const SynthVoice voice = synthVoiceFromPanel(sinePanel());
    const std::vector<float> high =
        renderChord(voice, {.notes = {108}, .holdSeconds = 0.5, .tailSeconds = 0, .sampleRate = 8000});
    EXPECT_LT(peakDbfs(high), -90.0);
    const std::vector<float> lower =
        renderChord(voice, {.notes = {96}, .holdSeconds = 0.5, .tailSeconds = 0, .sampleRate = 8000});
    EXPECT_NEAR(pitchOf(lower, 8000), 2093.0, 2.0);
}

}  // namespace
}  // namespace velmora::synth::testing

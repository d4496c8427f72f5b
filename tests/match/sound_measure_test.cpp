#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "match/sound_measure.h"
#include "synth/fft.h"
#include "match/voice_search.h"
#include "synth/test_voices.h"

namespace velmora::match {
namespace {

using synth::testing::sinePanel;
using synth::testing::with;

std::vector<float> toneAt(double hz, double seconds, double level = 0.1)
{
    std::vector<float> samples(static_cast<std::size_t>(seconds * kMatchRate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(level * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kMatchRate));
    return samples;
}

std::vector<float> quieter(std::vector<float> samples, double db)
{
    for (float& s : samples)
        s = static_cast<float>(s * std::pow(10.0, -db / 20.0));
    return samples;
}

TEST(SoundMeasureTest, ASoundIsNothingFromItselfAndAQuieterCopyIsNearerThanAnotherSound)
{
    const MatchTarget target{.samples = {}, .note = 57, .pitchHz = 220, .holdSeconds = 0.6, .lengthSeconds = 0.9};
    const PanelSnapshot bright = with(sinePanel(), {{"HScroll24", 80}, {"HScroll4", 1}});
    const std::vector<float> sound = renderLikeTarget(bright, target);
    const SoundMeasure measure(pictureOf(sound));

    EXPECT_DOUBLE_EQ(measure.distanceTo(sound), 0.0);
    const double quieterCopy = measure.distanceTo(quieter(sound, 12.0));
    // The level set alike costs 0.05 a decibel, and nothing else differs.
    EXPECT_NEAR(quieterCopy, 0.6, 0.05);
    const double pureSine = measure.distanceTo(renderLikeTarget(sinePanel(), target));
    const double slowAttack = measure.distanceTo(renderLikeTarget(with(bright, {{"HScroll12", 20}, {"HScroll11", 20}}), target));
    const double octaveUp = measure.distanceTo(renderLikeTarget(with(bright, {{"HScroll4", 2}, {"HScroll3", 2}}), target));
    for (const double other : {pureSine, slowAttack, octaveUp})
        EXPECT_GT(other, 4.0 * quieterCopy);
}

TEST(SoundMeasureTest, TheNearerPitchAndLengthAreTheNearerSound)
{
    const SoundMeasure measure(pictureOf(toneAt(440.0, 0.5)));
    // A semitone is a fine band away, an octave far; silence is as far as
    // the whole sound is loud.
    const double semitone = measure.distanceTo(toneAt(466.16, 0.5));
    const double octave = measure.distanceTo(toneAt(880.0, 0.5));
    const double silence = measure.distanceTo(std::vector<float>(16000, 0.0f));
    EXPECT_LT(semitone, octave);
    EXPECT_LT(2.0 * measure.distanceTo(toneAt(440.0, 0.5, 0.025)), octave);
    EXPECT_GT(silence, semitone);
    // Half the length sounding is half the picture lost.
    EXPECT_LT(measure.distanceTo(toneAt(440.0, 0.45)), measure.distanceTo(toneAt(440.0, 0.25)));
}

}  // namespace
}  // namespace velmora::match

namespace velmora::synth {
namespace {

TEST(PowerSpectraTest, TwoRealFramesInOneTransformGiveEachItsOwnPower)
{
    // A sine of amplitude 1 on bin 8 of 64: (64 / 2)^2 there, nothing elsewhere;
    // a cosine of amplitude 0.5 on bin 3 beside it, and a constant 0.25 (bin 0: (64 * 0.25)^2).
    constexpr std::size_t kSize = 64;
    std::vector<float> a(kSize), b(kSize);
    for (std::size_t i = 0; i < kSize; ++i) {
        const double turn = 2.0 * std::numbers::pi * static_cast<double>(i) / kSize;
        a[i] = static_cast<float>(std::sin(8 * turn));
        b[i] = static_cast<float>(0.5 * std::cos(3 * turn) + 0.25);
    }
    PowerSpectra spectra(kSize);
    std::vector<float> powerA(spectra.bins()), powerB(spectra.bins());
    spectra.ofTwo(a, b, powerA, powerB);
    for (std::size_t bin = 0; bin < spectra.bins(); ++bin) {
        EXPECT_NEAR(powerA[bin], bin == 8 ? 1024.0 : 0.0, 1e-2) << bin;
        EXPECT_NEAR(powerB[bin], bin == 3 ? 256.0 : bin == 0 ? 256.0 : 0.0, 1e-2) << bin;
    }
}

// Against the plain transform, at the sizes the measure uses: noise in,
// every bin's power alike to a part in ten thousand of the loudest.
TEST(PowerSpectraTest, EveryBinIsWhatThePlainTransformGives)
{
    for (const std::size_t size : {std::size_t{256}, std::size_t{2048}}) {
        std::mt19937 draw(static_cast<unsigned>(size));
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        std::vector<float> a(size), b(size);
        std::vector<std::complex<double>> plainA(size), plainB(size);
        for (std::size_t i = 0; i < size; ++i) {
            a[i] = noise(draw);
            b[i] = noise(draw);
            plainA[i] = a[i];
            plainB[i] = b[i];
        }
        fft(plainA);
        fft(plainB);
        PowerSpectra spectra(size);
        std::vector<float> powerA(spectra.bins()), powerB(spectra.bins());
        spectra.ofTwo(a, b, powerA, powerB);
        double loudest = 0;
        for (std::size_t bin = 0; bin < spectra.bins(); ++bin)
            loudest = std::max({loudest, std::norm(plainA[bin]), std::norm(plainB[bin])});
        for (std::size_t bin = 0; bin < spectra.bins(); ++bin) {
            EXPECT_NEAR(powerA[bin], std::norm(plainA[bin]), 1e-4 * loudest) << size << " bin " << bin;
            EXPECT_NEAR(powerB[bin], std::norm(plainB[bin]), 1e-4 * loudest) << size << " bin " << bin;
        }
    }
}

}  // namespace
}  // namespace velmora::synth

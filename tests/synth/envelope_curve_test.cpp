// The envelope pictures: stages, times and agreement with what is heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "harmonic_analysis.h"
#include "synth/note_pictures.h"
#include "test_voices.h"

namespace velmora::synth::testing {
namespace {

// AR 36: the OPL2's published 2826 ms attack at rate 4 halved eight times,
// 11.0 ms. D1R 40: 96 dB in 39.28 s / 2^9 = 76.7 ms, so D1L 20 (30 dB) is
// reached 24.0 ms after the peak. RR 10: effective rate 42, 96 dB in 39.28 s
// / 2^9.5 = 54.2 ms.
PanelSnapshot shapedPanel()
{
    return with(sinePanel(), {{"HScroll12", 36}, {"HScroll14", 40}, {"HScroll18", 20}, {"HScroll16", 10},
                              {"HScroll20", 10}});
}

constexpr double kHold = 0.3;

std::vector<EnvelopePoint> carrierCurve()
{
    return envelopeCurve(synthVoiceFromPanel(shapedPanel()), kCarrier, 69, kHold, 0.5, 5000);
}

double firstSecondsIn(const std::vector<EnvelopePoint>& curve, EnvelopeStage stage)
{
    const auto found = std::ranges::find(curve, stage, &EnvelopePoint::stage);
    return found == curve.end() ? -1 : found->seconds;
}

TEST(EnvelopeCurveTest, StagesComeInOrderAtTheirWorkedOutTimes)
{
    const std::vector<EnvelopePoint> curve = carrierCurve();
    ASSERT_FALSE(curve.empty());
    EXPECT_EQ(curve.front().stage, EnvelopeStage::Attack);
    EXPECT_NEAR(firstSecondsIn(curve, EnvelopeStage::Decay1), 0.0110, 0.0002);
    EXPECT_NEAR(firstSecondsIn(curve, EnvelopeStage::Decay2), 0.0110 + 0.0240, 0.0003);
    EXPECT_NEAR(firstSecondsIn(curve, EnvelopeStage::Release), kHold, 0.0002);
    EXPECT_EQ(curve.back().stage, EnvelopeStage::Off);
    EXPECT_TRUE(std::ranges::is_sorted(curve, {}, &EnvelopePoint::seconds));
}

TEST(EnvelopeCurveTest, TheReleaseFallsAtItsRate)
{
    const std::vector<EnvelopePoint> curve = carrierCurve();
    const auto atRelease = std::ranges::find(curve, EnvelopeStage::Release, &EnvelopePoint::stage);
    ASSERT_NE(atRelease, curve.end());
    // From where D2R left it to 96 dB, at 96 dB in 54.2 ms.
    const double expectedSeconds = (96.0 - atRelease->envelopeDb) / 96.0 * 0.0542;
    EXPECT_NEAR(firstSecondsIn(curve, EnvelopeStage::Off) - kHold, expectedSeconds, 0.0005);
}

// The loudest point of the curve within a window, as an analyser's peak meter sees it.
double loudestDbWithin(const std::vector<EnvelopePoint>& curve, double from, double to)
{
    double loudest = 200;
    for (const EnvelopePoint& point : curve)
        if (point.seconds >= from && point.seconds <= to)
            loudest = std::min(loudest, point.envelopeDb);
    return -loudest;
}

TEST(EnvelopeCurveTest, TheCurveIsWhatTheNoteSoundsLike)
{
    const std::vector<EnvelopePoint> curve = carrierCurve();
    const std::vector<float> samples = renderPanel(shapedPanel(), 69, kHold, 0.2);
    constexpr double kWindow = 0.0025;
    constexpr double kStep = 0.001;
    const std::vector<double> heard = amplitudeEnvelope(samples, kRate, kWindow, kStep);
    const double heardPeak = *std::ranges::max_element(heard);
    for (double seconds : {0.05, 0.1, 0.2, 0.28, 0.305, 0.32}) {
        const double heardDb = decibels(heard[static_cast<std::size_t>(std::lround(seconds / kStep))] / heardPeak);
        EXPECT_NEAR(heardDb, loudestDbWithin(curve, seconds, seconds + kWindow), 1.5) << "at " << seconds << " s";
    }
}

TEST(EnvelopeCurveTest, AmplitudeCarriesTheOperatorsLevel)
{
    const SynthVoice voice = synthVoiceFromPanel(with(sinePanel(), {{"HScroll25", 79}}));
    const std::vector<EnvelopePoint> curve = envelopeCurve(voice, kCarrier, 69, 0.1, 0.2, 200);
    ASSERT_GT(curve.size(), 10u);
    EXPECT_NEAR(decibels(curve[5].amplitude), -15.0, 0.01);  // 20 steps of 0.75 dB
    const SynthVoice silent = synthVoiceFromPanel(with(sinePanel(), {{"HScroll25", 0}}));
    EXPECT_EQ(envelopeCurve(silent, kCarrier, 69, 0.1, 0.2, 200)[5].amplitude, 0.0);
}

}  // namespace
}  // namespace velmora::synth::testing

// The resampler between the engine's rate and the output's: a tone the output
// carries keeps its pitch and level, one above half the output's rate is not
// folded back into what is heard, and rendering in pieces changes nothing.
#include "synth/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "harmonic_analysis.h"

namespace velmora::synth::testing {
namespace {

constexpr double kFrom = 48000.0;

std::vector<float> resampledTone(double hz, double to, std::size_t frames, std::size_t piece)
{
    Resampler resampler;
    resampler.configure(kFrom, to);
    long long made = 0;
    const auto tone = [&](float* into, int count) {
        for (int i = 0; i < count; ++i, ++made)
            into[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(made) / kFrom));
    };
    std::vector<float> out(frames);
    for (std::size_t at = 0; at < frames; at += piece)
        resampler.render(std::span(out).subspan(at, std::min(piece, frames - at)), tone);
    return out;
}

struct ToneCase {
    double hz;
    double to;
};

TEST(ResamplerTest, AToneTheOutputCarriesKeepsItsPitchAndLevel)
{
    for (const ToneCase tone : {ToneCase{1000, 44100}, {9000, 22050}, {18000, 44100}, {440, 96000}, {20000, 192000}}) {
        const std::vector<float> out = resampledTone(tone.hz, tone.to, static_cast<std::size_t>(tone.to / 2), 256);
        const std::span<const float> steady = std::span(out).subspan(out.size() / 4);
        EXPECT_NEAR(pitchOf(steady, tone.to), tone.hz, tone.hz * 1e-4) << tone.hz << " Hz at " << tone.to;
        EXPECT_NEAR(peakDbfs(steady), decibels(0.5), 0.1) << tone.hz << " Hz at " << tone.to;
    }
}

// 23 kHz at 44.1 kHz would fold back to 21.1 kHz; 15 kHz at 22.05 to 7.05 kHz.
TEST(ResamplerTest, AToneAboveHalfTheOutputsRateIsNotFoldedBack)
{
    for (const ToneCase tone : {ToneCase{23500, 44100}, {15000, 22050}}) {
        const std::vector<float> out = resampledTone(tone.hz, tone.to, static_cast<std::size_t>(tone.to / 2), 256);
        EXPECT_LT(peakDbfs(std::span(out).subspan(out.size() / 4)), decibels(0.5) - 60.0) << tone.hz << " Hz at " << tone.to;
    }
}

TEST(ResamplerTest, RenderingInPiecesOfAnySizeGivesTheSameSamples)
{
    const std::vector<float> whole = resampledTone(1234, 44100, 10000, 10000);
    for (std::size_t piece : {1u, 7u, 64u, 1000u})
        EXPECT_EQ(resampledTone(1234, 44100, 10000, piece), whole) << "pieces of " << piece;
}

}  // namespace
}  // namespace velmora::synth::testing

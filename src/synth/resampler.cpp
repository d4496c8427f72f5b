#include "resampler.h"

#include <algorithm>
#include <memory>
#include <numbers>

namespace velmora::synth {

namespace {

// How wide the kernel is and where it cuts, for each use.
struct KernelShape {
    // Output samples either side of an output sample the kernel spans: with
    // the window below, what folds back lies some 70 dB down.
    double outputSamplesEachSide;
    // The cutoff (its half-gain point), as a share of half the lower rate.
    double cutoffShare;
};

// Heard: the transition runs some 2 kHz either side at 44.1 kHz, so what
// folds back from above half the rate lands above 21 kHz, out of hearing.
constexpr KernelShape kForListening{24, 0.96};
// Measured at 32 kHz: the transition runs from about 12.5 to 19.5 kHz, so
// what folds back lands above the 12 kHz the match reads. From 48 kHz that
// is 16 input samples either side: 32 taps, whole rounds of eight products.
constexpr KernelShape kForMeasuring{32.0 / 3.0, 1.0};
constexpr double kKaiserBeta = 7.0;

// The zeroth-order modified Bessel function of the first kind, by its series.
double besselI0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

double sinc(double x)
{
    return x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

}  // namespace

void Resampler::configure(double inputRate, double outputRate, Resampling use)
{
    // Every sound heard for the collection makes an engine at 44.1 kHz: the
    // kernel made last on this thread is copied rather than made again.
    thread_local std::unique_ptr<Resampler> lastMade;
    if (lastMade && lastMade->madeFor_ == std::tuple{inputRate, outputRate, use}) {
        *this = *lastMade;
        reset();
        return;
    }
    makeKernel(inputRate, outputRate, use);
    reset();
    lastMade = std::make_unique<Resampler>(*this);
}

void Resampler::makeKernel(double inputRate, double outputRate, Resampling use)
{
    madeFor_ = {inputRate, outputRate, use};
    const KernelShape& shape = use == Resampling::ForMeasuring ? kForMeasuring : kForListening;
    step_ = inputRate / outputRate;
    const double narrowing = std::min(1.0, outputRate / inputRate);
    halfWidth_ = std::min(shape.outputSamplesEachSide / narrowing, static_cast<double>(kMostHalfWidth));
    halfWidthWhole_ = static_cast<long long>(std::ceil(halfWidth_));
    // Cycles per input sample at the cutoff; the kernel's sum over whole
    // input samples is then one, so a steady input comes out at its level.
    const double cutoff = 0.5 * shape.cutoffShare * narrowing;
    const double windowScale = besselI0(kKaiserBeta);
    const auto weight = [&](double distance) {
        const double across = std::abs(distance) / halfWidth_;
        return across >= 1.0 ? 0.0f
                             : static_cast<float>(2 * cutoff * sinc(2 * cutoff * distance) *
                                                  besselI0(kKaiserBeta * std::sqrt(1 - across * across)) / windowScale);
    };
    taps_ = static_cast<int>(2 * halfWidthWhole_);
    for (int phase = 0; phase <= kKernelSteps; ++phase) {
        kernel_[phase].fill(0.0f);
        // Tap j reads input sample whole - halfWidth + 1 + j.
        for (int tap = 0; tap < taps_; ++tap)
            kernel_[phase][tap] =
                weight(static_cast<double>(phase) / kKernelSteps + static_cast<double>(halfWidthWhole_ - 1 - tap));
    }
}

void Resampler::reset()
{
    // The input before the start is silence: the buffer begins with a half
    // width of it, so the first output sample has all it needs behind it.
    buffer_.fill(0.0f);
    bufferStart_ = -halfWidthWhole_ - 1;
    filled_ = static_cast<int>(halfWidthWhole_) + 1;
    whole_ = 0;
    fraction_ = 0;
}

void Resampler::dropWhatIsBehind()
{
    const long long keepFrom = whole_ - halfWidthWhole_ - 1;
    const auto drop = static_cast<int>(std::clamp<long long>(keepFrom - bufferStart_, 0, filled_));
    std::copy(buffer_.begin() + drop, buffer_.begin() + filled_, buffer_.begin());
    filled_ -= drop;
    bufferStart_ += drop;
}

namespace {

// Eight sums side by side, so that the additions overlap, and eight
// products at once on a processor with AVX2 (chosen when the program loads).
__attribute__((target_clones("avx2", "default"))) float dot(const float* __restrict__ weights,
                                                            const float* __restrict__ input, int count)
{
    std::array<float, 8> sums{};
    int i = 0;
    for (; i + 8 <= count; i += 8)
        for (int lane = 0; lane < 8; ++lane)
            sums[static_cast<std::size_t>(lane)] += weights[i + lane] * input[i + lane];
    for (; i < count; ++i)
        sums[0] += weights[i] * input[i];
    return ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
}

}  // namespace

// Between the two phases either side of where the output sample lies.
float Resampler::sampleAtNow() const
{
    const float* input = buffer_.data() + (whole_ - halfWidthWhole_ + 1 - bufferStart_);
    const double at = fraction_ * kKernelSteps;
    const auto phase = static_cast<int>(at);
    const auto part = static_cast<float>(at - phase);
    const float before = dot(kernel_[static_cast<std::size_t>(phase)].data(), input, taps_);
    // On a phase of the table exactly, as every sample is between rates in a
    // small ratio (48 to 32 or 96 kHz), the one read is all.
    if (part == 0.0f)
        return before;
    const float after = dot(kernel_[static_cast<std::size_t>(phase) + 1].data(), input, taps_);
    return before + (after - before) * part;
}

}  // namespace velmora::synth

#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <tuple>
#include <utility>

namespace velmora::synth {

// What a resampled sound is for. Heard, nothing may fold back into hearing.
// Measured (by the match, which reads nothing above 12 kHz), a kernel a
// third as long does: what it lets fold back lands above 12.4 kHz at 32 kHz.
enum class Resampling { ForListening, ForMeasuring };

// Turns a stream at one rate into the same sound at another: each output
// sample is the input seen through a windowed sinc whose cutoff lies below
// half the lower of the two rates, so nothing above what the output carries
// folds back into what is heard. Fixed-size tables and buffer: configure()
// is for setting up; render() allocates nothing, fit for an audio callback.
class Resampler {
public:
    // The most input a render() pulls at a time.
    static constexpr int kPullFrames = 32;

    void configure(double inputRate, double outputRate, Resampling use = Resampling::ForListening);
    // Forgets what was heard: the next output starts from silence.
    void reset();

    // Fills `out`, calling `pull(float* into, int frames)` for input as it
    // needs it. It pulls no further than the span's last sample reads, so that
    // what the source does between renders (a note played) is heard a fixed
    // half kernel later, not up to a pull's length more.
    template <class Pull>
    void render(std::span<float> out, Pull&& pull)
    {
        if (out.empty())
            return;
        const double lastOffset = fraction_ + step_ * static_cast<double>(out.size() - 1);
        const long long inputEnd = whole_ + static_cast<long long>(std::floor(lastOffset)) + halfWidthWhole_ + 1;
        for (float& sample : out) {
            while (bufferStart_ + filled_ <= whole_ + halfWidthWhole_) {
                const long long missing = inputEnd - (bufferStart_ + filled_);
                pullInto(pull, static_cast<int>(std::clamp<long long>(missing, 1, kPullFrames)));
            }
            sample = sampleAtNow();
            fraction_ += step_;
            const double whole = std::floor(fraction_);
            whole_ += static_cast<long long>(whole);
            fraction_ -= whole;
        }
    }

private:
    // Input samples either side of an output sample at the lowest output rates.
    static constexpr int kMostHalfWidth = 64;
    // The kernel's phases per input sample, read between.
    static constexpr int kKernelSteps = 32;
    static constexpr int kMostTaps = 2 * kMostHalfWidth;
    static constexpr int kBufferSize = 4 * kMostHalfWidth + 2 * kPullFrames;

    template <class Pull>
    void pullInto(Pull& pull, int frames)
    {
        if (filled_ + frames > kBufferSize)
            dropWhatIsBehind();
        pull(buffer_.data() + filled_, frames);
        filled_ += frames;
    }
    void makeKernel(double inputRate, double outputRate, Resampling use);
    void dropWhatIsBehind();
    float sampleAtNow() const;

    // For each phase (a fraction of an input sample, in kKernelSteps), the
    // weight of each input sample an output sample at that phase reads.
    std::array<std::array<float, kMostTaps>, kKernelSteps + 1> kernel_{};
    std::array<float, kBufferSize> buffer_{};
    std::tuple<double, double, Resampling> madeFor_{};  // the rates and use the kernel is for
    double step_ = 1;        // input samples per output sample
    double halfWidth_ = 1;   // in input samples
    long long halfWidthWhole_ = 1;
    int taps_ = 2;
    long long bufferStart_ = 0;  // the input sample buffer_[0] holds
    int filled_ = 0;
    long long whole_ = 0;    // where the next output sample lies in the input
    double fraction_ = 0;
};

}  // namespace velmora::synth

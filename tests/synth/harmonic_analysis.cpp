/*
 * Computes spectra, pitch and level measures of rendered samples for the tests. spectrumOf applies
 * a Hann window to the first power-of-two samples, transforms them with the in-place radix-2 FFT
 * and scales the bins; Spectrum then reads tones, peaks and the centroid from those bins. pitchOf
 * takes the strongest bin from that spectrum and refines it by evaluating the windowed DTFT
 * directly at frequencies between the neighbouring bins. The remaining functions work on samples
 * alone, and no call keeps state between calls.
 */
#include "harmonic_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace velmora::synth::testing {
namespace {

using Complex = std::complex<double>;

// Radix-2, in place; `values.size()` is a power of two.
void fft(std::vector<Complex>& values)
{
    // Bit-reversal permutation: j holds i's bit-reversed index, advanced by a carry that runs from
    // the top bit down; swapping only when i < j swaps each pair once. For n = 8, i = 1 gives j =
    // 4 and i = 3 gives j = 6.
    const std::size_t n = values.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(values[i], values[j]);
    }
    // Each pass merges pairs of transforms of length/2 into one of length; turn is e^(-2 pi i /
    // length), and w steps through its powers.
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const Complex turn = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(length));
        for (std::size_t start = 0; start < n; start += length) {
            Complex w = 1;
            for (std::size_t k = 0; k < length / 2; ++k) {
                const Complex even = values[start + k];
                const Complex odd = values[start + k + length / 2] * w;
                values[start + k] = even + odd;
                values[start + k + length / 2] = even - odd;
                w *= turn;
            }
        }
    }
}

double hann(std::size_t i, std::size_t n)
{
    // Divides by n rather than n - 1: zero at i = 0, one at i = n/2.
    return 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
}

std::size_t powerOfTwoIn(std::size_t size)
{
    std::size_t n = 1;
    // The largest power of two not above size: 1000 gives 512, and 0 gives 1.
    while (n * 2 <= size)
        n *= 2;
    return n;
}

// |DTFT| of the windowed piece at one frequency.
double windowedMagnitudeAt(std::span<const float> samples, double hz, double sampleRate)
{
    const double step = 2 * std::numbers::pi * hz / sampleRate;
    Complex sum = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
        sum += hann(i, samples.size()) * samples[i] * std::polar(1.0, -step * static_cast<double>(i));
    return std::abs(sum);
}

}  // namespace

double Spectrum::magnitudeNear(double hz, int binsAround) const
{
    // Bins past either end are skipped. For 440 Hz with bins of 48000 / 32768 = 1.465 Hz, the
    // centre is bin 300 and bins 298 to 302 are summed.
    const auto centre = static_cast<long>(std::lround(hz / binHz));
    double squares = 0;
    for (long bin = centre - binsAround; bin <= centre + binsAround; ++bin)
        if (bin >= 0 && bin < static_cast<long>(magnitude.size()))
            squares += magnitude[bin] * magnitude[bin];
    return std::sqrt(squares);
}

double Spectrum::strongestHz(double lowestHz) const
{
    // Bin 0 is skipped by the default of 20 Hz; max_element returns the lowest of equal bins.
    const auto first = static_cast<std::size_t>(std::ceil(lowestHz / binHz));
    const auto strongest = std::max_element(magnitude.begin() + static_cast<long>(first), magnitude.end());
    return static_cast<double>(strongest - magnitude.begin()) * binHz;
}

double Spectrum::centroidHz() const
{
    double weighted = 0, total = 0;
    // Starts at bin 1, so DC does not pull the centroid down; an all-zero spectrum gives 0.
    for (std::size_t bin = 1; bin < magnitude.size(); ++bin) {
        weighted += magnitude[bin] * static_cast<double>(bin) * binHz;
        total += magnitude[bin];
    }
    return total > 0 ? weighted / total : 0;
}

Spectrum spectrumOf(std::span<const float> samples, double sampleRate)
{
    const std::size_t n = powerOfTwoIn(samples.size());
    std::vector<Complex> values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = hann(i, n) * samples[i];
    fft(values);
    // n/2 + 1 bins, from DC to the Nyquist frequency.
    Spectrum spectrum{std::vector<double>(n / 2 + 1), sampleRate / static_cast<double>(n)};
    for (std::size_t bin = 0; bin <= n / 2; ++bin)
        spectrum.magnitude[bin] = std::abs(values[bin]) * 2 / static_cast<double>(n);
    return spectrum;
}

double pitchOf(std::span<const float> samples, double sampleRate)
{
    const Spectrum spectrum = spectrumOf(samples, sampleRate);
    // The search bracket spans one bin on either side of the strongest bin.
    double low = spectrum.strongestHz() - spectrum.binHz, high = low + 2 * spectrum.binHz;
    // Golden-section search for the peak between the neighbouring bins.
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    // Each step keeps 0.618 of the bracket, so about 22 steps take 2.9 Hz down to 1e-4 Hz. Each
    // step makes two DTFT evaluations over every sample.
    while (high - low > 1e-4) {
        const double a = high - ratio * (high - low), b = low + ratio * (high - low);
        if (windowedMagnitudeAt(samples, a, sampleRate) > windowedMagnitudeAt(samples, b, sampleRate))
            high = b;
        else
            low = a;
    }
    return (low + high) / 2;
}

double decibels(double ratio)
{
    // The floor keeps silence finite, at -240 dB.
    return 20 * std::log10(std::max(ratio, 1e-12));
}

double centsBetween(double fromHz, double toHz)
{
    return 1200 * std::log2(toHz / fromHz);
}

float largestStep(std::span<const float> samples)
{
    float most = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        most = std::max(most, std::abs(samples[i] - samples[i - 1]));
    return most;
}

double peakDbfs(std::span<const float> samples)
{
    float peak = 0;
    for (float sample : samples)
        peak = std::max(peak, std::abs(sample));
    return decibels(peak);
}

std::vector<double> amplitudeEnvelope(std::span<const float> samples, double sampleRate, double windowSeconds,
                                      double stepSeconds)
{
    const auto window = static_cast<std::size_t>(windowSeconds * sampleRate);
    // The step is at least one sample, so the loop always advances. At 48 kHz, 2.5 ms windows are
    // 120 samples; a window longer than the samples gives an empty envelope.
    const auto step = std::max<std::size_t>(1, static_cast<std::size_t>(stepSeconds * sampleRate));
    std::vector<double> envelope;
    for (std::size_t start = 0; start + window <= samples.size(); start += step) {
        float peak = 0;
        for (std::size_t i = start; i < start + window; ++i)
            peak = std::max(peak, std::abs(samples[i]));
        envelope.push_back(peak);
    }
    return envelope;
}

}  // namespace velmora::synth::testing

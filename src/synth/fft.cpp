#include "fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace velmora::synth {

void fft(std::vector<std::complex<double>>& data)
{
    const std::size_t size = data.size();
    for (std::size_t i = 1, j = 0; i < size; ++i) {
        std::size_t bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    for (std::size_t length = 2; length <= size; length <<= 1) {
        const std::complex<double> turn = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(length));
        for (std::size_t start = 0; start < size; start += length) {
            std::complex<double> twiddle = 1.0;
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = data[start + k];
                const std::complex<double> odd = data[start + k + length / 2] * twiddle;
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
                twiddle *= turn;
            }
        }
    }
}

}  // namespace velmora::synth

namespace velmora::synth {

PowerSpectra::PowerSpectra(std::size_t size)
    : size_(size), reversed_(size), turnsRe_(size), turnsIm_(size), re_(size), im_(size)
{
    std::size_t bits = 0;
    while ((std::size_t{1} << bits) < size)
        ++bits;
    for (std::size_t i = 0; i < size; ++i) {
        std::size_t r = 0;
        for (std::size_t b = 0; b < bits; ++b)
            r |= ((i >> b) & 1U) << (bits - 1 - b);
        reversed_[i] = r;
    }
    // The turns of each stage one after another: a stage of blocks of
    // `length` reads its `length / 2` from `length / 2 - 1` on, in order.
    for (std::size_t length = 2; length <= size; length <<= 1)
        for (std::size_t k = 0; k < length / 2; ++k) {
            const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(length);
            turnsRe_[length / 2 - 1 + k] = static_cast<float>(std::cos(angle));
            turnsIm_[length / 2 - 1 + k] = static_cast<float>(std::sin(angle));
        }
}

namespace {

// One block of a stage: its odd half turned and folded into its even half.
// The halves and the turns never overlap, which the compiler is told so that
// it works several at once.
__attribute__((target_clones("avx2", "default"))) void butterflies(
    float* __restrict__ evenRe, float* __restrict__ evenIm, float* __restrict__ oddRe, float* __restrict__ oddIm,
    const float* __restrict__ turnRe, const float* __restrict__ turnIm, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k) {
        const float turnedRe = oddRe[k] * turnRe[k] - oddIm[k] * turnIm[k];
        const float turnedIm = oddRe[k] * turnIm[k] + oddIm[k] * turnRe[k];
        oddRe[k] = evenRe[k] - turnedRe;
        oddIm[k] = evenIm[k] - turnedIm;
        evenRe[k] += turnedRe;
        evenIm[k] += turnedIm;
    }
}

}  // namespace

// Real and imaginary parts in arrays of their own, and each stage's turns
// read straight through, eight at a time on a processor with AVX2 (chosen
// when the program loads).
void PowerSpectra::transform()
{
    float* const re = re_.data();
    float* const im = im_.data();
    const std::size_t size = size_;
    // Blocks of two turn by 1: a sum and a difference.
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const float sumRe = re[i] + re[i + 1], sumIm = im[i] + im[i + 1];
        re[i + 1] = re[i] - re[i + 1];
        im[i + 1] = im[i] - im[i + 1];
        re[i] = sumRe;
        im[i] = sumIm;
    }
    // Blocks of four turn by 1 and by -i: no product either.
    for (std::size_t i = 0; i + 3 < size; i += 4) {
        const float oddRe = im[i + 3], oddIm = -re[i + 3];
        const float evenRe = re[i], evenIm = im[i];
        re[i] = evenRe + re[i + 2];
        im[i] = evenIm + im[i + 2];
        re[i + 2] = evenRe - re[i + 2];
        im[i + 2] = evenIm - im[i + 2];
        re[i + 3] = re[i + 1] - oddRe;
        im[i + 3] = im[i + 1] - oddIm;
        re[i + 1] += oddRe;
        im[i + 1] += oddIm;
    }
    for (std::size_t length = 8; length <= size; length <<= 1) {
        const std::size_t half = length / 2;
        for (std::size_t start = 0; start < size; start += length)
            butterflies(re + start, im + start, re + start + half, im + start + half, turnsRe_.data() + half - 1,
                        turnsIm_.data() + half - 1, half);
    }
}

void PowerSpectra::ofTwo(std::span<const float> a, std::span<const float> b, std::span<float> powerA,
                         std::span<float> powerB)
{
    for (std::size_t i = 0; i < size_; ++i) {
        re_[reversed_[i]] = a[i];
        im_[reversed_[i]] = b[i];
    }
    transform();
    // X = A + iB with A and B the spectra of real frames: A = (X[k] + conj X[-k]) / 2, B = (X[k] - conj X[-k]) / 2i.
    for (std::size_t k = 0; k < bins(); ++k) {
        const std::size_t m = k == 0 ? 0 : size_ - k;
        const float aRe = 0.5f * (re_[k] + re_[m]), aIm = 0.5f * (im_[k] - im_[m]);
        const float bRe = 0.5f * (im_[k] + im_[m]), bIm = 0.5f * (re_[m] - re_[k]);
        powerA[k] = aRe * aRe + aIm * aIm;
        powerB[k] = bRe * bRe + bIm * bIm;
    }
}

}  // namespace velmora::synth

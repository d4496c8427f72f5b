#include "fft.h"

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
    : size_(size), reversed_(size), turnsRe_(size / 2), turnsIm_(size / 2), re_(size), im_(size)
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
    for (std::size_t k = 0; k < size / 2; ++k) {
        const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size);
        turnsRe_[k] = static_cast<float>(std::cos(angle));
        turnsIm_[k] = static_cast<float>(std::sin(angle));
    }
}

// Real and imaginary parts in arrays of their own, through local pointers:
// the loop then keeps everything in registers.
void PowerSpectra::transform()
{
    float* const re = re_.data();
    float* const im = im_.data();
    const float* const wr = turnsRe_.data();
    const float* const wi = turnsIm_.data();
    const std::size_t size = size_;
    for (std::size_t length = 2; length <= size; length <<= 1) {
        const std::size_t half = length / 2;
        const std::size_t stride = size / length;
        for (std::size_t start = 0; start < size; start += length) {
            for (std::size_t k = 0; k < half; ++k) {
                const std::size_t i = start + k, j = i + half;
                const float cr = wr[k * stride], ci = wi[k * stride];
                const float oddRe = re[j] * cr - im[j] * ci;
                const float oddIm = re[j] * ci + im[j] * cr;
                re[j] = re[i] - oddRe;
                im[j] = im[i] - oddIm;
                re[i] += oddRe;
                im[i] += oddIm;
            }
        }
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
        const std::size_t m = (size_ - k) % size_;
        const float aRe = 0.5f * (re_[k] + re_[m]), aIm = 0.5f * (im_[k] - im_[m]);
        const float bRe = 0.5f * (im_[k] + im_[m]), bIm = 0.5f * (re_[m] - re_[k]);
        powerA[k] = aRe * aRe + aIm * aIm;
        powerB[k] = bRe * bRe + bIm * bIm;
    }
}

}  // namespace velmora::synth

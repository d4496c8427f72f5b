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

PowerSpectra::PowerSpectra(std::size_t size) : size_(size), reversed_(size), turns_(size / 2), work_(size)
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
    for (std::size_t k = 0; k < size / 2; ++k)
        turns_[k] = std::complex<float>(std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size)));
}

void PowerSpectra::transform()
{
    for (std::size_t i = 0; i < size_; ++i)
        if (i < reversed_[i])
            std::swap(work_[i], work_[reversed_[i]]);
    for (std::size_t length = 2; length <= size_; length <<= 1) {
        const std::size_t half = length / 2;
        const std::size_t stride = size_ / length;
        for (std::size_t start = 0; start < size_; start += length) {
            for (std::size_t k = 0; k < half; ++k) {
                const std::complex<float> even = work_[start + k];
                const std::complex<float> odd = work_[start + k + half] * turns_[k * stride];
                work_[start + k] = even + odd;
                work_[start + k + half] = even - odd;
            }
        }
    }
}

void PowerSpectra::ofTwo(std::span<const float> a, std::span<const float> b, std::span<float> powerA,
                         std::span<float> powerB)
{
    for (std::size_t i = 0; i < size_; ++i)
        work_[i] = {a[i], b[i]};
    transform();
    // X = A + iB with A and B the spectra of real frames: A = (X[k] + conj X[-k]) / 2, B = (X[k] - conj X[-k]) / 2i.
    for (std::size_t k = 0; k < bins(); ++k) {
        const std::complex<float> x = work_[k];
        const std::complex<float> mirror = std::conj(work_[(size_ - k) % size_]);
        powerA[k] = std::norm(0.5f * (x + mirror));
        powerB[k] = std::norm(0.5f * (x - mirror));
    }
}

}  // namespace velmora::synth

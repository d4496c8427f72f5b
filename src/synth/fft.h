#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace velmora::synth {

// An in-place radix-2 FFT; the size is a power of two.
void fft(std::vector<std::complex<double>>& data);

}  // namespace velmora::synth

#include <complex>
#include <span>

namespace velmora::synth {

// The power spectra of real frames of one size, many times over: the bit
// order and the turns are worked out once, and two frames share one complex
// transform (one as its real part, the other as its imaginary part), so that
// a search that reads thousands of sounds pays half.
class PowerSpectra {
public:
    explicit PowerSpectra(std::size_t size);  // a power of two
    std::size_t size() const { return size_; }
    std::size_t bins() const { return size_ / 2 + 1; }

    // Power of bins 0..size/2 of `a` and `b` (each `size` samples, already
    // windowed) into `powerA` and `powerB` (each bins() long).
    void ofTwo(std::span<const float> a, std::span<const float> b, std::span<float> powerA, std::span<float> powerB);

private:
    void transform();
    std::size_t size_;
    std::vector<std::size_t> reversed_;
    std::vector<float> turnsRe_, turnsIm_;
    std::vector<float> re_, im_;
};

}  // namespace velmora::synth

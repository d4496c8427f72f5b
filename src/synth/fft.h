#pragma once

#include <complex>
#include <vector>

namespace velmora::synth {

// An in-place radix-2 FFT; the size is a power of two.
void fft(std::vector<std::complex<double>>& data);

}  // namespace velmora::synth

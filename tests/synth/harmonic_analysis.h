#pragma once

#include <span>
#include <vector>

namespace velmora::synth::testing {

// Magnitudes of a Hann-windowed DFT of the first power-of-two samples of a
// piece: what a spectrum analyser would show.
struct Spectrum {
    std::vector<double> magnitude;  // bins 0 .. size/2
    double binHz;

    // The amplitude of a tone at `hz`: the root of the summed squares of the
    // bins within `binsAround` of it, which Hann's main lobe keeps whatever
    // the tone's place between bins.
    double magnitudeNear(double hz, int binsAround = 2) const;
    // The strongest frequency above `lowestHz`, to the nearest bin.
    double strongestHz(double lowestHz = 20.0) const;
    // The magnitude-weighted mean frequency.
    double centroidHz() const;
};

Spectrum spectrumOf(std::span<const float> samples, double sampleRate);

// The strongest frequency of a piece, refined between bins by searching the
// windowed DTFT's peak: accurate to well under a cent for a steady tone.
double pitchOf(std::span<const float> samples, double sampleRate);

double decibels(double ratio);
double centsBetween(double fromHz, double toHz);
double peakDbfs(std::span<const float> samples);
// The most the samples move from one to the next: a sounding tone moves them,
// a high-pass letting go of an offset slowly hardly does.
float largestStep(std::span<const float> samples);

// The largest magnitude in each window of `windowSeconds`, stepping by
// `stepSeconds`: a note's amplitude envelope.
std::vector<double> amplitudeEnvelope(std::span<const float> samples, double sampleRate, double windowSeconds,
                                      double stepSeconds);

}  // namespace velmora::synth::testing

#pragma once

#include <array>
#include <string>
#include <vector>

#include "synth/note_pictures.h"
#include "synth/voice_model.h"

namespace velmora {

// What the preview window draws of a voice for one note: each operator's
// envelope over time, and one rendered note's waveform and spectrum. Plain
// C++, so that it can be worked out away from the window's thread.

struct EnvelopeTrace {
    std::vector<synth::EnvelopePoint> points;
    double attackSeconds = -1;  // when the peak is reached; -1 when it never is
};

struct SpectrumPoint {
    double harmonic;  // frequency over the note's
    double dbfs;
};

struct VoicePictures {
    synth::SynthVoice voice{};
    int note = 69;
    double holdSeconds = 0;  // the note off in the envelope picture
    double spanSeconds = 0;  // the envelope picture's width
    std::array<EnvelopeTrace, synth::kOperatorCount> envelopes;
    // A few periods of the note, from a rising zero crossing once both
    // operators have reached their peak.
    std::vector<float> waveform;
    double sampleRate = 0;
    std::vector<SpectrumPoint> spectrum;
};

// Whether two voices play alike, field for field.
bool sameVoice(const synth::SynthVoice& a, const synth::SynthVoice& b);

VoicePictures drawVoice(const synth::SynthVoice& voice, int note);

// The level of the spectrum's partial nearest `harmonic` (within a quarter
// harmonic), in dBFS: the energy under its peak, so a partial between FFT
// bins reads as much as one on a bin.
double partialDbfs(const VoicePictures& pictures, double harmonic);

// Scientific pitch: 60 is C4, 69 is A4.
std::string noteName(int note);
double noteHz(int note);

}  // namespace velmora

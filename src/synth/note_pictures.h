#pragma once

#include <vector>

#include "envelope.h"
#include "resampler.h"
#include "voice_model.h"

namespace velmora::synth {

// One note of a voice, rendered offline from the start: held for
// `holdSeconds`, then `tailSeconds` more after note off. Mono, within -1..1.
struct NoteRequest {
    int note = 60;
    int velocity = 127;
    double holdSeconds = 1.0;
    double tailSeconds = 1.0;
    double sampleRate = 48000.0;
    Resampling resampling = Resampling::ForListening;  // at a rate other than 48 kHz
};
std::vector<float> renderNote(const SynthVoice& voice, const NoteRequest& request);

// Notes of a voice together: the first at once, each next `staggerSeconds`
// after the one before (a ninth steals), all held until `holdSeconds` after
// the last one starts, then `tailSeconds` after their note off.
struct ChordRequest {
    std::vector<int> notes{60};
    int velocity = 127;
    double holdSeconds = 1.0;
    double tailSeconds = 1.0;
    double staggerSeconds = 0.0;
    double sampleRate = 48000.0;
    Resampling resampling = Resampling::ForListening;
};
std::vector<float> renderChord(const SynthVoice& voice, const ChordRequest& request);

// A point of an operator's envelope for a picture.
struct EnvelopePoint {
    double seconds;
    double envelopeDb;  // the envelope's own attenuation below its peak
    double amplitude;   // 0..1, with the operator's level and level key scaling applied
    EnvelopeStage stage;
};

// An operator's envelope for `note` held `holdSeconds`, as the engine plays
// it, in `points` even steps over `spanSeconds` (it stops early once the
// release ends).
std::vector<EnvelopePoint> envelopeCurve(const SynthVoice& voice, int operatorIndex, int note, double holdSeconds,
                                         double spanSeconds, int points = 1000);

}  // namespace velmora::synth

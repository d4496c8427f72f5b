#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "envelope.h"
#include "resampler.h"
#include "voice_model.h"

namespace velmora::synth {

inline constexpr int kPolyphony = 8;

struct SynthTables;

// What an operator's total level and level key scaling take off its output
// for `note`, in decibels; infinite at level 0, which is silent.
double operatorAttenuationDb(const OperatorParams& op, int note);

// Two-operator FM, eight notes at once, the oldest stolen first. Every call
// is for one thread (the audio thread, or one that renders offline); none of
// them allocates, locks or waits, and render() is fit for an audio callback.
//
// The envelopes move every sample. Each note is an eighth of full scale, as
// eight channels summed into one DAC, so eight notes at full level stay
// within it. A stolen note fades out before the new one starts in its place.
// The notes are made at 48 kHz whatever the output rate and resampled to it,
// so that a voice, its feedback above all, sounds alike at every rate. An
// operator above half the output's rate is left out rather than played at
// another pitch. A high-pass of a few hertz takes the DC of the half-sine
// waves off the output.
class FmEngine {
public:
    explicit FmEngine(double sampleRate, Resampling resampling = Resampling::ForListening);

    // Only while nothing renders: between streams, or before the first.
    void setSampleRate(double sampleRate);
    double sampleRate() const { return sampleRate_; }

    // Takes effect at once, on held and releasing notes too.
    void setVoice(const SynthVoice& voice);
    const SynthVoice& voice() const { return voice_; }

    // MIDI note numbers; velocity 1..127, 0 meaning note off.
    void noteOn(int note, int velocity);
    void noteOff(int note);
    void allNotesOff();  // releases every held note

    // Overwrites `out` with the next samples, mono, within -1..1.
    void render(std::span<float> out);

    int soundingNotes() const;

    // What one note at full level and velocity 127 peaks at, at most.
    static constexpr float kNoteGain = 1.0f / kPolyphony;
    // How long a stolen note takes to fade out.
    static constexpr double kStealFadeSeconds = 0.0015;

private:
    struct OperatorState {
        Envelope envelope;
        EnvelopeSlopes slopes;
        double cyclesPerSample = 0;
        double fixedAttenuationDb = 0;  // total level and level key scaling
        double extraDb = 0;             // fixed and tremolo, where the last block left them
        std::uint32_t phase = 0;
    };
    // A note waiting for the one it steals from to fade out.
    struct Pending {
        int number = 0;
        int velocity = 0;
        bool held = false;
    };
    struct Note {
        bool sounding = false;
        bool held = false;
        int number = 0;
        float outputGain = 0;
        std::uint64_t order = 0;
        std::int64_t age = 0;  // samples since note on
        std::array<OperatorState, kOperatorCount> operators{};
        float feedback1 = 0, feedback2 = 0;
        float fade = 1;        // below 1 while fading out for a stolen place
        std::optional<Pending> pending;
    };
    struct LfoValues {
        double vibratoRatio;  // before the delay
        double tremoloDb;
    };

    Note& noteToStart();
    void startNote(Note& note, int number, int velocity);
    void release(Note& note) const;
    void prepare(Note& note) const;
    LfoValues advanceLfo(int frames);
    struct Lane;
    Lane startLane(Note& note, int frames, const LfoValues& lfo);
    static void finishLane(const Lane& lane, int frames);
    void renderBlock(float* out, int frames, const LfoValues& lfo);
    void renderAtEngineRate(std::span<float> out);

    const SynthTables* tables_;
    double sampleRate_;
    Resampling resampling_;
    SynthVoice voice_{};
    std::array<Note, kPolyphony> notes_{};
    std::uint64_t noteOrder_ = 0;
    double vibratoPhase_ = 0;  // in cycles
    double tremoloPhase_ = 0;
    Resampler resampler_;
    bool resampled_ = false;   // the output's rate is not the engine's
    double carriedCycles_ = 0.5;  // the highest an operator may run, per engine sample
    float fadeStep_ = 0;       // a stolen note's fade, per sample
    // The high-pass that takes off DC: its coefficient, last input and output.
    double dcPole_ = 0;
    double dcLastIn_ = 0, dcLastOut_ = 0;
};

}  // namespace velmora::synth

#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "envelope.h"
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
class FmEngine {
public:
    explicit FmEngine(double sampleRate);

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

private:
    struct OperatorState {
        Envelope envelope;
        EnvelopeSlopes slopes;
        double cyclesPerSample = 0;
        double fixedAttenuationDb = 0;  // total level and level key scaling
        std::uint32_t phase = 0;
        float gain = 0;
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
    };
    struct LfoValues {
        double vibratoRatio;  // before the delay
        double tremoloDb;
    };

    Note& noteToStart();
    void prepare(Note& note) const;
    LfoValues advanceLfo(int frames);
    struct Lane;
    Lane startLane(Note& note, int frames, const LfoValues& lfo);
    static void finishLane(const Lane& lane, int frames);
    void renderBlock(float* out, int frames, const LfoValues& lfo);

    const SynthTables* tables_;
    double sampleRate_;
    SynthVoice voice_{};
    std::array<Note, kPolyphony> notes_{};
    std::uint64_t noteOrder_ = 0;
    double vibratoPhase_ = 0;  // in cycles
    double tremoloPhase_ = 0;
};

}  // namespace velmora::synth

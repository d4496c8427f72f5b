#pragma once

#include "voice_model.h"

namespace velmora::synth {

// Attenuation, in decibels, at which an operator counts as silent.
inline constexpr double kSilenceDb = 96.0;

enum class EnvelopeStage { Attack, Decay1, Decay2, Release, Off };

// An operator's envelope slopes for one note, per tick: per sample for the
// engine, per second for pictures (a "sample rate" of 1).
struct EnvelopeSlopes {
    bool attackInstant = false;
    double attackPerTick = 0;     // exponent of the approach to the peak; 0 never rises
    double decay1DbPerTick = 0;
    double decay1LevelDb = 0;
    double decay2DbPerTick = 0;
    double releaseDbPerTick = 0;
    double sustainReleaseDbPerTick = 0;
};

// The slopes the operator's rates, D1L and rate key scaling give `note`.
EnvelopeSlopes envelopeSlopes(const OperatorParams& op, int note, double ticksPerSecond);

// One operator's envelope, as attenuation below its peak.
class Envelope {
public:
    // Starts the attack from where the envelope stands (silence when it was off).
    void noteOn();
    // Starts the release, at SRR's slope with sustain on, else at RR's.
    void noteOff(bool sustain);
    // Moves on by `ticks` (a fraction is fine) and returns the attenuation.
    double advance(const EnvelopeSlopes& slopes, double ticks);

    EnvelopeStage stage() const { return stage_; }
    double attenuationDb() const { return db_; }

private:
    void fallTowards(double slope, double target, double& ticks);

    EnvelopeStage stage_ = EnvelopeStage::Off;
    double db_ = kSilenceDb;
    bool sustained_ = false;
};

}  // namespace velmora::synth

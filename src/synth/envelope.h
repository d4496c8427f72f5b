#pragma once

#include <algorithm>

#include "voice_model.h"

namespace velmora::synth {

// Attenuation, in decibels, at which an operator counts as silent.
inline constexpr double kSilenceDb = 96.0;
// The attack approaches the peak exponentially in decibels, as the chips'
// attack does; aiming this far past the peak makes it arrive in finite time.
inline constexpr double kAttackOvershootDb = 6.0;

enum class EnvelopeStage { Attack, Decay1, Decay2, Release, Off };

// An operator's envelope slopes for one note, per tick: per sample for the
// engine, per second for pictures (a "sample rate" of 1).
struct EnvelopeSlopes {
    bool attackInstant = false;
    double attackPerTick = 0;     // exponent of the approach to the peak; 0 never rises
    double attackFactorPerTick = 1;  // exp(-attackPerTick): one tick of the approach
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
    // Moves on by one tick, with no logarithm or exponential: the engine
    // calls it every sample. A stage that ends within the tick ends on its
    // level; the rest of the tick is not carried into the next stage.
    double step(const EnvelopeSlopes& slopes)
    {
        switch (stage_) {
        case EnvelopeStage::Attack:
            if (slopes.attackInstant) {
                reachPeak();
            } else {
                const double above = (db_ + kAttackOvershootDb) * slopes.attackFactorPerTick;
                if (above <= kAttackOvershootDb)
                    reachPeak();
                else
                    db_ = above - kAttackOvershootDb;
            }
            break;
        case EnvelopeStage::Decay1:
            db_ += slopes.decay1DbPerTick;
            if (db_ >= slopes.decay1LevelDb) {
                db_ = slopes.decay1LevelDb;
                stage_ = EnvelopeStage::Decay2;
            }
            break;
        case EnvelopeStage::Decay2:
            db_ = std::min(db_ + slopes.decay2DbPerTick, kSilenceDb);
            break;
        case EnvelopeStage::Release:
            db_ += sustained_ ? slopes.sustainReleaseDbPerTick : slopes.releaseDbPerTick;
            if (db_ >= kSilenceDb) {
                db_ = kSilenceDb;
                stage_ = EnvelopeStage::Off;
            }
            break;
        case EnvelopeStage::Off:
            break;
        }
        return db_;
    }
    // Back to silence and off, as a stolen note that has faded out.
    void silence()
    {
        stage_ = EnvelopeStage::Off;
        db_ = kSilenceDb;
    }

    EnvelopeStage stage() const { return stage_; }
    double attenuationDb() const { return db_; }

private:
    void fallTowards(double slope, double target, double& ticks);
    // The peak: decay 1 starts, at once when D1L is 0.
    void reachPeak()
    {
        db_ = 0;
        stage_ = EnvelopeStage::Decay1;
    }

    EnvelopeStage stage_ = EnvelopeStage::Off;
    double db_ = kSilenceDb;
    bool sustained_ = false;
};

}  // namespace velmora::synth

#include "envelope.h"

#include <algorithm>
#include <cmath>

namespace velmora::synth {
namespace {

// The OPL2's published times at effective rate 4 (its rate 1 without key
// scaling): the attack's rise, and 96 dB of decay. Every 4 effective steps halve them.
constexpr double kAttackSecondsAtRate4 = 2.82624;
constexpr double kDecaySecondsAtRate4 = 39.28064;
constexpr int kInstantAttackRate = 60;
constexpr int kHighestRate = 63;


// Key code: 4 to the octave, 0 to 31 over the keyboard's range.
int keyCode(int note)
{
    return std::clamp((note - 12) / 3, 0, 31);
}

int keyScalingOffset(int rateKeyScaling, int note)
{
    constexpr int kDeepestScaling = 4;
    return rateKeyScaling <= 0 ? 0 : keyCode(note) >> (kDeepestScaling - std::min(rateKeyScaling, kDeepestScaling));
}

// A rate of 0 stays 0: the stage never moves, as on the chips.
int effectiveRate(int rate, int offset)
{
    return rate <= 0 ? 0 : std::min(rate + offset, kHighestRate);
}

double halvings(int effective)
{
    return std::exp2(-(effective - 4) / 4.0);
}

double decayDbPerSecond(int effective)
{
    return effective == 0 ? 0.0 : kSilenceDb / (kDecaySecondsAtRate4 * halvings(effective));
}

// RR and SRR have four bits: effective rate 4 x R + 2.
int releaseRate(int rate)
{
    return 4 * rate + 2;
}

}  // namespace

EnvelopeSlopes envelopeSlopes(const OperatorParams& op, int note, double ticksPerSecond)
{
    const int offset = keyScalingOffset(op.rateKeyScaling, note);
    const int attack = effectiveRate(op.attackRate, offset);
    const double toPeak = std::log((kSilenceDb + kAttackOvershootDb) / kAttackOvershootDb);
    constexpr double kDecay1DbPerStep = 1.5;
    EnvelopeSlopes slopes;
    slopes.attackInstant = attack >= kInstantAttackRate;
    slopes.attackPerTick = attack == 0 ? 0.0 : toPeak / (kAttackSecondsAtRate4 * halvings(attack) * ticksPerSecond);
    slopes.attackFactorPerTick = std::exp(-slopes.attackPerTick);
    slopes.decay1DbPerTick = decayDbPerSecond(effectiveRate(op.decay1Rate, offset)) / ticksPerSecond;
    slopes.decay1LevelDb = std::min(kDecay1DbPerStep * op.decay1Level, kSilenceDb);
    slopes.decay2DbPerTick = decayDbPerSecond(effectiveRate(op.decay2Rate, offset)) / ticksPerSecond;
    slopes.releaseDbPerTick = decayDbPerSecond(effectiveRate(releaseRate(op.releaseRate), offset)) / ticksPerSecond;
    slopes.sustainReleaseDbPerTick =
        decayDbPerSecond(effectiveRate(releaseRate(op.sustainReleaseRate), offset)) / ticksPerSecond;
    return slopes;
}

void Envelope::noteOn()
{
    stage_ = EnvelopeStage::Attack;
}

void Envelope::noteOff(bool sustain)
{
    if (stage_ == EnvelopeStage::Off)
        return;
    stage_ = EnvelopeStage::Release;
    sustained_ = sustain;
}

// Falls linearly in decibels towards `target`; what the fall does not need
// stays in `ticks`. A slope of 0 holds the level for good.
void Envelope::fallTowards(double slope, double target, double& ticks)
{
    if (db_ >= target)
        return;
    if (slope <= 0) {
        ticks = 0;
        return;
    }
    const double used = std::min((target - db_) / slope, ticks);
    db_ = used < ticks ? target : std::min(db_ + slope * used, target);
    ticks -= used;
}

double Envelope::advance(const EnvelopeSlopes& slopes, double ticks)
{
    while (ticks > 0) {
        switch (stage_) {
        case EnvelopeStage::Attack: {
            if (slopes.attackInstant) {
                db_ = 0;
            } else {
                if (slopes.attackPerTick <= 0)
                    return db_;
                const double ticksToPeak = std::log((db_ + kAttackOvershootDb) / kAttackOvershootDb) / slopes.attackPerTick;
                if (ticksToPeak > ticks) {
                    db_ = (db_ + kAttackOvershootDb) * std::exp(-slopes.attackPerTick * ticks) - kAttackOvershootDb;
                    return db_;
                }
                ticks -= ticksToPeak;
                db_ = 0;
            }
            stage_ = EnvelopeStage::Decay1;
            break;
        }
        case EnvelopeStage::Decay1:
            fallTowards(slopes.decay1DbPerTick, slopes.decay1LevelDb, ticks);
            if (db_ >= slopes.decay1LevelDb)
                stage_ = EnvelopeStage::Decay2;
            break;
        case EnvelopeStage::Decay2:
            // Held at silence, the note still sounds on once a panel change makes it audible.
            fallTowards(slopes.decay2DbPerTick, kSilenceDb, ticks);
            if (db_ >= kSilenceDb)
                return db_;
            break;
        case EnvelopeStage::Release:
            fallTowards(sustained_ ? slopes.sustainReleaseDbPerTick : slopes.releaseDbPerTick, kSilenceDb, ticks);
            if (db_ >= kSilenceDb)
                stage_ = EnvelopeStage::Off;
            break;
        case EnvelopeStage::Off:
            return db_;
        }
    }
    return db_;
}

}  // namespace velmora::synth

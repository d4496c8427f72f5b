#include "fm_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace velmora::synth {

// The waves as tables of one cycle (with the first point again at the end,
// where a phase rounds up to it), and decibels of attenuation to gains in
// sixteenths of a decibel. 8192 points read at the nearest leave the
// rounding's noise some 70 dB down.
struct SynthTables {
    static constexpr int kWaveBits = 13;
    static constexpr int kWaveSize = 1 << kWaveBits;
    static constexpr int kGainStepsPerDb = 16;
    static constexpr int kGainSize = 128 * kGainStepsPerDb;

    std::array<std::array<float, kWaveSize + 1>, kWaveCount> waves{};
    std::array<float, kGainSize + 1> gainOfDb{};
};

namespace {

// The shapes of the wave lists, each built from the sine.
double shapeOf(Wave wave, double sine)
{
    switch (wave) {
    case Wave::Sine:
        return sine;
    case Wave::SquaredSine:
        return sine * std::abs(sine);
    case Wave::HalfSine:
        return std::max(sine, 0.0);
    case Wave::SquaredHalfSine:
        return sine > 0 ? sine * sine : 0.0;
    }
    return sine;
}

SynthTables makeTables()
{
    SynthTables tables;
    for (int wave = 0; wave < kWaveCount; ++wave) {
        for (int i = 0; i <= SynthTables::kWaveSize; ++i) {
            const double sine = std::sin(2 * std::numbers::pi * i / SynthTables::kWaveSize);
            tables.waves[wave][i] = static_cast<float>(shapeOf(static_cast<Wave>(wave), sine));
        }
    }
    for (int i = 0; i < SynthTables::kGainSize; ++i)
        tables.gainOfDb[i] = static_cast<float>(std::pow(10.0, -i / (20.0 * SynthTables::kGainStepsPerDb)));
    tables.gainOfDb[SynthTables::kGainSize] = 0;  // the end of the table is silence
    return tables;
}

// Built on first use, so that an editor that never previews never pays for them.
const SynthTables& synthTables()
{
    static const SynthTables tables = makeTables();
    return tables;
}

constexpr int kControlBlock = 32;  // samples between envelope and LFO updates
constexpr double kPhaseUnits = 4294967296.0;  // one cycle of a 32-bit phase

// A modulator at full level swings the carrier's phase by two cycles (4 pi).
constexpr float kModulationCycles = 2.0f;
constexpr double kLevelDbPerStep = 0.75;
constexpr int kLoudestLevel = 99;
constexpr double kLevelScalingDbPerOctaveStep = 0.5;
constexpr int kLevelScalingBreakNote = 60;
constexpr double kFineDetuneCents = 1.5;
constexpr double kCoarseDetuneCents = 600.0;
constexpr double kVibratoHz = 6.07;
constexpr double kTremoloHz = 3.7;
constexpr double kVibratoDelaySecondsPerStep = 0.02;
constexpr std::array<double, 8> kVibratoCents{0, 3.4, 6.7, 10, 14, 20, 40, 80};
constexpr std::array<double, 4> kTremoloDb{0, 1.4, 5.9, 11.8};
// Half a cycle a sample is the most a rate can carry: an operator at or above
// it would sound at another pitch, so it is left out.
constexpr double kNyquistCyclesPerSample = 0.5;
// The rate the notes are made at, whatever the output's: the feedback loop's
// one-sample delay and what folds back above half the rate shape the sound,
// so a sound made at the output's own rate would be cleaner at every rate
// above this and noisier below. The output is this resampled.
constexpr double kEngineRateHz = 48000.0;
// The DC blocker's corner.
constexpr double kDcCornerHz = 5.0;
// Eight notes at full level sum to full scale; the blocker's start-up adds up
// to about 2 % to that, so the output is scaled this much below it.
constexpr double kOutputHeadroom = 0.97;
// Attenuation beyond the gain table: silence, and finite, so ramps stay numbers.
constexpr double kBeyondSilenceDb = 200.0;

// Read between the table's sixteenths of a decibel, so a slow decay is smooth.
float gainOf(const SynthTables& tables, double db)
{
    const double index = std::max(db, 0.0) * SynthTables::kGainStepsPerDb;
    if (index >= SynthTables::kGainSize)
        return 0.0f;
    const int below = static_cast<int>(index);
    const auto fraction = static_cast<float>(index - below);
    return tables.gainOfDb[below] + (tables.gainOfDb[below + 1] - tables.gainOfDb[below]) * fraction;
}

float waveAt(const float* wave, std::uint32_t phase)
{
    constexpr int kFractionBits = 32 - SynthTables::kWaveBits;
    constexpr std::uint64_t kHalfStep = std::uint64_t{1} << (kFractionBits - 1);
    return wave[(phase + kHalfStep) >> kFractionBits];
}

// A phase offset in cycles, positive or negative, as 32-bit phase units.
std::uint32_t phaseOffset(float cycles)
{
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(cycles * static_cast<float>(kPhaseUnits)));
}

double noteHz(int note)
{
    return 440.0 * std::exp2((note - 69) / 12.0);
}

double operatorHz(const OperatorParams& op, int note)
{
    const double multiple = op.multiple == 0 ? 0.5 : op.multiple;
    const double cents = kFineDetuneCents * op.fineDetune + kCoarseDetuneCents * op.coarseDetune;
    return noteHz(note) * multiple * std::exp2(cents / 1200.0);
}

double levelScalingDb(const OperatorParams& op, int note)
{
    const double octaves = (note - kLevelScalingBreakNote) / 12.0;
    const int steps = octaves > 0 ? op.levelScalingHigh : op.levelScalingLow;
    return kLevelScalingDbPerOctaveStep * steps * std::abs(octaves);
}

}  // namespace

double operatorAttenuationDb(const OperatorParams& op, int note)
{
    if (op.level <= 0)
        return std::numeric_limits<double>::infinity();
    return kLevelDbPerStep * (kLoudestLevel - op.level) + levelScalingDb(op, note);
}

namespace {

// Feedback 1..7 swings the modulator's phase by pi/16 .. 4 pi; the two last
// samples are summed, so each counts half.
float feedbackCyclesPerSum(int feedback)
{
    return feedback <= 0 ? 0.0f : std::exp2(static_cast<float>(feedback - 1)) / 32.0f / 2.0f;
}

// A triangle from -1 to 1 and back over one cycle of `phase`.
double triangle(double phase)
{
    return 1.0 - 4.0 * std::abs(phase - 0.5);
}

}  // namespace

FmEngine::FmEngine(double sampleRate, Resampling resampling)
    : tables_(&synthTables()), sampleRate_(0), resampling_(resampling)
{
    setSampleRate(sampleRate);
}

void FmEngine::setSampleRate(double sampleRate)
{
    sampleRate_ = sampleRate;
    resampled_ = sampleRate != kEngineRateHz;
    if (resampled_)
        resampler_.configure(kEngineRateHz, sampleRate, resampling_);
    carriedCycles_ = kNyquistCyclesPerSample * std::min(1.0, sampleRate / kEngineRateHz);
    fadeStep_ = static_cast<float>(1.0 / (kStealFadeSeconds * kEngineRateHz));
    dcPole_ = std::exp(-2.0 * std::numbers::pi * kDcCornerHz / sampleRate);
    dcLastIn_ = dcLastOut_ = 0;
    for (Note& note : notes_)
        if (note.sounding)
            prepare(note);
}

void FmEngine::setVoice(const SynthVoice& voice)
{
    voice_ = voice;
    for (Note& note : notes_)
        if (note.sounding)
            prepare(note);
}

void FmEngine::prepare(Note& note) const
{
    for (int i = 0; i < kOperatorCount; ++i) {
        const OperatorParams& params = voice_.operators[i];
        OperatorState& op = note.operators[i];
        op.slopes = envelopeSlopes(params, note.number, kEngineRateHz);
        op.cyclesPerSample = operatorHz(params, note.number) / kEngineRateHz;
        op.fixedAttenuationDb = std::min(operatorAttenuationDb(params, note.number), kBeyondSilenceDb);
    }
}

FmEngine::Note& FmEngine::noteToStart()
{
    const auto silent = std::ranges::find(notes_, false, &Note::sounding);
    if (silent != notes_.end())
        return *silent;
    return *std::ranges::min_element(notes_, {}, &Note::order);
}

// A silent place starts the note at once; a sounding one (the oldest) fades
// out first, and the note starts there when it is silent.
void FmEngine::noteOn(int note, int velocity)
{
    if (velocity <= 0) {
        noteOff(note);
        return;
    }
    Note& place = noteToStart();
    place.order = ++noteOrder_;
    if (!place.sounding) {
        startNote(place, note, velocity);
        return;
    }
    place.held = false;
    place.pending = Pending{note, velocity, true};
}

void FmEngine::startNote(Note& note, int number, int velocity)
{
    note.sounding = true;
    note.held = true;
    note.number = number;
    note.outputGain = kNoteGain * static_cast<float>(std::min(velocity, 127)) / 127.0f;
    note.age = 0;
    note.feedback1 = note.feedback2 = 0;
    note.fade = 1;
    note.pending.reset();
    prepare(note);
    for (OperatorState& op : note.operators) {
        op.phase = 0;  // as the chips reset the phase at key on; the place is silent here
        op.extraDb = op.fixedAttenuationDb;
        op.envelope.noteOn();
    }
}

void FmEngine::noteOff(int note)
{
    for (Note& playing : notes_) {
        if (playing.pending && playing.pending->number == note)
            playing.pending->held = false;
        if (playing.sounding && playing.held && playing.number == note)
            release(playing);
    }
}

void FmEngine::release(Note& note) const
{
    note.held = false;
    for (OperatorState& op : note.operators)
        op.envelope.noteOff(voice_.sustain != 0);
}

void FmEngine::allNotesOff()
{
    for (Note& playing : notes_) {
        if (playing.pending)
            playing.pending->held = false;
        if (playing.sounding && playing.held)
            noteOff(playing.number);
    }
}

int FmEngine::soundingNotes() const
{
    return static_cast<int>(std::ranges::count(notes_, true, &Note::sounding));
}

FmEngine::LfoValues FmEngine::advanceLfo(int frames)
{
    const double cents = voice_.vibrato != 0 ? kVibratoCents[voice_.pitchModulationSensitivity & 7] : 0.0;
    const LfoValues values{std::exp2(cents * triangle(vibratoPhase_) / 1200.0),
                           kTremoloDb[voice_.amplitudeModulationSensitivity & 3] * (1 + triangle(tremoloPhase_)) / 2};
    vibratoPhase_ = std::fmod(vibratoPhase_ + kVibratoHz * frames / kEngineRateHz, 1.0);
    tremoloPhase_ = std::fmod(tremoloPhase_ + kTremoloHz * frames / kEngineRateHz, 1.0);
    return values;
}

void FmEngine::renderAtEngineRate(std::span<float> out)
{
    for (std::size_t start = 0; start < out.size(); start += kControlBlock) {
        const int frames = static_cast<int>(std::min<std::size_t>(kControlBlock, out.size() - start));
        renderBlock(out.data() + start, frames, advanceLfo(frames));
    }
}

void FmEngine::render(std::span<float> out)
{
    if (resampled_)
        resampler_.render(out, [this](float* into, int frames) { renderAtEngineRate({into, static_cast<std::size_t>(frames)}); });
    else
        renderAtEngineRate(out);
    // The DC blocker, a plain one-pole high-pass: what it holds after the
    // sound ends dies away slowly, never snapping to zero (a thump). Its
    // start-up can carry eight notes' sum past their own peak, so the output
    // keeps a little headroom; the clamp only guards.
    for (float& sample : out) {
        const double in = sample;
        dcLastOut_ = in - dcLastIn_ + dcPole_ * dcLastOut_;
        dcLastIn_ = in;
        sample = std::clamp(static_cast<float>(dcLastOut_ * kOutputHeadroom), -1.0f, 1.0f);
    }
}

// One sounding note's block in plain locals: the sample loop below runs
// every note side by side, so that the CPU overlaps their feedback chains,
// and `out` cannot alias what it reads.
struct FmEngine::Lane {
    Note* note;
    const float* modulatorWave;
    const float* carrierWave;
    std::array<double, kOperatorCount> extraDbEnd;
    std::array<float, kOperatorCount> extraGain, extraGainStep;
    std::array<float, kOperatorCount> audible;  // 0 for an operator above half the rate
    std::array<std::uint32_t, kOperatorCount> phase, increment;
    float feedback1, feedback2, outputGain, fade, fadeStep;
};

FmEngine::Lane FmEngine::startLane(Note& note, int frames, const LfoValues& lfo)
{
    const auto delay = static_cast<std::int64_t>(voice_.vibratoDelay * kVibratoDelaySecondsPerStep * kEngineRateHz);
    const double pitchRatio = note.age >= delay ? lfo.vibratoRatio : 1.0;
    const bool fading = note.pending.has_value();
    Lane lane{&note,
              tables_->waves[voice_.operators[kModulator].wave & 3].data(),
              tables_->waves[voice_.operators[kCarrier].wave & 3].data(),
              {}, {}, {}, {}, {}, {},
              note.feedback1, note.feedback2, note.outputGain, note.fade, fading ? fadeStep_ : 0.0f};
    for (int i = 0; i < kOperatorCount; ++i) {
        const OperatorState& op = note.operators[i];
        const double tremolo = voice_.operators[i].amplitudeModulation != 0 ? lfo.tremoloDb : 0.0;
        // Level and tremolo glide across the block in linear gain, so that a
        // jump (a level typed in, from silence to full) rises evenly rather
        // than landing in the block's last samples, and never clicks.
        lane.extraDbEnd[i] = op.fixedAttenuationDb + tremolo;
        lane.extraGain[i] = gainOf(*tables_, op.extraDb);
        lane.extraGainStep[i] = (gainOf(*tables_, lane.extraDbEnd[i]) - lane.extraGain[i]) / static_cast<float>(frames);
        const double cycles = op.cyclesPerSample * pitchRatio;
        // Left out when the output cannot carry it, though the engine could.
        lane.audible[i] = cycles < carriedCycles_ ? 1.0f : 0.0f;
        lane.phase[i] = op.phase;
        lane.increment[i] = static_cast<std::uint32_t>(std::min(cycles, kNyquistCyclesPerSample) * kPhaseUnits);
    }
    return lane;
}

void FmEngine::finishLane(const Lane& lane, int frames)
{
    Note& note = *lane.note;
    for (int i = 0; i < kOperatorCount; ++i) {
        // The glides end on their targets exactly, whatever rounding did on the way.
        note.operators[i].extraDb = lane.extraDbEnd[i];
        note.operators[i].phase = lane.phase[i];
    }
    note.feedback1 = lane.feedback1;
    note.feedback2 = lane.feedback2;
    note.fade = lane.fade;
    note.age += frames;
    if (note.operators[kCarrier].envelope.stage() == EnvelopeStage::Off)
        note.sounding = false;
}

void FmEngine::renderBlock(float* out, int frames, const LfoValues& lfo)
{
    std::array<Lane, kPolyphony> lanes;
    int count = 0;
    for (Note& note : notes_)
        if (note.sounding)
            lanes[count++] = startLane(note, frames, lfo);

    const float feedback = feedbackCyclesPerSum(voice_.feedback);
    for (int i = 0; i < frames; ++i) {
        float sum = 0;
        for (int n = 0; n < count; ++n) {
            Lane& lane = lanes[n];
            Note& note = *lane.note;
            std::array<float, kOperatorCount> gain;
            for (int op = 0; op < kOperatorCount; ++op) {
                OperatorState& state = note.operators[op];
                gain[op] = gainOf(*tables_, state.envelope.step(state.slopes)) * lane.extraGain[op] * lane.audible[op];
                lane.extraGain[op] += lane.extraGainStep[op];
            }
            const std::uint32_t feedbackPhase = phaseOffset(feedback * (lane.feedback1 + lane.feedback2));
            const float modulation = waveAt(lane.modulatorWave, lane.phase[kModulator] + feedbackPhase) * gain[kModulator];
            lane.feedback2 = lane.feedback1;
            lane.feedback1 = modulation;
            const float sample = waveAt(lane.carrierWave, lane.phase[kCarrier] + phaseOffset(modulation * kModulationCycles));
            sum += sample * gain[kCarrier] * lane.outputGain * lane.fade;
            lane.fade = std::max(0.0f, lane.fade - lane.fadeStep);
            lane.phase[kModulator] += lane.increment[kModulator];
            lane.phase[kCarrier] += lane.increment[kCarrier];
        }
        out[i] = sum;
    }

    for (int n = 0; n < count; ++n) {
        finishLane(lanes[n], frames);
        Note& note = *lanes[n].note;
        // Faded out: the stolen place is silent, and the waiting note starts there.
        if (note.pending && note.fade <= 0.0f) {
            const Pending next = *note.pending;
            for (OperatorState& op : note.operators)
                op.envelope.silence();
            startNote(note, next.number, next.velocity);
            if (!next.held)
                release(note);
        }
    }
}

}  // namespace velmora::synth

// The preview's engine rendering held notes at 48 kHz, as the audio callback
// asks for them (periods of 256 frames), and at 44.1 kHz, resampled. Targets: eight notes at least 200
// times faster than real time on one core, one note at least 1000 times.
//
// Beside the speed, how clean the sound is, measured from rendered audio:
// the peak of a fast first decay, the peaks of eight-note chords, the DC of a
// half-sine chord, and the step a stolen note leaves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "synth/fm_engine.h"
#include "synth/note_pictures.h"
#include "synth/voice_model.h"

namespace {

using namespace velmora::synth;

constexpr double kRate = 48000.0;
constexpr int kPeriod = 256;
constexpr int kPeriodsPerIteration = 188;  // about one second of sound

// Every part of the engine at work: a bright modulator with feedback,
// vibrato, tremolo on both operators, notes held without decay.
SynthVoice busyVoice()
{
    SynthVoice voice;
    for (OperatorParams& op : voice.operators) {
        op.level = 90;
        op.attackRate = 50;
        op.decay1Rate = 30;
        op.decay1Level = 8;
        op.amplitudeModulation = 1;
    }
    voice.operators[kModulator].multiple = 3;
    voice.operators[kModulator].wave = static_cast<int>(Wave::SquaredSine);
    voice.feedback = 5;
    voice.vibrato = 1;
    voice.pitchModulationSensitivity = 4;
    voice.amplitudeModulationSensitivity = 2;
    return voice;
}

void renderHeldNotes(benchmark::State& state, const char* counter, double rate = kRate)
{
    FmEngine engine(rate);
    engine.setVoice(busyVoice());
    for (int i = 0; i < state.range(0); ++i)
        engine.noteOn(48 + 5 * i, 100);
    std::vector<float> period(kPeriod);
    for (auto _ : state) {
        for (int p = 0; p < kPeriodsPerIteration; ++p) {
            engine.render(period);
            benchmark::DoNotOptimize(period.data());
        }
        benchmark::ClobberMemory();
    }
    if (engine.soundingNotes() != state.range(0))
        state.SkipWithError("a note stopped sounding");
    // Seconds of sound made per second of work.
    const double soundSeconds = static_cast<double>(kPeriod) * kPeriodsPerIteration / rate;
    state.counters[counter] =
        benchmark::Counter(soundSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void renderEightNotes(benchmark::State& state)
{
    renderHeldNotes(state, "realtime_factor_8_notes");
}
BENCHMARK(renderEightNotes)->Arg(8)->Unit(benchmark::kMillisecond);

void renderOneNote(benchmark::State& state)
{
    renderHeldNotes(state, "realtime_factor_1_note");
}
BENCHMARK(renderOneNote)->Arg(1)->Unit(benchmark::kMillisecond);

// At 44.1 kHz the notes are made at 48 and resampled: what that costs.
void renderEightNotesAt44100(benchmark::State& state)
{
    renderHeldNotes(state, "realtime_factor_8_notes_44100", 44100.0);
}
BENCHMARK(renderEightNotesAt44100)->Arg(8)->Unit(benchmark::kMillisecond);

// A carrier alone at full level, instant attack, the fastest release.
SynthVoice carrierVoice(Wave wave)
{
    SynthVoice voice;
    voice.operators[kCarrier].level = 99;
    voice.operators[kCarrier].wave = static_cast<int>(wave);
    return voice;
}

double peakDbfs(std::span<const float> samples)
{
    float peak = 0;
    for (float sample : samples)
        peak = std::max(peak, std::abs(sample));
    return 20.0 * std::log10(std::max(peak, 1e-12f));
}

double largestStep(std::span<const float> samples)
{
    float largest = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        largest = std::max(largest, std::abs(samples[i] - samples[i - 1]));
    return largest;
}

// A4 of a full-level carrier with D1L 63 and first decay rate `rate`,
// rendered `piece` samples at a time.
std::vector<float> decayingNote(int rate, std::size_t piece)
{
    SynthVoice voice = carrierVoice(Wave::Sine);
    voice.operators[kCarrier].decay1Rate = rate;
    voice.operators[kCarrier].decay1Level = 63;
    FmEngine engine(kRate);
    engine.setVoice(voice);
    engine.noteOn(69, 127);
    std::vector<float> samples(2400);
    for (std::size_t start = 0; start < samples.size(); start += piece)
        engine.render(std::span(samples).subspan(start, std::min(piece, samples.size() - start)));
    return samples;
}

void soundQuality(benchmark::State& state)
{
    constexpr std::array<Wave, 4> waves{Wave::Sine, Wave::SquaredSine, Wave::HalfSine, Wave::SquaredHalfSine};
    constexpr std::array<const char*, 4> chordCounters{"chord8_peak_dbfs_sine", "chord8_peak_dbfs_sq_sine",
                                                       "chord8_peak_dbfs_sine_half", "chord8_peak_dbfs_sq_sine_half"};
    const std::vector<int> eight{36, 43, 48, 52, 55, 60, 64, 67};
    std::array<double, 4> chordPeaks{};
    double chord4Peak = -200, dcMean = 0, stealRatio = 0, fastPeak = 0, slowPeak = 0, blockSpread = 0;
    for (auto _ : state) {
        slowPeak = peakDbfs(decayingNote(0, 256));
        fastPeak = peakDbfs(decayingNote(63, 256));
        double lowest = 0, highest = -200;
        for (std::size_t piece : {1u, 7u, 32u, 256u, 512u}) {
            const double peak = peakDbfs(decayingNote(63, piece));
            lowest = std::min(lowest, peak);
            highest = std::max(highest, peak);
        }
        blockSpread = highest - lowest;
        for (std::size_t w = 0; w < waves.size(); ++w) {
            SynthVoice voice = carrierVoice(waves[w]);
            voice.operators[kModulator] = voice.operators[kCarrier];
            voice.operators[kModulator].level = 80;
            chordPeaks[w] = peakDbfs(renderChord(voice, {.notes = eight, .holdSeconds = 1.0, .tailSeconds = 0}));
            chord4Peak = std::max(chord4Peak, peakDbfs(renderChord(
                                                  voice, {.notes = {48, 52, 55, 60}, .holdSeconds = 1.0, .tailSeconds = 0})));
        }
        const std::vector<float> halfSines = renderChord(
            carrierVoice(Wave::HalfSine), {.notes = {48, 52, 55, 60, 64, 67, 72, 76}, .holdSeconds = 2.0, .tailSeconds = 0});
        const std::span<const float> settled = std::span(halfSines).subspan(48000);
        dcMean = std::abs(std::accumulate(settled.begin(), settled.end(), 0.0) / static_cast<double>(settled.size()));
        // Eight quiet notes 50 ms apart, then a ninth takes the first one's place.
        const std::vector<float> steal = renderChord(
            carrierVoice(Wave::Sine), {.notes = {60, 62, 64, 65, 67, 69, 71, 72, 74}, .velocity = 40,
                                       .holdSeconds = 0.3, .tailSeconds = 0, .staggerSeconds = 0.05});
        const std::span<const float> all(steal);
        stealRatio = largestStep(all.subspan(18240, 1440)) / largestStep(all.subspan(17280, 1440 - 480));
        benchmark::DoNotOptimize(stealRatio);
    }
    state.counters["peak_dbfs_slow_decay"] = slowPeak;
    state.counters["peak_dbfs_fast_decay"] = fastPeak;
    // The decay's own curve sets how far a rate has fallen by the sine's first crest.
    for (int rate : {40, 48, 56})
        state.counters["peak_dbfs_d1r_" + std::to_string(rate)] = peakDbfs(decayingNote(rate, 256));
    state.counters["peak_db_block_size_spread"] = blockSpread;
    for (std::size_t w = 0; w < waves.size(); ++w)
        state.counters[chordCounters[w]] = chordPeaks[w];
    state.counters["chord4_peak_dbfs"] = chord4Peak;
    state.counters["dc_mean_sine_half"] = dcMean;
    state.counters["steal_step_ratio"] = stealRatio;
}
BENCHMARK(soundQuality)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

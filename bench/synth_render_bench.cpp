// The preview's engine rendering held notes at 48 kHz, as the audio callback
// asks for them (periods of 256 frames). Targets: eight notes at least 200
// times faster than real time on one core, one note at least 1000 times.
#include <benchmark/benchmark.h>

#include <vector>

#include "synth/fm_engine.h"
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

void renderHeldNotes(benchmark::State& state, const char* counter)
{
    FmEngine engine(kRate);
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
    const double soundSeconds = static_cast<double>(kPeriod) * kPeriodsPerIteration / kRate;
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

}  // namespace

BENCHMARK_MAIN();

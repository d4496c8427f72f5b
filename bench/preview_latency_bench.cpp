// From a note posted to the preview synth (as the keyboard strip will post
// it) to the first sample that sounds in the audio callback, over JACK
// through the real output. Needs a JACK server: scripts/bench runs it beside
// a private one. Target: within one audio period plus 1 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "audio/audio_output.h"
#include "synth/preview_synth.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace velmora;

// Renders through the synth and notes when the first sounding sample after a
// posted note comes out of the callback.
class StampingSource : public synth::AudioSource {
public:
    synth::PreviewSynth synth;

    void prepare(double sampleRate) override { synth.prepare(sampleRate); }
    void render(std::span<float> out) override
    {
        synth.render(out);
        if (watching_.load(std::memory_order_acquire) &&
            std::ranges::any_of(out, [](float sample) { return sample != 0.0f; })) {
            soundedAt_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
            watching_.store(false, std::memory_order_release);
        }
    }
    void watch() { watching_.store(true, std::memory_order_release); }
    bool sounded() const { return !watching_.load(std::memory_order_acquire); }
    Clock::time_point soundedAt() const { return Clock::time_point(Clock::duration(soundedAt_.load())); }

private:
    std::atomic<bool> watching_{false};
    std::atomic<Clock::rep> soundedAt_{0};
};

synth::SynthVoice sineVoice()
{
    synth::SynthVoice voice;
    voice.operators[synth::kCarrier].level = 99;
    return voice;  // instant attack and release, modulator silent
}

void noteToFirstSample(benchmark::State& state)
{
    StampingSource source;
    const auto output = audio::makeRtAudioOutput();
    const audio::AudioOpenResult opened = output->open({"jack", ""}, source);
    if (!opened.open) {
        state.SkipWithError(opened.status.c_str());
        return;
    }
    source.synth.setVoice(sineVoice());
    std::mt19937 random(7);
    const auto periodMicroseconds = static_cast<int>(1e6 * opened.framesPerPeriod / opened.sampleRate);
    std::uniform_int_distribution<int> pause(0, periodMicroseconds);
    double total = 0, worst = 0;
    for (auto _ : state) {
        // Spread the posts over the period, so every phase of the cycle is met.
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        source.watch();
        const Clock::time_point posted = Clock::now();
        source.synth.noteOn(69, 127);
        const auto limit = posted + std::chrono::seconds(1);
        while (!source.sounded() && Clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        const double seconds = std::chrono::duration<double>(source.soundedAt() - posted).count();
        state.SetIterationTime(std::max(seconds, 0.0));
        total += seconds;
        worst = std::max(worst, seconds);
        source.synth.noteOff(69);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));  // the release ends
    }
    output->close();
    state.counters["note_to_first_sample_ms"] = 1e3 * total / static_cast<double>(state.iterations());
    state.counters["note_to_first_sample_worst_ms"] = 1e3 * worst;
    state.counters["period_ms"] = 1e3 * opened.framesPerPeriod / opened.sampleRate;
}
BENCHMARK(noteToFirstSample)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char* argv[])
{
    if (!std::getenv("JACK_DEFAULT_SERVER")) {
        std::fprintf(stderr, "velmora_preview_latency_bench needs a JACK server: run it through scripts/bench\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

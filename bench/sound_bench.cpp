// Finding voices by their sound, at size: every voice of a 100,000-voice
// collection heard by playing it (target: 1,000 voices a second or more,
// `features_per_s`), then the voices nearest to one (target: under 50 ms,
// `similar_100000_ms`). VELMORA_SOUND_VOICES sets another size.

#include <algorithm>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "collection/voice_collection.h"
#include "core/pack.h"
#include "random/randomizer.h"
#include "synth/sound_features.h"

namespace {

using velmora::VoiceCollection;
using Clock = std::chrono::steady_clock;

int voicesToHear()
{
    const char* size = std::getenv("VELMORA_SOUND_VOICES");
    return size ? std::max(1, std::atoi(size)) : 100000;
}

QByteArray randomDump(std::mt19937& draws)
{
    velmora::PanelSnapshot panel{};
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    velmora::randomizeVoice(panel, velmora::RandomizeMode::Optimized, [&] { return unit(draws); });
    velmora::VoiceBuffer voice{};
    velmora::packVoice(panel, voice);
    const std::vector<std::uint8_t> bytes = velmora::dumpBytes(voice);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

void hearAndFindNearest(benchmark::State& state)
{
    const int voices = voicesToHear();
    for (auto _ : state) {
        QTemporaryDir dir;
        VoiceCollection collection(dir.filePath(QStringLiteral("sounds.sqlite")));
        if (collection.open())
            return state.SkipWithError("cannot open the collection");
        std::mt19937 draws(680);
        collection.begin();
        for (int i = 0; i < voices; ++i)
            collection.add({randomDump(draws), QStringLiteral("random %1").arg(i), {velmora::VoiceOrigin::kRandomized}});
        collection.commit();

        // Heard as the window and the command line hear, walking the keys; the
        // rate over the first and the last tenth tells whether a pick costs
        // more the more was heard before it.
        const auto heardFrom = Clock::now();
        int heard = 0;
        std::optional<QByteArray> walked;
        const int tenth = std::max(1, voices / 10);
        double firstTenth = 0;
        auto lastTenthFrom = heardFrom;
        while (const int batch = collection.hearSounds(256, &walked)) {
            heard += batch;
            if (firstTenth == 0 && heard >= tenth)
                firstTenth = std::chrono::duration<double>(Clock::now() - heardFrom).count() / heard;
            if (heard <= voices - tenth)
                lastTenthFrom = Clock::now();
        }
        const auto heardTo = Clock::now();
        const double hearing = std::chrono::duration<double>(heardTo - heardFrom).count();
        const double lastTenthPerSound =
            std::chrono::duration<double>(heardTo - lastTenthFrom).count() / std::max(1, heard - (voices - tenth));
        state.counters["hear_" + std::to_string(voices) + "_s"] = hearing;
        state.counters["hear_rate_end_ratio"] = lastTenthPerSound > 0 ? firstTenth / lastTenthPerSound : 0;

        if (!collection.features(1))
            return state.SkipWithError("the first voice was not heard");
        // The first search after hearing reads the file cold; the ones after it are what a user meets.
        double searching = 0;
        double firstSearch = 0;
        constexpr int kSearches = 5;
        for (int search = 0; search < kSearches; ++search) {
            const auto searchFrom = Clock::now();
            const auto nearest = collection.similar(*collection.features(1 + search * 7), 10, 1 + search * 7);
            const double took = std::chrono::duration<double, std::milli>(Clock::now() - searchFrom).count();
            benchmark::DoNotOptimize(nearest);
            if (search == 0)
                firstSearch = took;
            else
                searching += took / (kSearches - 1);
        }
        state.counters[voices == 100000 ? "similar_first_100000_ms" : "similar_first_ms"] = firstSearch;

        state.counters["features_per_s"] = heard / hearing;
        state.counters["sounds_heard"] = heard;
        state.counters[voices == 100000 ? "similar_100000_ms" : "similar_ms"] = searching;
    }
}
BENCHMARK(hearAndFindNearest)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

// A bundle of a whole collection, out and back. Target: a collection of
// 100,000 voices (rated, some grown from others, in sets) exports to a
// bundle and imports back into an empty file each in less time than the
// .syx import of the same voices takes, with memory flat in the
// collection's size. Counters, for 10,000 and 100,000 voices:
//   syx_import_N_s, bundle_export_N_s, bundle_import_N_s (seconds), and
//   bundle_export_rss_growth_N_mib, bundle_import_rss_growth_N_mib: the most
//   the resident memory grew over its level before, sampled every 2 ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "collection/collection_import.h"
#include "collection/voice_bundle.h"
#include "collection/voice_collection.h"
#include "voice_fixtures.h"

namespace {

using velmora::VoiceCollection;
using Clock = std::chrono::steady_clock;

constexpr int kDumpsPerFile = 1000;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double residentMib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

// The most the resident memory grows over its level at the start while `work` runs.
template <typename Work>
double rssGrowthOf(Work&& work)
{
    const double before = residentMib();
    std::atomic<bool> done{false};
    std::atomic<double> most{before};
    std::jthread sampler([&] {
        while (!done) {
            most = std::max(most.load(), residentMib());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    work();
    done = true;
    sampler.join();
    return std::max(0.0, std::max(most.load(), residentMib()) - before);
}

std::unique_ptr<VoiceCollection> opened(const QString& path)
{
    auto collection = std::make_unique<VoiceCollection>(path);
    if (collection->open())
        return nullptr;
    return collection;
}

// What owners leave on a collection: one voice in ten rated, one in fifty
// starred, one in a hundred hidden, one in twenty grown from the voice
// before it, and a set for every thousand voices.
void markAsAnOwnerWould(VoiceCollection& collection, int voices)
{
    collection.begin();
    for (qint64 id = 1; id <= voices; ++id) {
        if (id % 10 == 0)
            collection.setRating(id, static_cast<int>(id / 10 % 5) + 1);
        if (id % 50 == 0)
            collection.setFavourite(id, true);
        if (id % 100 == 0)
            collection.setHidden({id}, true);
        if (id % 20 == 0)
            collection.addParentsIfNone(id, {{.id = id - 1, .name = QStringLiteral("voice %1").arg(id - 1)}});
        if (id % 1000 == 0)
            collection.makeSet(QStringLiteral("set %1").arg(id), {id, id - 1, id - 2, id - 3, std::nullopt});
    }
    collection.commit();
}

void bundleOutAndBack(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const std::string size = std::to_string(voices);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("voices"));
    for (int file = 0; file < voices / kDumpsPerFile; ++file) {
        QFile out(dir.filePath(QStringLiteral("voices/%1.syx").arg(file)));
        if (!out.open(QIODevice::WriteOnly))
            return state.SkipWithError("cannot write the voice files");
        for (int dump = 0; dump < kDumpsPerFile; ++dump) {
            const int seed = file * kDumpsPerFile + dump;
            out.write(velmora::test::voiceDump(seed % 5 + 1, seed));
        }
    }
    for (auto _ : state) {
        auto source = opened(dir.filePath(QStringLiteral("source.sqlite")));
        if (!source)
            return state.SkipWithError("cannot open a collection");
        auto start = Clock::now();
        const velmora::ImportReport imported = velmora::importVoices(*source, {dir.filePath(QStringLiteral("voices"))});
        state.counters["syx_import_" + size + "_s"] = secondsSince(start);
        if (imported.stored != voices)
            return state.SkipWithError("the .syx import did not store every voice");
        markAsAnOwnerWould(*source, voices);

        const QString bundle = dir.filePath(QStringLiteral("all.velmora-bundle"));
        velmora::BundleExport exported;
        double seconds = 0;
        state.counters["bundle_export_rss_growth_" + size + "_mib"] = rssGrowthOf([&] {
            start = Clock::now();
            exported = velmora::exportBundle(*source, bundle);
            seconds = secondsSince(start);
        });
        state.counters["bundle_export_" + size + "_s"] = seconds;
        if (exported.failure || exported.voices != voices)
            return state.SkipWithError("the bundle was not written whole");

        auto target = opened(dir.filePath(QStringLiteral("target.sqlite")));
        velmora::BundleImport restored;
        state.counters["bundle_import_rss_growth_" + size + "_mib"] = rssGrowthOf([&] {
            start = Clock::now();
            restored = velmora::importBundle(*target, bundle);
            seconds = secondsSince(start);
        });
        state.counters["bundle_import_" + size + "_s"] = seconds;
        if (!restored.refusal.isEmpty() || restored.stored != voices || restored.sets != voices / 1000 ||
            restored.parents != voices / 20)
            return state.SkipWithError("the bundle did not come back whole");
    }
}
BENCHMARK(bundleOutAndBack)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

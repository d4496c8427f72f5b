// The voice collection at size. Targets: importing 10,000 voices (100 files
// of 100 dumps) under 1 s; a search over 100,000 voices under 20 ms; opening
// the collection on 100,000 voices, with the window's first page of rows,
// under 0.5 s. Each prints its figure as a counter in milliseconds.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "collection/collection_import.h"
#include "collection/collection_model.h"
#include "collection/voice_collection.h"
#include "voice_fixtures.h"

namespace {

using velmora::CollectionModel;
using velmora::VoiceCollection;
using Clock = std::chrono::steady_clock;

// The first argument cycles 1 to 5 with the seed: seed 7 gives 3.
QByteArray voiceDump(int seed)
{
    return velmora::test::voiceDump(seed % 5 + 1, seed);
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The mean per iteration: 5 runs totalling 4000 ms give 800.
void reportMilliseconds(benchmark::State& state, const char* counter, double total)
{
    state.counters[counter] = total / static_cast<double>(state.iterations());
}

std::unique_ptr<VoiceCollection> opened(const QString& path)
{
    auto collection = std::make_unique<VoiceCollection>(path);
    if (collection->open())
        return nullptr;
    return collection;
}

// The .syx files are written once, before the loop. Each run imports them into a new database,
// run1.sqlite, run2.sqlite and so on, so no run finds voices already stored.
void importTenThousand(benchmark::State& state)
{
    constexpr int kFiles = 100;
    constexpr int kDumps = 100;
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("voices"));
    for (int file = 0; file < kFiles; ++file) {
        QFile out(dir.filePath(QStringLiteral("voices/%1.syx").arg(file)));
        if (!out.open(QIODevice::WriteOnly))
            return state.SkipWithError("cannot write the voice files");
        for (int dump = 0; dump < kDumps; ++dump)
            out.write(voiceDump(file * kDumps + dump));
    }
    double total = 0;
    int run = 0;
    for (auto _ : state) {
        auto collection = opened(dir.filePath(QStringLiteral("run%1.sqlite").arg(++run)));
        if (!collection)
            return state.SkipWithError("cannot open a collection");
        const auto start = Clock::now();
        const velmora::ImportReport report = velmora::importVoices(*collection, {dir.filePath(QStringLiteral("voices"))});
        const double took = millisecondsSince(start);
        // With UseManualTime the reported time is this one, in seconds. It covers only the import
        // and not the opening.
        state.SetIterationTime(took / 1000);
        total += took;
        // 100 files of 100 dumps make 10,000 voices.
        if (report.stored != kFiles * kDumps)
            return state.SkipWithError("the import did not store every voice");
    }
    reportMilliseconds(state, "import_10000_ms", total);
}
BENCHMARK(importTenThousand)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// 100,000 voices, one in a thousand named "Glass Bells", written once for both benchmarks below.
class LargeCollection {
public:
    static constexpr int kVoices = 100000;

    // The function-local static is built on first use only and shared by both benchmarks. Its
    // temporary folder lasts until the program exits.
    static const QString& path()
    {
        static LargeCollection large;
        return large.path_;
    }

private:
    // path_ reads dir_, so dir_ must stay declared before path_.
    LargeCollection() : path_(dir_.filePath(QStringLiteral("large.sqlite")))
    {
        auto collection = opened(path_);
        // All 100,000 additions share one begin/commit pair.
        collection->begin();
        for (int seed = 0; seed < kVoices; ++seed) {
            // Seeds 0, 1000 … 99000 give the hundred "Glass Bells" names.
            const QString name = seed % 1000 == 0 ? QStringLiteral("Glass Bells %1").arg(seed)
                                                  : QStringLiteral("voice %1").arg(seed);
            collection->add({voiceDump(seed), name, {velmora::VoiceOrigin::kReceived}});
        }
        collection->commit();
    }

    QTemporaryDir dir_;
    QString path_;
};

void searchHundredThousand(benchmark::State& state)
{
    auto collection = opened(LargeCollection::path());
    CollectionModel model(*collection);
    // Two words that find the same hundred voices, so that each search asks the database again.
    const QString words[] = {QStringLiteral("glass"), QStringLiteral("bells")};
    double total = 0;
    int search = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // Alternates "bells" and "glass". Both find the same rows, but the text changes on each
        // run.
        model.setSearch(words[++search % 2]);
        const double took = millisecondsSince(start);
        state.SetIterationTime(took / 1000);
        total += took;
        // 100,000 / 1000 = 100 rows.
        if (model.rowCount() != LargeCollection::kVoices / 1000)
            return state.SkipWithError("the search did not find the hundred voices");
    }
    reportMilliseconds(state, "search_100000_ms", total);
}
BENCHMARK(searchHundredThousand)->Unit(benchmark::kMillisecond)->UseManualTime();

void openHundredThousand(benchmark::State& state)
{
    // Builds the large collection before the loop, so the first timed run does not include writing
    // it.
    LargeCollection::path();
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto collection = opened(LargeCollection::path());
        CollectionModel model(*collection);
        const double took = millisecondsSince(start);
        state.SetIterationTime(took / 1000);
        total += took;
        // Right after opening, the model holds only its first page of rows.
        if (model.rowCount() != CollectionModel::kPageRows)
            return state.SkipWithError("the first page is not loaded");
    }
    reportMilliseconds(state, "open_model_100000_ms", total);
}
BENCHMARK(openHundredThousand)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char* argv[])
{
    // The application object is made before any benchmark runs, as the Qt classes used by the
    // benchmarks expect one.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

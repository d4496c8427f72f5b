// The voice collection at a million voices, as an owner who gathered every
// bank published meets it: importing them, opening the Voices window, a
// keystroke in its search, listing them all from the command line, and a run
// of the quick velmora-voice beside cat. Each figure is a counter; the
// collection is made once, by the import the first figure measures.
//
// VELMORA_SCALE_VOICES (default 1,000,000) makes a smaller one for a quick look.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "collection/collection_import.h"
#include "collection/collection_model.h"
#include "collection/voice_collection.h"
#include "collection/collection_file.h"
#include "collection/collection_jobs.h"
#include "ui/collection_window.h"
#include "voice_fixtures.h"

extern char** environ;

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

constexpr int kDumpsPerFile = 1000;

int scaleVoices()
{
    const char* asked = std::getenv("VELMORA_SCALE_VOICES");
    return asked ? std::max(kDumpsPerFile, std::atoi(asked)) : 1000000;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Files of a thousand voices each, "bank0000.syx" on: their voices are named
// "bank0000 #1" to "bank0000 #1000" when imported.
struct Library {
    QTemporaryDir dir;
    QString voices = dir.filePath(QStringLiteral("voices"));
    QString collection = dir.filePath(QStringLiteral("collection.sqlite"));
    QString small = dir.filePath(QStringLiteral("small.sqlite"));
    QString oneVoice = dir.filePath(QStringLiteral("voices/bank0000.syx"));
    double importSeconds = 0;

    Library()
    {
        QDir().mkpath(voices);
        const int files = scaleVoices() / kDumpsPerFile;
        for (int file = 0; file < files; ++file) {
            QFile out(QStringLiteral("%1/bank%2.syx").arg(voices).arg(file, 4, 10, QLatin1Char('0')));
            out.open(QIODevice::WriteOnly);
            for (int dump = 0; dump < kDumpsPerFile; ++dump) {
                const int seed = file * kDumpsPerFile + dump;
                out.write(test::voiceDump(seed % 5 + 1, seed));
            }
        }
        QFile one(QStringLiteral("%1/one.syx").arg(dir.path()));
        one.open(QIODevice::WriteOnly);
        one.write(test::voiceDump(3, 7));
        oneVoice = one.fileName();
        {
            VoiceCollection large(collection);
            large.open();
            const auto start = Clock::now();
            importVoices(large, {voices});
            importSeconds = millisecondsSince(start) / 1000;
        }
        VoiceCollection smallOne(small);
        smallOne.open();
        QStringList tenFiles;
        for (int file = 0; file < 10; ++file)
            tenFiles << QStringLiteral("%1/bank%2.syx").arg(voices).arg(file, 4, 10, QLatin1Char('0'));
        importVoices(smallOne, tenFiles);
    }

    static Library& made()
    {
        static Library library;
        return library;
    }
};

// A child process run to its end: its wall time and its largest memory.
struct ChildRun {
    double milliseconds;
    double maxResidentMib;
};

// A memory figure ("VmHWM:", "VmRSS:") of a process's status, in MiB; 0
// for a process that has ended.
double statusMib(const QString& process, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

// The child's own high-water mark of resident memory, as the kernel keeps
// it while the child runs (wait4's figure after posix_spawn carries this
// process's peak instead).
double highWaterMib(pid_t child)
{
    return statusMib(QString::number(child), "VmHWM:");
}

ChildRun runChild(std::vector<std::string> words)
{
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        return {-1, -1};
    // Looked at every 2 ms until it ends: the mark only rises, so the last look holds its peak but for the last 2 ms.
    double peak = 0;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        peak = std::max(peak, highWaterMib(child));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double milliseconds = millisecondsSince(start);
    posix_spawn_file_actions_destroy(&actions);
    return {milliseconds, peak};
}

void importMillion(benchmark::State& state)
{
    double seconds = 0;
    for (auto _ : state)
        seconds = Library::made().importSeconds;
    state.counters["import_" + std::to_string(scaleVoices()) + "_s"] = benchmark::Counter(seconds);
}
BENCHMARK(importMillion)->Iterations(1)->Unit(benchmark::kSecond);

// To the first page painted: the window made, shown, and its table drawn.
void openWindow(benchmark::State& state)
{
    const Library& library = Library::made();
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        CollectionFile file(library.collection);
        CollectionJobs jobs(file);
        CollectionWindow window(file, jobs);
        window.show();
        auto* table = window.findChild<QTableView*>();
        table->viewport()->grab();
        total += millisecondsSince(start);
        if (window.model()->rowCount() == 0)
            state.SkipWithError("no row shown");
    }
    state.counters["open_window_" + std::to_string(scaleVoices()) + "_ms"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(openWindow)->Iterations(5)->Unit(benchmark::kMillisecond);

// A keystroke in the search field to the first page updated; and the same
// from the end of the pause the search waits for typing to make.
void searchKeystroke(benchmark::State& state)
{
    const Library& library = Library::made();
    CollectionFile file(library.collection);
    CollectionJobs jobs(file);
    CollectionWindow window(file, jobs);
    window.show();
    auto* search = window.findChild<QLineEdit*>(QStringLiteral("search"));
    struct Word {
        const char* counter;
        QString before, typed;
    };
    const std::vector<Word> words{
        {"none", QStringLiteral("zqx"), QStringLiteral("j")},
        {"few", QStringLiteral("bank0421 #77"), QStringLiteral("7")},
        {"many", QStringLiteral("ban"), QStringLiteral("k")},
        // A letter no voice and no folder name holds (the temporary folder's
        // random name may hold any ASCII letter): the search finds nothing.
        {"one_letter", QString(), QStringLiteral("\u00f8")},
        // A letter and a pair that every voice's name holds.
        {"one_common_letter", QString(), QStringLiteral("k")},
        {"two_letters", QStringLiteral("#"), QStringLiteral("7")},
    };
    std::map<std::string, double> keystroke, query;
    for (auto _ : state) {
        for (const Word& word : words) {
            QSignalSpy done(window.model(), &CollectionModel::searchDone);
            search->setText(word.before);
            if (!word.before.isEmpty())
                done.wait(30000);
            done.clear();
            Clock::time_point queryStart;
            const QMetaObject::Connection started = QObject::connect(
                window.model(), &CollectionModel::searchStarted, [&queryStart] { queryStart = Clock::now(); });
            const auto start = Clock::now();
            search->setText(word.before + word.typed);
            done.wait(30000);
            QObject::disconnect(started);
            keystroke[word.counter] += millisecondsSince(start);
            query[word.counter] += millisecondsSince(queryStart);
        }
    }
    const std::string size = std::to_string(scaleVoices());
    for (const Word& word : words) {
        state.counters["search_keystroke_" + size + "_ms_" + word.counter] =
            keystroke[word.counter] / static_cast<double>(state.iterations());
        state.counters["search_query_" + size + "_ms_" + word.counter] =
            query[word.counter] / static_cast<double>(state.iterations());
    }
}
BENCHMARK(searchKeystroke)->Iterations(5)->Unit(benchmark::kMillisecond);

// This process's resident memory now.
double residentMib()
{
    return statusMib(QStringLiteral("self"), "VmRSS:");
}

// A page of the Voices window's list near its start and near its end, each
// read with no other page held; the time from opening the window until every
// page can be read by key; then the window's thumb dragged from the top to
// the bottom in 50 steps, each step painted, and its memory after.
void pagesAndScrolling(benchmark::State& state)
{
    const Library& library = Library::made();
    VoiceCollection collection(library.collection);
    collection.open();
    double first = 0, last = 0, scroll = 0, pageEnds = 0, firstPageRss = 0, scrolledRss = 0;
    for (auto _ : state) {
        {
            CollectionModel model(collection);
            const auto start = Clock::now();
            model.index(10, CollectionModel::Name).data();
            first += millisecondsSince(start);
        }
        {
            CollectionModel model(collection);
            const auto start = Clock::now();
            model.index(model.rowCount() - 10, CollectionModel::Name).data();
            last += millisecondsSince(start);
        }
        CollectionFile file(library.collection);
        CollectionJobs jobs(file);
        const auto opened = Clock::now();
        CollectionWindow window(file, jobs);
        QSignalSpy endsKnown(window.model(), &CollectionModel::pageEndsKnown);
        window.show();
        auto* table = window.findChild<QTableView*>();
        table->viewport()->grab();
        firstPageRss = residentMib();
        // Where each page ends is read beside the window; a drag before then
        // reads its pages from the nearer end of the list.
        if (!endsKnown.wait(60000))
            state.SkipWithError("the page ends were never read");
        pageEnds += millisecondsSince(opened);
        QScrollBar* thumb = table->verticalScrollBar();
        const auto start = Clock::now();
        constexpr int kSteps = 50;
        for (int step = 1; step <= kSteps; ++step) {
            thumb->setValue(static_cast<int>(static_cast<qint64>(thumb->maximum()) * step / kSteps));
            table->viewport()->grab();
        }
        scroll += millisecondsSince(start);
        scrolledRss = residentMib();
        const QModelIndex lastShown = table->indexAt(table->viewport()->rect().bottomLeft() - QPoint(0, 2));
        if (lastShown.row() < window.model()->rowCount() - 100)
            state.SkipWithError("the thumb did not reach the last rows");
    }
    const std::string size = std::to_string(scaleVoices());
    const double runs = static_cast<double>(state.iterations());
    state.counters["page_first_" + size + "_ms"] = first / runs;
    state.counters["page_last_" + size + "_ms"] = last / runs;
    state.counters["scroll_to_end_" + size + "_ms"] = scroll / runs;
    state.counters["page_ends_known_" + size + "_ms"] = pageEnds / runs;
    state.counters["scroll_rss_" + size + "_mib"] = scrolledRss;
    state.counters["scroll_rss_first_page_" + size + "_mib"] = firstPageRss;
}
BENCHMARK(pagesAndScrolling)->Iterations(3)->Unit(benchmark::kMillisecond);

// Closing the Voices window while it hears: from the close to the window's
// thread free again.
void stopHearing(benchmark::State& state)
{
    const Library& library = Library::made();
    double total = 0;
    for (auto _ : state) {
        // Each pass hears a few thousand of the voices, a small share of them.
        state.PauseTiming();
        CollectionFile file(library.collection);
        CollectionJobs jobs(file);
        auto window = std::make_unique<CollectionWindow>(file, jobs);
        window->show();
        QSignalSpy progress(&jobs, &CollectionJobs::hearingProgress);
        window->startHearing();
        progress.wait(30000);
        QTest::qWait(500);
        state.ResumeTiming();
        const auto start = Clock::now();
        window->close();
        window.reset();
        QCoreApplication::processEvents();
        total += millisecondsSince(start);
    }
    state.counters["stop_hearing_" + std::to_string(scaleVoices()) + "_ms"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(stopHearing)->Iterations(3)->Unit(benchmark::kMillisecond);

void listFromTheCommandLine(benchmark::State& state)
{
    const Library& library = Library::made();
    const std::string tool = VELMORA_VOICE;
    ChildRun whole{}, small{}, search{};
    for (auto _ : state) {
        whole = runChild({tool, "collection", "list", "--db", library.collection.toStdString()});
        small = runChild({tool, "collection", "list", "--db", library.small.toStdString()});
        search = runChild({tool, "collection", "list", "--search", "bank0421 #777", "--db", library.collection.toStdString()});
    }
    const std::string size = std::to_string(scaleVoices());
    state.counters["list_rss_" + size + "_mib"] = whole.maxResidentMib;
    state.counters["list_rss_10000_mib"] = small.maxResidentMib;
    state.counters["list_" + size + "_ms"] = whole.milliseconds;
    state.counters["list_search_few_" + size + "_ms"] = search.milliseconds;
}
BENCHMARK(listFromTheCommandLine)->Iterations(1)->Unit(benchmark::kMillisecond);

// One process each, many times: the quick velmora-voice decoding one file beside cat reading it.
void decodeProcess(benchmark::State& state)
{
    const std::string file = Library::made().oneVoice.toStdString();
    constexpr int kRuns = 100;
    double decode = 0, cat = 0;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            decode += runChild({VELMORA_VOICE, "decode", file}).milliseconds;
            cat += runChild({"/bin/cat", file}).milliseconds;
        }
    }
    const double runs = kRuns * static_cast<double>(state.iterations());
    state.counters["voice_decode_process_ms"] = decode / runs;
    state.counters["cat_process_ms"] = cat / runs;
}
BENCHMARK(decodeProcess)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

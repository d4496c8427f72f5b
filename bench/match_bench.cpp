// Matching notes within the default budget, against the nearest of many
// random voices by the same measure.
//
//   match_contrived_ratio   30 random playable voices, each rendered and
//                           matched: the median of the match's distance over
//                           the nearest random voice's (goal: at most 0.3)
//   match_instrument_ratio  the same for real instruments' notes, played
//                           from the General MIDI sound font by fluidsynth
//                           (goal: at most 0.6)
//   match_seconds           how long a match took (the budget held)
//   match_renders_per_s     voices rendered and measured a second, every core
//
// VELMORA_MATCH_SECONDS (20), VELMORA_MATCH_POOL (100000) and
// VELMORA_MATCH_TARGETS (30) make a quicker trial run.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "match/match_target.h"
#include "match/sound_measure.h"
#include "match/voice_search.h"
#include "random/randomizer.h"

namespace {

using namespace velmora;
using namespace velmora::match;

// Returns `otherwise` only when the variable is unset; a set value goes through atof, so text that
// is not a number reads as 0.
double fromEnvironment(const char* name, double otherwise)
{
    const char* value = std::getenv(name);
    return value ? std::atof(value) : otherwise;
}

// Read once, before any benchmark runs: the search budget in seconds, how many random voices make
// the baseline pool, and how many contrived targets to build.
const double kBudget = fromEnvironment("VELMORA_MATCH_SECONDS", 20.0);
const auto kPool = static_cast<std::size_t>(fromEnvironment("VELMORA_MATCH_POOL", 100000));
const auto kContrived = static_cast<std::size_t>(fromEnvironment("VELMORA_MATCH_TARGETS", 30));

// The bank combo is set to "BANK 1" before the randomizer runs, and every draw comes from
// `engine`, so the same engine state always gives the same panel.
PanelSnapshot randomPanel(std::mt19937_64& engine)
{
    PanelSnapshot panel;
    panel.combos[kBankCombo] = "BANK 1";
    std::uniform_real_distribution<double> draw(0.0, 1.0);
    randomizeVoice(panel, RandomizeMode::Optimized, [&] { return draw(engine); });
    return panel;
}

// The nearest of `kPool` random voices to each target, each voice rendered
// once as `shape` (the targets' note and hold, their longest length) and
// measured against all; a shorter target reads the first of its frames.
std::vector<double> nearestRandom(const std::vector<MatchTarget>& targets, const MatchTarget& shape, std::uint64_t seed)
{
    // Each target's picture is measured once here and reused for every random voice in the pool.
    std::vector<SoundMeasure> measures;
    for (const MatchTarget& target : targets)
        measures.emplace_back(pictureOf(target.samples));
    // hardware_concurrency may report 0, so at least one worker always runs.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Each worker keeps its own row of minima, one per target, so the workers share nothing but
    // the index counter; the rows are merged after the join.
    std::vector<std::vector<double>> nearest(cores, std::vector<double>(targets.size(), std::numeric_limits<double>::infinity()));
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> workers;
    for (unsigned core = 0; core < cores; ++core)
        workers.emplace_back([&, core] {
            // The atomic counter hands each pool index to exactly one worker; a worker stops once
            // the index it takes reaches kPool.
            for (std::size_t i = next++; i < kPool; i = next++) {
                // The engine is seeded from the seed and the index alone, so voice i is the same
                // whichever thread draws it: seed 1, index 5 gives 1000008.
                std::mt19937_64 engine(seed * 1000003 + i);
                const SoundPicture picture = measuredPicture(randomPanel(engine), shape);
                for (std::size_t t = 0; t < targets.size(); ++t)
                    nearest[core][t] = std::min(nearest[core][t], measures[t].distanceTo(picture));
            }
        });
    // Destroying the jthreads joins them, so every row is complete before the merge reads it.
    workers.clear();
    // A target keeps infinity only if the pool is empty.
    std::vector<double> best(targets.size(), std::numeric_limits<double>::infinity());
    for (const auto& own : nearest)
        for (std::size_t t = 0; t < targets.size(); ++t)
            best[t] = std::min(best[t], own[t]);
    return best;
}

struct Matched {
    double distance;
    double seconds;
    std::size_t renders;
};

Matched matchOne(const MatchTarget& target, std::uint64_t seed)
{
    // The search starts from a panel on BANK 1, the same bank the random pool uses, and stops at
    // the budget.
    SearchSettings settings{.seconds = kBudget, .seed = seed};
    settings.start.combos[kBankCombo] = "BANK 1";
    Matched matched{0, 0, 0};
    // The callback overwrites the time and render count on each progress report, so the values
    // kept are those of the last report.
    const std::vector<Candidate> found = searchVoices(target, settings, [&](const SearchProgress& progress) {
        matched.seconds = progress.seconds;
        matched.renders = progress.renders;
    });
    // The first candidate the search returns gives the match's distance.
    matched.distance = found.front().distance;
    return matched;
}

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    const std::size_t middle = values.size() / 2;
    // An even count averages the two middle values: {1, 2, 3, 4} gives 2.5.
    return values.size() % 2 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

void report(benchmark::State& state, const char* ratioName, const std::vector<MatchTarget>& targets,
            const std::vector<double>& nearest, const std::vector<Matched>& matched)
{
    std::vector<double> ratios;
    double seconds = 0, renders = 0;
    for (std::size_t t = 0; t < targets.size(); ++t) {
        // A ratio under 1 means the search found a voice nearer the target than the best of the
        // whole random pool.
        ratios.push_back(matched[t].distance / nearest[t]);
        seconds += matched[t].seconds;
        renders += static_cast<double>(matched[t].renders);
        std::fprintf(stderr, "  %-28s match %.3f  nearest random %.3f  ratio %.3f\n", targets[t].source.c_str(),
                     matched[t].distance, nearest[t], ratios.back());
    }
    state.counters[ratioName] = median(ratios);
    // Seconds are averaged over targets, while renders per second is total renders over total
    // seconds, so longer matches weigh more in it.
    state.counters["match_seconds"] = seconds / static_cast<double>(targets.size());
    state.counters["match_renders_per_s"] = renders / seconds;
    state.counters["targets"] = static_cast<double>(targets.size());
    state.counters["random_voices"] = static_cast<double>(kPool);
    state.counters["budget_s"] = kBudget;
    state.counters["cores"] = std::thread::hardware_concurrency();
}

// A voice that sounds: some of the random ones are silent or all but.
bool audible(const std::vector<float>& samples)
{
    // Mean square of the samples; the threshold 1e-6 is an RMS of 0.001. Empty samples give 0/0,
    // which compares false and so counts as silent.
    double energy = 0;
    for (float s : samples)
        energy += double{s} * s;
    return energy / static_cast<double>(samples.size()) > 1e-6;
}

void BM_MatchContrived(benchmark::State& state)
{
    for (auto _ : state) {
        // A fixed seed gives the same targets on every run; silent voices are dropped, so more
        // than kContrived panels may be drawn, and the names stay consecutive because they count
        // kept targets.
        std::mt19937_64 engine(2026);
        std::vector<MatchTarget> targets;
        while (targets.size() < kContrived) {
            // Middle C, held 0.6 s, with 1.2 s rendered so the release is heard.
            MatchTarget target{.note = 60, .pitchHz = 261.63, .holdSeconds = 0.6, .lengthSeconds = 1.2};
            target.samples = renderLikeTarget(randomPanel(engine), target);
            target.source = "random voice " + std::to_string(targets.size() + 1);
            if (audible(target.samples))
                targets.push_back(std::move(target));
        }
        // All contrived targets share note, hold and length, so the first serves as the shape for
        // the whole pool.
        const std::vector<double> nearest = nearestRandom(targets, targets.front(), 1);
        std::vector<Matched> matched;
        for (std::size_t t = 0; t < targets.size(); ++t)
            matched.push_back(matchOne(targets[t], t + 1));
        report(state, "match_contrived_ratio", targets, nearest, matched);
    }
}
BENCHMARK(BM_MatchContrived)->Iterations(1)->Unit(benchmark::kSecond);

// A one-note standard MIDI file: the program, the note held `hold` seconds at 120 bpm, 480 ticks a beat.
std::string oneNoteMidi(int program, int note, double hold)
{
    // At 120 bpm and 480 ticks a beat there are 960 ticks a second: a 1.0 s hold is 960 ticks.
    const auto ticks = static_cast<unsigned>(hold * 960);
    // Delta 0, program change on channel 1, delta 0, note on at velocity 100.
    std::string track{'\x00', '\xC0', static_cast<char>(program), '\x00', '\x90', static_cast<char>(note), '\x64'};
    std::string delta;  // a variable-length quantity
    // Seven bits are put in front of the string at a time; the first byte inserted (the last byte)
    // lacks the 0x80 continuation bit, every later one has it. 960 gives 0x40, then 960 >> 7 = 7
    // becomes 0x87, so the quantity reads 0x87 0x40.
    for (unsigned value = ticks, more = 0;; more = 0x80) {
        delta.insert(delta.begin(), static_cast<char>((value & 0x7F) | more));
        value >>= 7;
        if (value == 0)
            break;
    }
    // Note off after the hold, velocity 0.
    track += delta + std::string{'\x80', static_cast<char>(note), '\x00'};
    // The end a second later (960 ticks), for the release.
    track += std::string{'\x87', '\x40', '\xFF', '\x2F', '\x00'};
    const auto length = static_cast<unsigned>(track.size());
    // The explicit length keeps the header's zero bytes: header length 6, format 0, one track, 480
    // ticks a beat.
    std::string file{"MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14};
    // The track length, big-endian in four bytes, counted after all events are in.
    file += std::string{"MTrk"} + static_cast<char>(length >> 24) + static_cast<char>(length >> 16) +
            static_cast<char>(length >> 8) + static_cast<char>(length);
    return file + track;
}

bool rendered(const std::string& midi, const std::string& wav)
{
    const pid_t child = fork();
    if (child == 0) {
        // The child becomes fluidsynth, writing the file at 48 kHz with the General MIDI sound
        // font; if exec fails it exits 127 at once.
        execlp("fluidsynth", "fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "1.0", "-F", wav.c_str(), "-r",
               "48000", "/usr/share/sounds/sf2/TimGM6mb.sf2", midi.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    // True only when the fork worked, the wait returned this child, and fluidsynth exited normally
    // with status 0.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_MatchInstruments(benchmark::State& state)
{
    struct Instrument {
        const char* name;
        int program;  // General MIDI, from 0
    };
    const std::vector<Instrument> instruments{
        {"piano", 0},   {"vibraphone", 11}, {"organ", 16},   {"flute", 73},       {"trumpet", 56}, {"strings", 48},
        {"clarinet", 71}, {"marimba", 12},  {"finger bass", 33}, {"tubular bell", 14}, {"square lead", 80}, {"warm pad", 89},
    };
    constexpr std::array kNotes{55, 67};
    // A 1 s hold in a 1.6 s target leaves 0.6 s of release.
    constexpr double kHold = 1.0, kLength = 1.6;
    if (!std::filesystem::exists("/usr/share/sounds/sf2/TimGM6mb.sf2")) {
        state.SkipWithError("no sound font: scripts/ensure-deps --bench-sounds installs it");
        return;
    }
    // The process id keeps concurrent runs out of each other's files.
    const auto folder = std::filesystem::temp_directory_path() / ("velmora-match-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (auto _ : state) {
        std::vector<MatchTarget> targets;
        std::vector<double> nearest;
        std::vector<Matched> matched;
        // For each note, all instruments are rendered first, so the random baseline can be
        // measured once against that note's whole set.
        for (const int note : kNotes) {
            std::vector<MatchTarget> atNote;
            for (const Instrument& instrument : instruments) {
                const std::string base = (folder / (std::string(instrument.name) + "-" + std::to_string(note))).string();
                std::ofstream(base + ".mid", std::ios::binary) << oneNoteMidi(instrument.program, note, kHold);
                if (!rendered(base + ".mid", base + ".wav")) {
                    state.SkipWithError("fluidsynth did not play the note");
                    return;
                }
                // The note's pitch is found from the sound; its key-off is the file's own.
                MatchTarget target = loadTarget(base + ".wav", {.lengthSeconds = kLength, .holdSeconds = kHold});
                // The label notes when the pitch heard differs from the note played; the target is
                // then set to the played note regardless.
                target.source = std::string(instrument.name) + " " + std::to_string(note) +
                                (target.note == note ? "" : " (heard as " + std::to_string(target.note) + ")");
                target.note = note;
                atNote.push_back(std::move(target));
            }
            MatchTarget shape{.note = note, .holdSeconds = kHold};
            // Random voices are rendered once at the longest target's length, and shorter targets
            // read only the first frames.
            shape.lengthSeconds = std::ranges::max_element(atNote, {}, &MatchTarget::lengthSeconds)->lengthSeconds;
            // Seeding by note number gives each note its own random pool.
            const std::vector<double> nearestHere = nearestRandom(atNote, shape, static_cast<std::uint64_t>(note));
            for (std::size_t t = 0; t < atNote.size(); ++t) {
                matched.push_back(matchOne(atNote[t], t + 1));
                nearest.push_back(nearestHere[t]);
                targets.push_back(atNote[t]);
            }
        }
        report(state, "match_instrument_ratio", targets, nearest, matched);
    }
    // The rendered files are removed once the iterations end.
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MatchInstruments)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// The library's own main parses the flags and runs both benchmarks.
BENCHMARK_MAIN();

/*
 * Turns the match options into a MatchRequest, loads the target note, and builds the search
 * settings: the initial voice set to the first bank, the locks, and up to kSeeds collection voices
 * heard nearest to the target. searchVoices then runs with a callback that reports progress on the
 * error stream, and its candidates are printed as tab-separated lines or a JSON array, the best
 * also written as a raw dump when -o is given. A TargetRefused from loading becomes a Refusal, so
 * that it is reported like the tool's other refusals.
 */
#include "match_command.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QFileInfo>
#include <nlohmann/json.hpp>

#include "collection/sound_seeds.h"
#include "collection/voice_collection.h"
#include "command_line.h"
#include "core/control_names.h"
#include "core/init_voice.h"
#include "core/pack.h"
#include "heavy_command_help.h"
#include "library/file_replace.h"
#include "match/match_target.h"
#include "match/voice_search.h"
#include "qt_core_application.h"
#include "synth/sound_features.h"
#include "voice_tool.h"

namespace velmora {
namespace {

// The most collection voices handed to the search as starting points.
constexpr int kSeeds = 32;
// The least time between two progress lines, so that quick improvements do not flood the error
// stream.
constexpr std::chrono::seconds kProgressEvery{1};

// Its defaults are the ones the match help promises: 20 seconds, seed 1, top 5.
struct MatchRequest {
    std::string target;
    match::TargetRequest part{};
    double seconds = 20.0;
    std::uint64_t seed = 1;
    std::size_t top = 5;
    ParameterLocks locks{};
    std::optional<std::string> db{};
    std::optional<std::string> output{};
    bool json = false;
};

// Every word of digits that fits in 64 bits is taken, with no range, since any seed will do. "-1",
// "12x", an empty word and a number too large for 64 bits are all refused.
std::uint64_t wholeNumber(const std::string& option, const std::string& word)
{
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
    if (error != std::errc{} || end != word.data() + word.size())
        throw UsageError(option + " takes a whole number, not \"" + word + "\"");
    return number;
}

MatchRequest parseMatch(std::span<const std::string> args)
{
    MatchRequest request;
    // Becomes true at the first word that is not an option; std::exchange hands back the old
    // value, so a second such word finds it true and is refused.
    bool named = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // optionValue moves i onto the option's word, so the loop's own step then goes past it and
        // the word is not read again as an argument.
        const auto value = [&]() -> const std::string& { return optionValue(args, i); };
        if (arg == "--note")
            request.part.note = numberIn(arg, value(), 0, 127);
        else if (arg == "--start")
            request.part.startSeconds = numberIn(arg, value(), 0.0, 86400.0);
        else if (arg == "--length")
            request.part.lengthSeconds = numberIn(arg, value(), 0.05, match::kLongestReadSeconds);
        else if (arg == "--hold")
            request.part.holdSeconds = numberIn(arg, value(), 0.0, match::kLongestNoteSeconds);
        else if (arg == "--seconds")
            request.seconds = numberIn(arg, value(), 0.1, 3600.0);
        else if (arg == "--seed")
            request.seed = wholeNumber(arg, value());
        else if (arg == "--top")
            request.top = numberIn<std::size_t>(arg, value(), 1, 50);
        else if (arg == "--lock") {
            const std::string& name = value();
            // Groups are looked up before controls, so a word that names both locks the group.
            if (const std::optional<ParameterGroup> group = parameterGroupNamed(name))
                request.locks.groups.push_back(*group);
            else if (const ControlSpec* control = findControlByAnyName(name))
                request.locks.controls.push_back(control);
            else
                throw UsageError("--lock names a group (modulator, carrier, envelopes, global) or a control, not \"" +
                                 name + "\"");
        } else if (arg == "--db")
            request.db = value();
        else if (arg == "-o")
            request.output = value();
        else if (arg == "--json")
            request.json = true;
        else if (arg.size() > 1 && arg.starts_with('-'))
            throw UsageError("unknown option \"" + arg + "\" for match");
        else if (std::exchange(named, true))
            throw UsageError("match reads one target: \"" + request.target + "\" and \"" + arg + "\"");
        else
            request.target = arg;
    }
    // The target may come before or after the options, so its absence is known only once every
    // word is read.
    if (!named)
        throw UsageError("match needs a target: a WAV, FLAC or Ogg file of one note");
    return request;
}

// The voices the collection heard nearest to the target: a named collection
// is opened, the user's own only when there is one (matching makes none).
std::vector<PanelSnapshot> seedsFor(const MatchRequest& request, const match::MatchTarget& target, std::ostream& err)
{
    // Without --db, a missing default file means no seeds at all; a --db path is opened whether or
    // not the file exists.
    const QString path = request.db ? QString::fromStdString(*request.db) : defaultCollectionPath();
    if (!request.db && !QFileInfo::exists(path))
        return {};
    // Declared before the collection, so it is destroyed after it and the application object lives
    // as long as the collection is in use.
    const QtCoreApplication qtCore;
    VoiceCollection collection(path);
    if (const auto problem = collection.open())
        throw Refusal(problem->text.toStdString());
    // Voices not heard are only reported; the search starts from those that are.
    if (const int unheard = collection.soundsNotHeard(); unheard > 0)
        err << "velmora-voice: " << unheard << (unheard == 1 ? " voice" : " voices")
            << " of the collection not heard yet cannot start the search (velmora-voice collection hear hears them)\n";
    // The target's own features are measured from its samples at the match rate with its found
    // pitch and hold, and the collection's voices are ranked by nearness to them.
    const synth::SoundFeatures sound =
        synth::featuresOfNote(target.samples, match::kMatchRate, target.pitchHz, target.holdSeconds);
    return panelsNearestTo(collection, sound, kSeeds);
}

std::string hexOf(const PanelSnapshot& panel)
{
    VoiceBuffer voice{};
    packVoice(panel, voice);
    return dumpHexText(voice);
}

// Packs the panel as hexOf does, but keeps the dump's bytes, copied into a string for replaceFile.
std::string rawOf(const PanelSnapshot& panel)
{
    VoiceBuffer voice{};
    packVoice(panel, voice);
    const std::vector<std::uint8_t> bytes = dumpBytes(voice);
    return {bytes.begin(), bytes.end()};
}

int runMatch(std::span<const std::string> args, std::istream&, std::ostream& out, std::ostream& err)
{
    const MatchRequest request = parseMatch(args);
    match::MatchTarget target;
    try {
        target = match::loadTarget(request.target, request.part);
    } catch (const match::TargetRefused& refused) {
        throw Refusal(refused.what());
    }
    // The fields not named here keep SearchSettings' own defaults until set below.
    match::SearchSettings settings{.seconds = request.seconds, .seed = request.seed, .top = request.top};
    settings.start = initVoice(PanelSnapshot{});
    // The start's bank control is set to the first bank item, the bank the search leaves
    // unchanged.
    settings.start.combos[kBankCombo] = std::string(kBankItems[0]);
    settings.locks = request.locks;
    settings.seeds = seedsFor(request, target, err);

    const std::string stem = std::filesystem::path(request.target).filename().string();
    // std::fixed stays set on err, so the progress lines after it are fixed too. The search time
    // gets one decimal under 10 seconds and none from 10: 2.5 prints "2.5", 20 prints "20".
    // hardware_concurrency may return 0, which std::max lifts to 1.
    err << "velmora-voice: matching " << stem << " (" << match::noteName(target.note) << ", " << std::fixed << std::setprecision(1)
        << target.pitchHz << " Hz, held " << std::setprecision(2) << target.holdSeconds << " s of "
        << target.lengthSeconds << " s) for " << std::setprecision(request.seconds < 10 ? 1 : 0) << request.seconds << " s on "
        << std::max(1u, std::thread::hardware_concurrency()) << " cores\n";
    // Starting from now, nothing is said in the search's first second.
    auto lastSaid = std::chrono::steady_clock::now();
    const std::vector<match::Candidate> found = match::searchVoices(target, settings, [&](const match::SearchProgress& progress) {
        const auto now = std::chrono::steady_clock::now();
        // A line is printed only when the best has just improved and a second has passed since the
        // last line; an improvement inside that second is shown with the next one after it.
        if (progress.improved && !progress.best.empty() && now - lastSaid >= kProgressEvery) {
            err << "velmora-voice: best " << std::setprecision(3) << progress.best.front().distance << " after "
                << progress.renders << " voices heard\n";
            lastSaid = now;
        }
    });
    // With no candidate there is nothing to print or write.
    if (found.empty())
        throw Refusal("no voice could be heard against " + stem);

    // Ranks count from 1: rank 0 of "take.wav" is "take.wav match 1".
    const auto nameOf = [&](std::size_t rank) { return stem + " match " + std::to_string(rank + 1); };
    if (request.json) {
        nlohmann::json list = nlohmann::json::array();
        for (std::size_t rank = 0; rank < found.size(); ++rank)
            list.push_back({{"name", nameOf(rank)},
                            {"distance", std::round(found[rank].distance * 1000.0) / 1000.0},
                            {"hex", hexOf(found[rank].panel)}});
        out << list.dump(2) << '\n';
    } else {
        for (std::size_t rank = 0; rank < found.size(); ++rank)
            out << rank + 1 << '\t' << std::fixed << std::setprecision(3) << found[rank].distance << '\t' << nameOf(rank)
                << '\t' << hexOf(found[rank].panel) << '\n';
    }
    // Only the first candidate, the nearest, is written.
    if (request.output)
        if (const std::optional<std::string> failure = replaceFile(*request.output, rawOf(found.front().panel)))
            throw Refusal("cannot write \"" + *request.output + "\"" + *failure);
    return kExitSuccess;
}

}  // namespace

ToolCommand matchCommand()
{
    return {"match", runMatch, matchHelp()};
}

}  // namespace velmora

/*
 * Implements the voice tool's collection command. parse turns the arguments into a
 * CollectionRequest, checking each option against the bit set of actions it goes with.
 * runCollection then opens the collection file and hands the request to one function per action.
 * Each action writes its result to out, as tab-separated lines or, with --json, as JSON, and
 * writes progress and warnings to err. Usage mistakes throw UsageError before the file is opened;
 * later failures throw Refusal, and collection errors raised inside an action are turned into
 * Refusal too.
 */
#include "collection_command.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <limits>
#include <optional>
#include <ostream>
#include <utility>

#include <QCoreApplication>
#include <nlohmann/json.hpp>

#include "collection/collection_export.h"
#include "collection/collection_import.h"
#include "collection/voice_bundle.h"
#include "collection/voice_collection.h"
#include "command_line.h"
#include "library/hex_text.h"
#include "core/unpack.h"
#include "core/voice_compare.h"
#include "synth/sound_features.h"
#include "synth/voice_model.h"
#include "heavy_command_help.h"
#include "qt_core_application.h"
#include "voice_tool.h"

namespace velmora {
namespace {

// Sounds are heard and kept a batch at a time, each batch one transaction
// about this long, however fast the machine hears; progress about once a second.
constexpr std::chrono::milliseconds kHearingBatch{250};
// Progress lines on err are at least this far apart, and none is written once the counted sounds
// are all heard.
constexpr std::chrono::seconds kProgressEvery{1};
// The size of the first batch, before any timing; later sizes never fall below half of it.
constexpr int kFirstBatch = 32;

// bit() shifts by each enumerator's value, and kEveryAction covers the values up to Keyboard, so
// an action added after Keyboard falls outside --db's set.
enum class Action { Import, List, Export, Check, Similar, Hear, Rate, Fav, Hide, Show, Diff, Keyboard };

struct ActionName {
    Action action;
    std::string_view name;
};

// actionNamed searches this table by exact word, so each name must be distinct.
constexpr std::array kActions{
    ActionName{Action::Import, "import"},
    ActionName{Action::List, "list"},
    ActionName{Action::Export, "export"},
    ActionName{Action::Check, "check"},
    ActionName{Action::Similar, "similar"},
    ActionName{Action::Hear, "hear"},
    ActionName{Action::Rate, "rate"},
    ActionName{Action::Fav, "fav"},
    ActionName{Action::Hide, "hide"},
    ActionName{Action::Show, "show"},
    ActionName{Action::Diff, "diff"},
    ActionName{Action::Keyboard, "keyboard"},
};

// The words an action takes after its name, besides options: voice ids, and
// for rate the rating.
struct ActionWords {
    Action action;
    std::size_t count;
    std::string_view usage;
};

// Actions missing here take no words. count is how many bare words parse collects before refusing
// any more, and usage is thrown when fewer arrive.
constexpr std::array kActionWords{
    ActionWords{Action::Similar, 1, "collection similar needs the id of a voice, as collection list prints it"},
    ActionWords{Action::Rate, 2, "collection rate needs the id of a voice and a rating of 0 to 5"},
    ActionWords{Action::Fav, 1, "collection fav needs the id of a voice"},
    ActionWords{Action::Hide, 1, "collection hide needs the id of a voice"},
    ActionWords{Action::Show, 1, "collection show needs the id of a voice"},
    ActionWords{Action::Diff, 2, "collection diff needs the ids of two voices"},
};

// Null for an action that takes no words, such as list or import.
const ActionWords* wordsOf(Action action)
{
    const auto found = std::ranges::find(kActionWords, action, &ActionWords::action);
    return found == kActionWords.end() ? nullptr : &*found;
}

// Filled in by parse alone. The defaults stand for whatever the given options leave untouched: an
// empty search and category, ten neighbours for similar, and text rather than JSON.
struct CollectionRequest {
    Action action = Action::List;
    std::optional<std::string> db{};
    std::string search{};
    std::string category{};
    // Set from the first id for every action that takes words, so rate, fav, hide and show read it
    // too.
    std::optional<qint64> voice{};  // similar: the voice to find the neighbours of
    std::vector<std::string> words{};  // what ActionWords says the action takes
    bool off = false;                  // fav, hide: take the star or the hiding back
    // One id for rate, whose second word is the rating; two for diff.
    std::vector<qint64> ids{};         // the voice ids among the words
    int rating = 0;
    // Ten unless --limit sets it, and numberIn keeps that within 1 to 100000.
    int limit = 10;
    bool json = false;
    bool keepBroken = false;
    bool keepCopies = false;
    bool fiveBanks = false;
    std::optional<std::string> output{};
    std::optional<std::string> bundle{};  // export: the whole collection as a bundle, to this file
    std::vector<std::string> paths{};
};

// Each option: its word, the actions it goes with, and what it sets; an option
// with a value takes the next word.
constexpr unsigned bit(Action action)
{
    // An action's enumerator value is its bit position, so every value must stay below the width
    // of unsigned.
    return 1u << static_cast<unsigned>(action);
}

// Every bit from Import's up to Keyboard's: with twelve actions, the low twelve bits, 0xFFF.
constexpr unsigned kEveryAction = (1u << (static_cast<unsigned>(Action::Keyboard) + 1)) - 1;

// takesValue tells parse to pass the next argument to set; a flag's set is given an empty string
// and ignores it.
struct OptionSpec {
    std::string_view word;
    unsigned actions;  // bits of the actions it goes with
    // The captureless lambdas in kOptions convert to this plain function pointer.
    void (*set)(CollectionRequest& request, const std::string& value);
    bool takesValue;
};

// Options are found by exact word. An option whose bit set leaves out the request's action is
// refused, so --json with fav fails.
const std::array kOptions{
    OptionSpec{"--db", kEveryAction,
               [](CollectionRequest& r, const std::string& v) { r.db = v; }, true},
    OptionSpec{"--search", bit(Action::List) | bit(Action::Export),
               [](CollectionRequest& r, const std::string& v) { r.search = v; }, true},
    OptionSpec{"--category", bit(Action::List) | bit(Action::Export),
               [](CollectionRequest& r, const std::string& v) { r.category = v; }, true},
    OptionSpec{"--json", bit(Action::List) | bit(Action::Similar) | bit(Action::Show) | bit(Action::Diff) | bit(Action::Keyboard),
               [](CollectionRequest& r, const std::string&) { r.json = true; }, false},
    OptionSpec{"--off", bit(Action::Fav) | bit(Action::Hide), [](CollectionRequest& r, const std::string&) { r.off = true; }, false},
    OptionSpec{"--limit", bit(Action::Similar), [](CollectionRequest& r, const std::string& v) { r.limit = numberIn("--limit", v, 1, 100000); }, true},
    OptionSpec{"--keep-broken", bit(Action::Import),
               [](CollectionRequest& r, const std::string&) { r.keepBroken = true; }, false},
    OptionSpec{"--keep-copies", bit(Action::Import),
               [](CollectionRequest& r, const std::string&) { r.keepCopies = true; }, false},
    OptionSpec{"--banks", bit(Action::Export), [](CollectionRequest& r, const std::string&) { r.fiveBanks = true; }, false},
    OptionSpec{"-o", bit(Action::Export), [](CollectionRequest& r, const std::string& v) { r.output = v; }, true},
    OptionSpec{"--bundle", bit(Action::Export), [](CollectionRequest& r, const std::string& v) { r.bundle = v; }, true},
};

Action actionNamed(const std::string& word)
{
    const auto found = std::ranges::find(kActions, word, &ActionName::name);
    // Matching is exact and case-sensitive, so "List" is refused.
    if (found == kActions.end())
        throw UsageError("collection: unknown action \"" + word +
                         "\"; the actions are import, list, export, check, similar, hear, rate, fav, hide, show, diff and keyboard");
    return found->action;
}

qint64 voiceIdOf(const std::string& action, const std::string& word)
{
    qint64 id = 0;
    // from_chars reads base-10 digits with an optional minus sign. A trailing character (for
    // "12x", end stops at the x), an overflow of qint64, or an id below 1 all refuse the word.
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), id);
    if (error != std::errc() || end != word.data() + word.size() || id < 1)
        throw UsageError("collection " + action + ": \"" + word + "\" is no voice id");
    return id;
}

// The first argument is always the action. The rest are read left to right, each as an option
// (whose value is the following word), one of the action's words, or, for import alone, a path.
// The checks after the loop need every argument, so they run only once all are read.
CollectionRequest parse(std::span<const std::string> args)
{
    if (args.empty())
        throw UsageError("collection needs an action: import, list, export, check, similar, hear, rate, fav, hide, "
                         "show, diff or keyboard");
    // The action is read before any option, so each option can be checked against it.
    CollectionRequest request{.action = actionNamed(args[0])};
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        const auto option = std::ranges::find(kOptions, word, &OptionSpec::word);
        if (option == kOptions.end()) {
            // A lone "-" is not taken as an option, so it falls through to being a word or a path.
            if (word.size() > 1 && word.starts_with('-'))
                throw UsageError("collection " + args[0] + ": unknown option \"" + word + "\"");
            // Words fill the action's quota first: "rate 7 4" gives the words 7 and 4, and a third
            // bare word is then refused as a file.
            if (const ActionWords* words = wordsOf(request.action); words && request.words.size() < words->count) {
                request.words.push_back(word);
                continue;
            }
            // Only import, which takes no words, collects paths; any other surplus word is
            // refused.
            if (request.action != Action::Import)
                throw UsageError("collection " + args[0] + " takes no file: \"" + word + "\"");
            request.paths.push_back(word);
            continue;
        }
        if ((option->actions & bit(request.action)) == 0)
            throw UsageError("collection " + args[0] + " has no option " + std::string(option->word));
        // ++i consumes the value, so the loop's own ++i steps past it. An option that is the last
        // argument has no value and is refused.
        if (option->takesValue && ++i == args.size())
            throw UsageError(std::string(option->word) + " needs a value");
        option->set(request, option->takesValue ? args[i] : std::string());
    }
    // These checks come after the loop so that option order does not matter: "--bundle f --search
    // x" and "--search x --bundle f" are refused alike.
    if (request.action == Action::Import && request.paths.empty())
        throw UsageError("collection import needs at least one file or folder");
    if (request.action == Action::Export && !request.output && !request.bundle)
        throw UsageError("collection export needs -o FILE, or --bundle FILE");
    if (request.action == Action::Export && request.output && request.bundle)
        throw UsageError("collection export writes a .syx file (-o) or a bundle (--bundle), not both");
    if (request.bundle && (!request.search.empty() || !request.category.empty() || request.fiveBanks))
        throw UsageError("collection export --bundle writes the whole collection: it takes no --search, --category or --banks");
    // Too few words throws the action's usage text; too many were already refused in the loop as
    // files.
    if (const ActionWords* words = wordsOf(request.action); words && request.words.size() < words->count)
        throw UsageError(std::string(words->usage));
    // Every word but rate's rating is a voice id.
    if (request.action == Action::Rate)
        request.rating = numberIn("collection rate", request.words[1], 0, 5);
    // For rate, words[1] is the rating, already checked as 0 to 5, and is kept out of ids: "rate 7
    // 4" yields ids {7} and rating 4.
    for (std::size_t word = 0; word < request.words.size(); ++word)
        if (!(request.action == Action::Rate && word == 1))
            request.ids.push_back(voiceIdOf(args[0], request.words[word]));
    // Actions that take no words leave voice empty; only the actions that take words dereference
    // it.
    if (!request.ids.empty())
        request.voice = request.ids.front();
    return request;
}

QString qt(const std::string& text)
{
    return QString::fromStdString(text);
}

// open reports a problem by returning it rather than throwing, and the problem's text becomes the
// Refusal.
void openOrRefuse(VoiceCollection& collection)
{
    if (const auto problem = collection.open())
        throw Refusal(problem->text.toStdString());
}

// A bundle is restored whole, names, marks, lineage and sets with its voices.
int importBundleFile(const QString& file, VoiceCollection& collection, std::ostream& out)
{
    // A refusal ends the whole run, including any paths not yet imported.
    const BundleImport report = importBundle(collection, file);
    if (!report.refusal.isEmpty())
        throw Refusal(report.refusal.toStdString());
    for (const QString& line : report.lines())
        out << line.toStdString() << '\n';
    return kExitSuccess;
}

int import(const CollectionRequest& request, VoiceCollection& collection, std::ostream& out, std::ostream& err)
{
    QStringList paths;
    for (const std::string& path : request.paths) {
        // Bundles are imported one by one as they are met, while the other paths are gathered and
        // imported together afterward, so every bundle goes in before any plain file.
        if (looksLikeBundle(qt(path)))
            importBundleFile(qt(path), collection, out);
        else
            paths << qt(path);
    }
    // Only bundles were given, and their lines are already written.
    if (paths.isEmpty())
        return kExitSuccess;
    const ImportReport report = importVoices(collection, paths, {.keepBroken = request.keepBroken, .keepCopies = request.keepCopies});
    // A failure means nothing at all was imported; lesser problems come back as report lines.
    if (!report.failure.isEmpty())
        throw Refusal("nothing was imported: " + report.failure.toStdString());
    const QStringList lines = report.lines();
    // The first line goes to out as the result; each later line goes to err with the tool's
    // prefix.
    out << lines.front().toStdString() << '\n';
    for (qsizetype line = 1; line < lines.size(); ++line)
        err << "velmora-voice: " << lines[line].toStdString() << '\n';
    // Unreadable files make the exit kExitRefused even though the other files were imported.
    return report.unreadable.isEmpty() ? kExitSuccess : kExitRefused;
}

nlohmann::json voiceJson(const VoiceRow& row, const QByteArray& dump)
{
    // The dump's bytes viewed as unsigned for BytesToHexText; the view is valid only while dump
    // lives.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(dump.constData());
    // The fields shared by list, similar and show in JSON. added keeps milliseconds here, unlike
    // the text listing's ISODate.
    return {{"id", row.id},
            {"name", row.name.toStdString()},
            {"bank", row.bank},
            {"origin", row.origin.kind.toStdString()},
            {"file", row.origin.file.toStdString()},
            {"position", row.origin.position},
            {"added", row.added.toString(Qt::ISODateWithMs).toStdString()},
            {"tags", row.tags.toStdString()},
            {"copies", row.copies},
            {"category", row.category.toStdString()},
            {"hex", BytesToHexText({bytes, static_cast<std::size_t>(dump.size())})}};
}

// The array as one JSON document would print it with an indent of 2, written a voice at a time.
class StreamedJsonArray {
public:
    explicit StreamedJsonArray(std::ostream& out) : out_(out) {}
    // The destructor closes the array, so it is finished whenever the object leaves scope,
    // including during unwinding. With no elements it prints "[]", as dump(2) prints an empty
    // array.
    ~StreamedJsonArray() { out_ << (empty_ ? "[]" : "\n]") << '\n'; }

    void add(const nlohmann::json& element)
    {
        // exchange returns the old empty_ and clears it, so only the first element opens the
        // array.
        out_ << (std::exchange(empty_, false) ? "[\n  " : ",\n  ");
        // Two spaces follow each newline of the element's own dump, nesting the whole element one
        // level inside the array.
        for (char c : element.dump(2)) {
            out_ << c;
            if (c == '\n')
                out_ << "  ";
        }
    }

private:
    std::ostream& out_;
    bool empty_ = true;
};

// Every sound of the collection not heard yet is heard now (said on `err`,
// since a large collection takes a while the first time).
void hearEverySound(VoiceCollection& collection, std::ostream& err)
{
    // total serves only the messages; the loop ends when a batch hears nothing, not when total is
    // reached.
    const int total = collection.soundsNotHeard();
    if (total == 0)
        return;
    // What is heard is kept in the file; a file open for reading alone keeps nothing.
    if (collection.readOnly()) {
        err << "velmora-voice: the collection is read-only, so the " << total
            << (total == 1 ? " sound not heard yet is" : " sounds not heard yet are") << " left out\n";
        return;
    }
    err << "velmora-voice: hearing " << total << (total == 1 ? " sound" : " sounds") << " not heard before\n";
    int heard = 0;
    int batchSize = kFirstBatch;
    // Kept across the loop: each hearSounds call gets the walked that the call before it left.
    std::optional<QByteArray> walked;
    auto lastSaid = std::chrono::steady_clock::now();
    for (;;) {
        const auto started = std::chrono::steady_clock::now();
        const int batch = collection.hearSounds(batchSize, &walked);
        if (batch == 0)
            break;
        heard += batch;
        const auto now = std::chrono::steady_clock::now();
        const double took = std::chrono::duration<double>(now - started).count();
        const double wanted = std::chrono::duration<double>(kHearingBatch).count();
        // Batches are scaled to take about kHearingBatch: if 32 sounds took 0.1 s, the next batch
        // is 32 × 0.25 / 0.1 = 80. The divisor is at least 1 ms, and the size stays between 16 and
        // 8192.
        batchSize = std::clamp(static_cast<int>(batchSize * wanted / std::max(took, 1e-3)), kFirstBatch / 2, 8192);
        // heard < total means no progress line is written after the last counted sound is heard.
        if (now - lastSaid >= kProgressEvery && heard < total) {
            err << "velmora-voice: heard " << heard << " of " << total << '\n';
            lastSaid = now;
        }
    }
}

int list(const CollectionRequest& request, VoiceCollection& collection, std::ostream& out, std::ostream& err)
{
    // A category search works from what was heard, so every sound is heard first; a plain search
    // skips this.
    if (!request.category.empty())
        hearEverySound(collection, err);
    const VoiceQuery query{.search = qt(request.search), .category = qt(request.category)};
    if (request.json) {
        // The array's closing bracket is written when voices leaves scope, right at the return.
        StreamedJsonArray voices(out);
        // Each row's dump is read as the row is visited, so the listing streams rather than being
        // gathered first.
        collection.forEachRow(query, [&](const VoiceRow& row) { voices.add(voiceJson(row, collection.dump(row.id))); });
        return kExitSuccess;
    }
    collection.forEachRow(query, [&](const VoiceRow& row) {
        out << row.id << '\t' << row.name.toStdString() << '\t' << row.bank << '\t' << row.origin.text().toStdString()
            << '\t' << row.added.toString(Qt::ISODate).toStdString() << '\n';
    });
    return kExitSuccess;
}

int exportBundleFile(const std::string& file, const VoiceCollection& collection, std::ostream& out)
{
    const BundleExport done = exportBundle(collection, qt(file));
    if (done.failure)
        throw Refusal(done.failure->toStdString());
    out << "Wrote " << done.voices << (done.voices == 1 ? " voice, " : " voices, ") << done.parents
        << (done.parents == 1 ? " parent and " : " parents and ") << done.sets << (done.sets == 1 ? " set" : " sets")
        << " to " << file << '\n';
    return kExitSuccess;
}

int exportFile(const CollectionRequest& request, VoiceCollection& collection, std::ostream& out, std::ostream& err)
{
    if (request.bundle)
        return exportBundleFile(*request.bundle, collection, out);
    if (!request.category.empty())
        hearEverySound(collection, err);
    const VoiceQuery query{.search = qt(request.search), .category = qt(request.category)};
    // A query that matches no row is refused before exportQuery writes anything.
    if (collection.rows(query, 0, 1).isEmpty())
        throw Refusal("no voice in the collection matches; nothing was written");
    const BankNumbers banks = request.fiveBanks ? BankNumbers::OneToFive : BankNumbers::AsStored;
    const StreamedExport done = exportQuery(collection, query, qt(*request.output), banks);
    if (done.failure)
        throw Refusal(done.failure->toStdString());
    out << "Wrote " << done.written << (done.written == 1 ? " voice" : " voices") << " to " << *request.output << '\n';
    return kExitSuccess;
}

// The voices nearest to one by sound, nearest first, each with its distance.
int similar(const CollectionRequest& request, VoiceCollection& collection, std::ostream& out, std::ostream& err)
{
    // Checked before hearing, so a wrong id is refused without the wait of hearing a large
    // collection.
    if (!collection.row(*request.voice))
        throw Refusal("the collection holds no voice " + std::to_string(*request.voice));
    hearEverySound(collection, err);
    std::optional<synth::SoundFeatures> features = collection.features(*request.voice);
    // Not heard yet and not to be kept (a read-only file): heard here, for this search alone.
    if (!features && collection.readOnly()) {
        const QByteArray dump = collection.dump(*request.voice);
        features = synth::soundFeatures(synth::synthVoiceFromPanel(
            panelOfDump({reinterpret_cast<const std::uint8_t*>(dump.constData()), static_cast<std::size_t>(dump.size())})));
    }
    if (!features)
        throw Refusal("voice " + std::to_string(*request.voice) + " could not be heard");
    const QList<VoiceCollection::Similar> nearest = collection.similar(*features, request.limit, *request.voice);
    if (request.json) {
        StreamedJsonArray voices(out);
        for (const VoiceCollection::Similar& voice : nearest) {
            nlohmann::json row = voiceJson(voice.row, collection.dump(voice.row.id));
            // Rounded to three decimals to match the text output's precision: 0.12345 becomes
            // 0.123.
            row["distance"] = std::round(voice.distance * 1000.0) / 1000.0;
            voices.add(row);
        }
        return kExitSuccess;
    }
    for (const VoiceCollection::Similar& voice : nearest)
        out << voice.row.id << '\t' << voice.row.name.toStdString() << '\t' << voice.row.category.toStdString() << '\t'
            << std::fixed << std::setprecision(3) << voice.distance << '\n';
    return kExitSuccess;
}

// Hears ahead of time what a search by sound or category would hear first.
int hear(VoiceCollection& collection, std::ostream& out, std::ostream& err)
{
    // Refused up front, rather than left to hearEverySound to warn and skip, since hearing is this
    // action's whole purpose.
    if (collection.readOnly())
        throw Refusal("the collection is read-only: what is heard could not be kept");
    // Counted before hearing, so the report gives the number heard by this run.
    const int total = collection.soundsNotHeard();
    hearEverySound(collection, err);
    out << "Heard " << total << (total == 1 ? " sound" : " sounds") << "; every sound of the collection is heard.\n";
    return kExitSuccess;
}

VoiceRow voiceOrRefuse(const VoiceCollection& collection, qint64 id)
{
    std::optional<VoiceRow> row = collection.row(id);
    if (!row)
        throw Refusal("the collection holds no voice " + std::to_string(id));
    return *row;
}

int rate(const CollectionRequest& request, VoiceCollection& collection, std::ostream& out)
{
    // The row is fetched first, so a missing id is refused and the reply can name the voice.
    const VoiceRow row = voiceOrRefuse(collection, *request.voice);
    collection.setRating(row.id, request.rating);
    out << "Voice " << row.id << " \"" << row.name.toStdString() << "\" is rated " << request.rating << ".\n";
    return kExitSuccess;
}

int favourite(const CollectionRequest& request, VoiceCollection& collection, std::ostream& out)
{
    const VoiceRow row = voiceOrRefuse(collection, *request.voice);
    collection.setFavourite(row.id, !request.off);
    out << "Voice " << row.id << " \"" << row.name.toStdString() << "\" is " << (request.off ? "no longer " : "")
        << "a favourite.\n";
    return kExitSuccess;
}

int hide(const CollectionRequest& request, VoiceCollection& collection, std::ostream& out)
{
    const VoiceRow row = voiceOrRefuse(collection, *request.voice);
    // setHidden takes a list of ids; here the list holds just one.
    collection.setHidden({row.id}, !request.off);
    out << "Voice " << row.id << " \"" << row.name.toStdString() << "\" is "
        << (request.off ? "shown again." : "hidden: the search word \"hidden\" finds it.") << '\n';
    return kExitSuccess;
}

nlohmann::json parentJson(const VoiceParent& parent)
{
    nlohmann::json json{{"name", parent.name.toStdString()}};
    // id is written only when present, and file only when not empty, so a parent may carry either,
    // both, or just a name.
    if (parent.id)
        json["id"] = *parent.id;
    if (!parent.file.isEmpty()) {
        json["file"] = parent.file.toStdString();
        json["position"] = parent.position;
    }
    return json;
}

int show(const CollectionRequest& request, VoiceCollection& collection, std::ostream& out)
{
    const VoiceRow row = voiceOrRefuse(collection, *request.voice);
    const QList<VoiceParent> parents = collection.parents(row.id);
    const QList<qint64> children = collection.children(row.id);
    if (request.json) {
        nlohmann::json json = voiceJson(row, collection.dump(row.id));
        json["rating"] = row.rating;
        json["favourite"] = row.favourite;
        json["hidden"] = row.hidden;
        json["made"] = row.made.toStdString();
        // Both lists start as empty arrays, so a voice with no parents or children still has both
        // keys.
        json["parents"] = nlohmann::json::array();
        for (const VoiceParent& parent : parents)
            json["parents"].push_back(parentJson(parent));
        json["children"] = nlohmann::json::array();
        for (const qint64 child : children)
            json["children"].push_back(child);
        out << json.dump(2) << '\n';
        return kExitSuccess;
    }
    out << "id\t" << row.id << "\nname\t" << row.name.toStdString() << "\nbank\t" << row.bank << "\norigin\t"
        << row.origin.text().toStdString() << "\nadded\t" << row.added.toString(Qt::ISODate).toStdString() << "\ntags\t"
        << row.tags.toStdString() << "\nrating\t" << row.rating << "\nfavourite\t" << (row.favourite ? "yes" : "no")
        << "\nhidden\t" << (row.hidden ? "yes" : "no") << "\nmade\t" << row.made.toStdString() << '\n';
    for (const VoiceParent& parent : parents)
        out << "parent\t" << parent.text().toStdString() << '\n';
    for (const qint64 child : children)
        out << "child\t#" << child << '\n';
    return kExitSuccess;
}

PanelSnapshot panelOfStored(const VoiceCollection& collection, qint64 id)
{
    const QByteArray dump = collection.dump(id);
    return panelOfDump({reinterpret_cast<const std::uint8_t*>(dump.constData()), static_cast<std::size_t>(dump.size())});
}

// One row per parameter that differs, by its readable name: the first voice's value, then the second's.
int diff(const CollectionRequest& request, VoiceCollection& collection, std::ostream& out)
{
    // parse requires two words for diff and keeps both as ids, so ids holds exactly two entries
    // here.
    const VoiceRow first = voiceOrRefuse(collection, request.ids[0]);
    const VoiceRow second = voiceOrRefuse(collection, request.ids[1]);
    // Both stored dumps are turned into panels and compared parameter by parameter; only the rows
    // whose differs is set are printed.
    const std::vector<ComparedParameter> rows =
        compareVoices(panelOfStored(collection, first.id), panelOfStored(collection, second.id));
    if (request.json) {
        StreamedJsonArray differences(out);
        for (const ComparedParameter& row : rows)
            if (row.differs)
                differences.add({{"parameter", std::string(row.control->readable)}, {"a", row.first}, {"b", row.second}});
        return kExitSuccess;
    }
    for (const ComparedParameter& row : rows)
        if (row.differs)
            out << row.control->readable << '\t' << row.first << '\t' << row.second << '\n';
    return kExitSuccess;
}

// What each user bank was last sent, as far as the collection knows; a bank never sent is said so.
int keyboard(const CollectionRequest& request, VoiceCollection& collection, std::ostream& out)
{
    const QList<KeyboardBank> known = collection.keyboardBanks();
    // Finds a bank by its number among those the collection reports, or null for a bank it knows
    // nothing of.
    const auto bankOf = [&](int bank) -> const KeyboardBank* {
        const auto found = std::ranges::find(known, bank, &KeyboardBank::bank);
        return found == known.end() ? nullptr : &*found;
    };
    if (request.json) {
        StreamedJsonArray banks(out);
        // Banks 1 to 5 are each listed, in order, whether known or not, so the output always has
        // five entries.
        for (int bank = 1; bank <= 5; ++bank) {
            const KeyboardBank* held = bankOf(bank);
            if (!held) {
                // An unknown bank gets only its number and known: false.
                banks.add({{"bank", bank}, {"known", false}});
                continue;
            }
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(held->dump.constData());
            banks.add({{"bank", bank},
                       {"known", true},
                       {"name", held->name.toStdString()},
                       {"at", held->at.toString(Qt::ISODateWithMs).toStdString()},
                       {"output", held->output.toStdString()},
                       {"how", held->how.toStdString()},
                       {"hex", BytesToHexText({bytes, static_cast<std::size_t>(held->dump.size())})}});
        }
        return kExitSuccess;
    }
    for (int bank = 1; bank <= 5; ++bank) {
        out << "BANK " << bank << '\t';
        if (const KeyboardBank* held = bankOf(bank))
            out << held->name.toStdString() << '\t' << held->at.toString(Qt::ISODate).toStdString() << '\t'
                << held->output.toStdString() << '\t' << held->how.toStdString() << '\n';
        else
            out << "(not sent from here)\n";
    }
    return kExitSuccess;
}

int check(VoiceCollection& collection, std::ostream& out)
{
    // check returns a description of the damage, or nothing when the file reads whole.
    if (const std::optional<QString> damage = collection.check())
        throw Refusal("the collection file \"" + collection.path().toStdString() + "\" is damaged: " +
                      damage->toStdString());
    out << "The collection is sound: every page was read.\n";
    return kExitSuccess;
}

int runCollection(std::span<const std::string> args, std::istream&, std::ostream& out, std::ostream& err)
{
    // Parsed before the Qt application and the collection exist, so a usage error never opens the
    // file.
    const CollectionRequest request = parse(args);
    // The Qt core application lives until this function returns, covering every action.
    const QtCoreApplication qtCore;
    // Without --db, the default collection path is used.
    VoiceCollection collection(request.db ? qt(*request.db) : defaultCollectionPath());
    // Opening is outside the try, so an opening failure surfaces as openOrRefuse's own Refusal,
    // not through the CollectionError catch.
    openOrRefuse(collection);
    try {
        switch (request.action) {
        case Action::Import:
            return import(request, collection, out, err);
        case Action::List:
            return list(request, collection, out, err);
        case Action::Export:
            return exportFile(request, collection, out, err);
        case Action::Check:
            return check(collection, out);
        case Action::Similar:
            return similar(request, collection, out, err);
        case Action::Hear:
            return hear(collection, out, err);
        case Action::Rate:
            return rate(request, collection, out);
        case Action::Fav:
            return favourite(request, collection, out);
        case Action::Hide:
            return hide(request, collection, out);
        case Action::Show:
            return show(request, collection, out);
        case Action::Diff:
            return diff(request, collection, out);
        case Action::Keyboard:
            return keyboard(request, collection, out);
        }
    } catch (const CollectionError& error) {
        throw Refusal(error.what());
    }
    // Each Action has a case that returns, so this line runs only for a value outside the enum.
    return kExitUsage;
}



}  // namespace

// Registers the command under the word "collection", with its help text.
ToolCommand collectionCommand()
{
    return {"collection", runCollection, collectionHelp()};
}

}  // namespace velmora

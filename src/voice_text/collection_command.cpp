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
#include "collection/voice_collection.h"
#include "command_line.h"
#include "library/hex_text.h"
#include "core/unpack.h"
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
constexpr std::chrono::seconds kProgressEvery{1};
constexpr int kFirstBatch = 32;

enum class Action { Import, List, Export, Check, Similar, Hear };

struct ActionName {
    Action action;
    std::string_view name;
};

constexpr std::array kActions{
    ActionName{Action::Import, "import"},
    ActionName{Action::List, "list"},
    ActionName{Action::Export, "export"},
    ActionName{Action::Check, "check"},
    ActionName{Action::Similar, "similar"},
    ActionName{Action::Hear, "hear"},
};

struct CollectionRequest {
    Action action = Action::List;
    std::optional<std::string> db{};
    std::string search{};
    std::string category{};
    std::optional<qint64> voice{};  // similar: the voice to find the neighbours of
    int limit = 10;
    bool json = false;
    bool keepBroken = false;
    bool keepCopies = false;
    bool fiveBanks = false;
    std::optional<std::string> output{};
    std::vector<std::string> paths{};
};

// Each option: its word, the actions it goes with, and what it sets; an option
// with a value takes the next word.
constexpr unsigned bit(Action action)
{
    return 1u << static_cast<unsigned>(action);
}

constexpr unsigned kEveryAction =
    bit(Action::Import) | bit(Action::List) | bit(Action::Export) | bit(Action::Check) | bit(Action::Similar) |
    bit(Action::Hear);

struct OptionSpec {
    std::string_view word;
    unsigned actions;  // bits of the actions it goes with
    void (*set)(CollectionRequest& request, const std::string& value);
    bool takesValue;
};

const std::array kOptions{
    OptionSpec{"--db", kEveryAction,
               [](CollectionRequest& r, const std::string& v) { r.db = v; }, true},
    OptionSpec{"--search", bit(Action::List) | bit(Action::Export),
               [](CollectionRequest& r, const std::string& v) { r.search = v; }, true},
    OptionSpec{"--category", bit(Action::List) | bit(Action::Export),
               [](CollectionRequest& r, const std::string& v) { r.category = v; }, true},
    OptionSpec{"--json", bit(Action::List) | bit(Action::Similar),
               [](CollectionRequest& r, const std::string&) { r.json = true; }, false},
    OptionSpec{"--limit", bit(Action::Similar), [](CollectionRequest& r, const std::string& v) { r.limit = numberIn("--limit", v, 1, 100000); }, true},
    OptionSpec{"--keep-broken", bit(Action::Import),
               [](CollectionRequest& r, const std::string&) { r.keepBroken = true; }, false},
    OptionSpec{"--keep-copies", bit(Action::Import),
               [](CollectionRequest& r, const std::string&) { r.keepCopies = true; }, false},
    OptionSpec{"--banks", bit(Action::Export), [](CollectionRequest& r, const std::string&) { r.fiveBanks = true; }, false},
    OptionSpec{"-o", bit(Action::Export), [](CollectionRequest& r, const std::string& v) { r.output = v; }, true},
};

Action actionNamed(const std::string& word)
{
    const auto found = std::ranges::find(kActions, word, &ActionName::name);
    if (found == kActions.end())
        throw UsageError("collection: unknown action \"" + word + "\"; the actions are import, list, export, check, similar and hear");
    return found->action;
}

qint64 voiceIdOf(const std::string& word)
{
    qint64 id = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), id);
    if (error != std::errc() || end != word.data() + word.size() || id < 1)
        throw UsageError("collection similar: \"" + word + "\" is no voice id");
    return id;
}

CollectionRequest parse(std::span<const std::string> args)
{
    if (args.empty())
        throw UsageError("collection needs an action: import, list, export, check, similar or hear");
    CollectionRequest request{.action = actionNamed(args[0])};
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        const auto option = std::ranges::find(kOptions, word, &OptionSpec::word);
        if (option == kOptions.end()) {
            if (word.size() > 1 && word.starts_with('-'))
                throw UsageError("collection " + args[0] + ": unknown option \"" + word + "\"");
            if (request.action == Action::Similar && !request.voice) {
                request.voice = voiceIdOf(word);
                continue;
            }
            if (request.action != Action::Import)
                throw UsageError("collection " + args[0] + " takes no file: \"" + word + "\"");
            request.paths.push_back(word);
            continue;
        }
        if ((option->actions & bit(request.action)) == 0)
            throw UsageError("collection " + args[0] + " has no option " + std::string(option->word));
        if (option->takesValue && ++i == args.size())
            throw UsageError(std::string(option->word) + " needs a value");
        option->set(request, option->takesValue ? args[i] : std::string());
    }
    if (request.action == Action::Import && request.paths.empty())
        throw UsageError("collection import needs at least one file or folder");
    if (request.action == Action::Export && !request.output)
        throw UsageError("collection export needs -o FILE");
    if (request.action == Action::Similar && !request.voice)
        throw UsageError("collection similar needs the id of a voice, as collection list prints it");
    return request;
}

QString qt(const std::string& text)
{
    return QString::fromStdString(text);
}

void openOrRefuse(VoiceCollection& collection)
{
    if (const auto problem = collection.open())
        throw Refusal(problem->text.toStdString());
}

int import(const CollectionRequest& request, VoiceCollection& collection, std::ostream& out, std::ostream& err)
{
    QStringList paths;
    for (const std::string& path : request.paths)
        paths << qt(path);
    const ImportReport report = importVoices(collection, paths, {.keepBroken = request.keepBroken, .keepCopies = request.keepCopies});
    if (!report.failure.isEmpty())
        throw Refusal("nothing was imported: " + report.failure.toStdString());
    const QStringList lines = report.lines();
    out << lines.front().toStdString() << '\n';
    for (qsizetype line = 1; line < lines.size(); ++line)
        err << "velmora-voice: " << lines[line].toStdString() << '\n';
    return report.unreadable.isEmpty() ? kExitSuccess : kExitRefused;
}

nlohmann::json voiceJson(const VoiceRow& row, const QByteArray& dump)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(dump.constData());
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
    ~StreamedJsonArray() { out_ << (empty_ ? "[]" : "\n]") << '\n'; }

    void add(const nlohmann::json& element)
    {
        out_ << (std::exchange(empty_, false) ? "[\n  " : ",\n  ");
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
        batchSize = std::clamp(static_cast<int>(batchSize * wanted / std::max(took, 1e-3)), kFirstBatch / 2, 8192);
        if (now - lastSaid >= kProgressEvery && heard < total) {
            err << "velmora-voice: heard " << heard << " of " << total << '\n';
            lastSaid = now;
        }
    }
}

int list(const CollectionRequest& request, VoiceCollection& collection, std::ostream& out, std::ostream& err)
{
    if (!request.category.empty())
        hearEverySound(collection, err);
    const VoiceQuery query{.search = qt(request.search), .category = qt(request.category)};
    if (request.json) {
        StreamedJsonArray voices(out);
        collection.forEachRow(query, [&](const VoiceRow& row) { voices.add(voiceJson(row, collection.dump(row.id))); });
        return kExitSuccess;
    }
    collection.forEachRow(query, [&](const VoiceRow& row) {
        out << row.id << '\t' << row.name.toStdString() << '\t' << row.bank << '\t' << row.origin.text().toStdString()
            << '\t' << row.added.toString(Qt::ISODate).toStdString() << '\n';
    });
    return kExitSuccess;
}

int exportFile(const CollectionRequest& request, VoiceCollection& collection, std::ostream& out, std::ostream& err)
{
    if (!request.category.empty())
        hearEverySound(collection, err);
    const VoiceQuery query{.search = qt(request.search), .category = qt(request.category)};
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
    if (collection.readOnly())
        throw Refusal("the collection is read-only: what is heard could not be kept");
    const int total = collection.soundsNotHeard();
    hearEverySound(collection, err);
    out << "Heard " << total << (total == 1 ? " sound" : " sounds") << "; every sound of the collection is heard.\n";
    return kExitSuccess;
}

int check(VoiceCollection& collection, std::ostream& out)
{
    if (const std::optional<QString> damage = collection.check())
        throw Refusal("the collection file \"" + collection.path().toStdString() + "\" is damaged: " +
                      damage->toStdString());
    out << "The collection is sound: every page was read.\n";
    return kExitSuccess;
}

int runCollection(std::span<const std::string> args, std::istream&, std::ostream& out, std::ostream& err)
{
    const CollectionRequest request = parse(args);
    const QtCoreApplication qtCore;
    VoiceCollection collection(request.db ? qt(*request.db) : defaultCollectionPath());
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
        }
    } catch (const CollectionError& error) {
        throw Refusal(error.what());
    }
    return kExitUsage;
}



}  // namespace

ToolCommand collectionCommand()
{
    return {"collection", runCollection, collectionHelp()};
}

}  // namespace velmora

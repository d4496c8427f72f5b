/*
 * Runs the "set" command of the voice tool. parse turns the words after "set" into a SetRequest,
 * checking the action, the options allowed for it and the number of words before anything is
 * opened. runSet then opens the collection at the --db path or the default one and hands the
 * request to list, show, make, exportSet or importSet. list and show print sets as tab-separated
 * lines, or as JSON built by slotsJson. make builds a set from voice ids, export writes a set's
 * dumps to one file and import reads such a file back. A CollectionError from any action is
 * rethrown as a Refusal.
 */
#include "set_command.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <ostream>
#include <vector>

#include <QFileInfo>
#include <nlohmann/json.hpp>

#include "collection/dump_identity.h"
#include "collection/set_files.h"
#include "collection/voice_collection.h"
#include "command_line.h"
#include "heavy_command_help.h"
#include "library/file_replace.h"
#include "library/syx_messages.h"
#include "qt_core_application.h"
#include "voice_tool.h"

namespace velmora {
namespace {

// The request parse builds: db, output and name stay empty unless their option was given, and json
// can be set only for list and show.
struct SetRequest {
    std::string action;
    std::vector<std::string> words{};  // what follows the action, options taken out
    std::optional<std::string> db{};
    std::optional<std::string> output{};
    std::optional<std::string> name{};
    bool json = false;
};

// The words each action takes, after the options are taken out.
std::size_t wordsOf(const std::string& action)
{
    if (action == "list")
        return 0;
    if (action == "show" || action == "export" || action == "import")
        return 1;
    // make takes the set's name and then one voice id for each of the kSlots slots.
    if (action == "make")
        return 1 + VoiceSet::kSlots;
    // An unknown action is refused here, before any option is read, so a misspelt action is
    // reported as such and not as a word count.
    throw UsageError("set: unknown action \"" + action + "\"; the actions are list, show, make, export and import");
}

SetRequest parse(std::span<const std::string> args)
{
    if (args.empty())
        throw UsageError("set needs an action: list, show, make, export or import");
    SetRequest request{.action = args[0]};
    // The count is fixed before the loop, so an unknown action throws before any option is looked
    // at.
    const std::size_t words = wordsOf(request.action);
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        const auto value = [&]() -> const std::string& { return optionValue(args, i); };
        // An option counts only for the action it belongs to: -o given to show falls through to
        // the unknown-option branch and is refused. A lone "-" is kept as a word, since the check
        // needs more than one character.
        if (word == "--db")
            request.db = value();
        else if (word == "-o" && request.action == "export")
            request.output = value();
        else if (word == "--name" && request.action == "import")
            request.name = value();
        else if (word == "--json" && (request.action == "list" || request.action == "show"))
            request.json = true;
        else if (word.size() > 1 && word.starts_with('-'))
            throw UsageError("set " + request.action + ": unknown option \"" + word + "\"");
        else
            request.words.push_back(word);
    }
    // For example, "set show A B" gives two words where show takes one, and the message reads "set
    // show takes 1 word, not 2".
    if (request.words.size() != words)
        throw UsageError("set " + request.action + " takes " + std::to_string(words) +
                         (words == 1 ? " word" : " words") + ", not " + std::to_string(request.words.size()));
    // The required options are checked only after the word count has passed.
    if (request.action == "export" && !request.output)
        throw UsageError("set export needs -o FILE");
    if (request.action == "import" && !request.name)
        throw UsageError("set import needs --name NAME");
    return request;
}

qint64 voiceId(const std::string& word)
{
    qint64 id = 0;
    // The whole word must parse and the id must be positive: "12x" stops short of its end, "-3"
    // parses but fails id <= 0, "+3" is not parsed at all, and a value too large for qint64
    // reports an error.
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), id);
    if (error != std::errc{} || end != word.data() + word.size() || id <= 0)
        throw UsageError("a voice is named by its id, as collection list --json prints it, not \"" + word + "\"");
    return id;
}

VoiceSet namedSet(const VoiceCollection& collection, const std::string& name)
{
    const std::optional<VoiceSet> found = collection.set(QString::fromStdString(name));
    // A missing set is a Refusal rather than a UsageError, since the command line itself was well
    // formed.
    if (!found)
        throw Refusal("the collection holds no set named \"" + name + "\"");
    return *found;
}

nlohmann::json slotsJson(const VoiceCollection& collection, const VoiceSet& set)
{
    auto banks = nlohmann::json::array();
    // Banks are numbered from 1 while the voices array counts from 0. An empty slot, or a voice id
    // for which the collection returns no row, gives a null id and a null name.
    for (int slot = 1; slot <= VoiceSet::kSlots; ++slot) {
        const std::optional<qint64>& voice = set.voices[static_cast<std::size_t>(slot - 1)];
        const std::optional<VoiceRow> row = voice ? collection.row(*voice) : std::nullopt;
        banks.push_back({{"bank", slot},
                         {"id", row ? nlohmann::json(row->id) : nlohmann::json()},
                         {"name", row ? nlohmann::json(row->name.toStdString()) : nlohmann::json()}});
    }
    // The result has the shape {"id", "name", "slots": [{"bank": 1, "id", "name"}, ...]}.
    return {{"id", set.id}, {"name", set.name.toStdString()}, {"slots", banks}};
}

int list(const SetRequest& request, const VoiceCollection& collection, std::ostream& out)
{
    const QList<VoiceSet> sets = collection.sets();
    if (request.json) {
        auto all = nlohmann::json::array();
        for (const VoiceSet& set : sets)
            all.push_back(slotsJson(collection, set));
        out << all.dump(2) << '\n';
        return kExitSuccess;
    }
    // Each set becomes one line: its id, its name, then each slot's voice id, or "-" for an empty
    // slot, all separated by tabs.
    for (const VoiceSet& set : sets) {
        out << set.id << '\t' << set.name.toStdString();
        for (const std::optional<qint64>& voice : set.voices)
            out << '\t' << (voice ? std::to_string(*voice) : std::string("-"));
        out << '\n';
    }
    return kExitSuccess;
}

int show(const SetRequest& request, const VoiceCollection& collection, std::ostream& out)
{
    // The text form is formatted from the same JSON, so both forms handle a missing voice in the
    // same way.
    const nlohmann::json set = slotsJson(collection, namedSet(collection, request.words[0]));
    if (request.json) {
        out << set.dump(2) << '\n';
        return kExitSuccess;
    }
    // Each line is "BANK n", the voice id or "-", and the name, which is empty when null.
    for (const nlohmann::json& slot : set["slots"])
        out << "BANK " << slot["bank"].get<int>() << '\t'
            << (slot["id"].is_null() ? std::string("-") : std::to_string(slot["id"].get<qint64>())) << '\t'
            << (slot["name"].is_null() ? std::string() : slot["name"].get<std::string>()) << '\n';
    return kExitSuccess;
}

int make(const SetRequest& request, VoiceCollection& collection, std::ostream& out)
{
    std::array<std::optional<qint64>, VoiceSet::kSlots> voices;
    // Word 0 is the name, so slot s takes word s + 1. voiceId throws on the first bad id before
    // makeSet is called, so nothing is stored.
    for (std::size_t slot = 0; slot < voices.size(); ++slot)
        voices[slot] = voiceId(request.words[slot + 1]);
    const qint64 id = collection.makeSet(QString::fromStdString(request.words[0]), voices);
    out << "Made the set \"" << request.words[0] << "\" (" << id << ")\n";
    return kExitSuccess;
}

// Banks 1 to 5 in order, each dump renumbered for its bank: its bank byte and checksum, the data as stored.
int exportSet(const SetRequest& request, const VoiceCollection& collection, std::ostream& out)
{
    const VoiceSet set = namedSet(collection, request.words[0]);
    std::array<QByteArray, VoiceSet::kSlots> dumps;
    // Every dump is fetched before anything is written, so an empty bank refuses the export and
    // leaves no partial file.
    for (int slot = 1; slot <= VoiceSet::kSlots; ++slot) {
        const std::optional<qint64>& voice = set.voices[static_cast<std::size_t>(slot - 1)];
        if (!voice)
            throw Refusal("BANK " + std::to_string(slot) + " of the set is empty; nothing was written");
        dumps[static_cast<std::size_t>(slot - 1)] = collection.dump(*voice);
    }
    // replaceFile returns a text only when writing fails, and that text is appended to the
    // refusal.
    if (const std::optional<std::string> failure = replaceFile(*request.output, setFileBytes(dumps).toStdString()))
        throw Refusal("cannot write \"" + *request.output + "\"" + *failure);
    out << "Wrote the set \"" << set.name.toStdString() << "\" to " << *request.output << '\n';
    return kExitSuccess;
}

// A file of exactly five voice dumps: each voice the collection holds already
// is taken by reference, the others are stored, and the set made of them.
int importSet(const SetRequest& request, VoiceCollection& collection, std::ostream& out)
{
    const std::string& path = request.words[0];
    const SetFileRead read = readSetFile(QString::fromStdString(path));
    // readSetFile yields either the voices or the text of its refusal.
    if (!read.voices)
        throw Refusal(read.refusal.toStdString());
    // kept.stored counts the voices that were new to the collection.
    const KeptSet kept = keepSet(collection, QString::fromStdString(*request.name), *read.voices);
    out << "Made the set \"" << *request.name << "\" of five voices (" << kept.stored << " new to the collection)\n";
    return kExitSuccess;
}

int runSet(std::span<const std::string> args, std::istream&, std::ostream& out, std::ostream&)
{
    // Parsing comes first, so a usage error is reported without creating the Qt object or opening
    // the collection.
    const SetRequest request = parse(args);
    // The Qt core object is constructed before the collection, so it is destroyed after it.
    const QtCoreApplication qtCore;
    VoiceCollection collection(request.db ? QString::fromStdString(*request.db) : defaultCollectionPath());
    if (const auto problem = collection.open())
        throw Refusal(problem->text.toStdString());
    // Only the actions are inside the try; a failure to open has already been turned into a
    // Refusal above.
    try {
        if (request.action == "list")
            return list(request, collection, out);
        if (request.action == "show")
            return show(request, collection, out);
        if (request.action == "make")
            return make(request, collection, out);
        if (request.action == "export")
            return exportSet(request, collection, out);
        // import is the only action left here, since wordsOf refuses any action but the five.
        return importSet(request, collection, out);
    } catch (const CollectionError& error) {
        throw Refusal(error.what());
    }
}

}  // namespace

ToolCommand setCommand()
{
    return {"set", runSet, setHelp()};
}

}  // namespace velmora

/*
 * Writes a collection to a text file of one JSON object per line and reads such a file back. A
 * file holds a header line, then every voice, then the parents, then the sets, and last a line of
 * counts; the reader refuses any other order. importBundle feeds each line to a BundleReader
 * inside one collection transaction, so a broken line, a failed store or a cancel keeps nothing.
 * Voice lines go first through PlainVoiceLine, a fast reader of the form written here, and
 * otherwise through a general JSON parse. A large bundle also uses a SoundKeyFilter to skip most
 * lookups of held sounds.
 */
#include "voice_bundle.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <memory>
#include <optional>
#include <charconv>
#include <string_view>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "collection_export.h"
#include "core/dump_framing.h"
#include "dump_identity.h"
#include "sound_key_filter.h"
#include "voice_collection.h"

namespace velmora {
namespace {

// Checked by header() as a value and by looksLikeBundle as the literal start of the first line.
constexpr auto kFormat = "velmora-bundle";
// A line longer than this is no line a bundle holds: a voice line is a few hundred bytes.
constexpr qint64 kLongestLine = qint64{1} << 20;
// Blank lines count toward this too, since the count is of lines read.
constexpr int kLinesBetweenProgress = 4096;
// Content keys are 64 bytes, written as 128 hex digits in parent and set lines.
constexpr int kKeyBytes = 64;
// About what a voice's line takes in a bundle, to tell from a file's size
// about how many voices it holds.
constexpr qint64 kBytesPerVoiceLine = 400;

// One compact object per line, whose only key is the kind, as in {"voice":{...}}; the reader
// refuses a line with more than one key.
QByteArray lineOf(const char* kind, const QJsonObject& value)
{
    return QJsonDocument(QJsonObject{{QLatin1String(kind), value}}).toJson(QJsonDocument::Compact) + '\n';
}

QString hexOf(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// Times are written with milliseconds; addedAt reads the UTC form of these without a general
// parse, and any other form through Qt.
QJsonObject voiceObject(const VoiceRow& row, const QByteArray& dump)
{
    QJsonObject voice{{QStringLiteral("hex"), hexOf(dump)},
                      {QStringLiteral("name"), row.name},
                      {QStringLiteral("origin"), row.origin.kind},
                      {QStringLiteral("added"), row.added.toString(Qt::ISODateWithMs)}};
    // What a voice does not have is left out, so that a plain voice is a short line.
    if (!row.origin.file.isEmpty())
        voice.insert(QStringLiteral("file"), row.origin.file);
    // A position or rating of 0 is left out and reads back as 0, since numberIn gives 0 for a
    // missing optional field.
    if (row.origin.position != 0)
        voice.insert(QStringLiteral("position"), row.origin.position);
    if (!row.tags.isEmpty())
        voice.insert(QStringLiteral("tags"), row.tags);
    if (row.rating != 0)
        voice.insert(QStringLiteral("rating"), row.rating);
    if (row.favourite)
        voice.insert(QStringLiteral("favourite"), true);
    if (row.hidden)
        voice.insert(QStringLiteral("hidden"), true);
    if (!row.made.isEmpty())
        voice.insert(QStringLiteral("made"), row.made);
    return voice;
}

// place numbers a child's parents from 1. "key" is written only when the parent's sound is in the
// collection, and "position" only together with a file, even when it is 0.
QJsonObject parentObject(const QByteArray& childKey, int place, const VoiceParent& parent, const QByteArray& parentKey)
{
    QJsonObject link{{QStringLiteral("child"), hexOf(childKey)},
                     {QStringLiteral("place"), place},
                     {QStringLiteral("name"), parent.name}};
    if (!parentKey.isEmpty())
        link.insert(QStringLiteral("key"), hexOf(parentKey));
    if (!parent.file.isEmpty()) {
        link.insert(QStringLiteral("file"), parent.file);
        link.insert(QStringLiteral("position"), parent.position);
    }
    return link;
}

// Slots name their voices by content key, not by id, so the importing collection finds them by
// sound; an empty slot is null.
QJsonObject setObject(const VoiceCollection& collection, const VoiceSet& set)
{
    QJsonArray slotKeys;
    for (const std::optional<qint64>& voice : set.voices)
        slotKeys.append(voice ? QJsonValue(hexOf(contentKey(collection.dump(*voice)))) : QJsonValue());
    return {{QStringLiteral("name"), set.name}, {QStringLiteral("slots"), slotKeys}};
}

}  // namespace

// Writes the header, then every voice, parent and set, then the counts; done holds those counts
// and writeExport's failure.
BundleExport exportBundle(const VoiceCollection& collection, const QString& file)
{
    BundleExport done;
    done.failure = writeExport(file, [&](QIODevice& out) {
        bool whole = true;
        // Once one write comes up short, whole stays false and no later line is written.
        const auto write = [&](const QByteArray& line) { whole = whole && out.write(line) == line.size(); };
        write(QJsonDocument(QJsonObject{{QStringLiteral("format"), QLatin1String(kFormat)},
                                        {QStringLiteral("version"), kBundleVersion}})
                  .toJson(QJsonDocument::Compact) +
              '\n');
        collection.forEachVoiceWithDump([&](const VoiceRow& row, const QByteArray& dump) {
            write(lineOf("voice", voiceObject(row, dump)));
            ++done.voices;
        });
        QByteArray lastChild;
        int place = 0;
        collection.forEachParent([&](const QByteArray& childKey, const VoiceParent& parent, const QByteArray& parentKey) {
            // Parents of children A, A, B get places 1, 2, 1; the reader wants each child's places
            // to run 1, 2, ... without a gap.
            place = childKey == lastChild ? place + 1 : 1;
            lastChild = childKey;
            write(lineOf("parent", parentObject(childKey, place, parent, parentKey)));
            ++done.parents;
        });
        for (const VoiceSet& set : collection.sets()) {
            write(lineOf("set", setObject(collection, set)));
            ++done.sets;
        }
        write(lineOf("end", {{QStringLiteral("voices"), done.voices},
                             {QStringLiteral("parents"), done.parents},
                             {QStringLiteral("sets"), done.sets}}));
        return whole;
    });
    return done;
}

QStringList BundleImport::lines() const
{
    QStringList said;
    // With 8 stored of 10 voices, 2 held, 3 parents and 1 set this reads "Stored 8 of 10 voices (2
    // held already, not stored again); 3 parents, 1 sets."
    QString first = QStringLiteral("Stored %1 of %2 voices").arg(stored).arg(voices);
    if (alreadyThere > 0)
        first += QStringLiteral(" (%1 held already, not stored again)").arg(alreadyThere);
    first += QStringLiteral("; %1 parents, %2 sets.").arg(parents).arg(sets);
    said << first;
    for (const QString& renamed : renamedSets)
        said << renamed;
    return said;
}

namespace {

// A line that cannot be read as what it says it is: the import stops and keeps nothing.
struct BrokenLine {
    QString why;
    bool wholeFile = false;  // the file as a whole is wrong, not one of its lines
};

// A missing optional field is an empty text; a required field that is missing, and any field that
// is null or not text, is a broken line.
QString stringIn(const QJsonObject& object, const char* field, bool required = false)
{
    const QJsonValue value = object.value(QLatin1String(field));
    if (value.isUndefined() && !required)
        return {};
    if (!value.isString())
        throw BrokenLine{QStringLiteral("\"%1\" is not a text").arg(QLatin1String(field))};
    return value.toString();
}

// A missing optional field is 0 even when lowest is above 0. For example, 2.5 fails the
// whole-number test and 1e20 fails the range test, both before any cast.
qint64 numberIn(const QJsonObject& object, const char* field, qint64 lowest, qint64 highest, bool required = false)
{
    const QJsonValue value = object.value(QLatin1String(field));
    if (value.isUndefined() && !required)
        return 0;
    const double number = value.toDouble(-1.0);
    // In range before it is made a whole number: a double beyond qint64 has none.
    if (!value.isDouble() || !(number >= static_cast<double>(lowest) && number <= static_cast<double>(highest)) ||
        number != std::trunc(number))
        throw BrokenLine{QStringLiteral("\"%1\" is not a whole number from %2 to %3").arg(QLatin1String(field)).arg(lowest).arg(highest)};
    return static_cast<qint64>(number);
}

bool flagIn(const QJsonObject& object, const char* field)
{
    const QJsonValue value = object.value(QLatin1String(field));
    if (value.isUndefined())
        return false;
    if (!value.isBool())
        throw BrokenLine{QStringLiteral("\"%1\" is not true or false").arg(QLatin1String(field))};
    return value.toBool();
}

// Exactly `bytes` bytes written in hex, two digits each.
bool isHexOf(QByteArrayView latin, int bytes)
{
    return latin.size() == 2 * bytes &&
           std::all_of(latin.begin(), latin.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

bool isFramed(const QByteArray& dump)
{
    return isFramedVoiceDump({reinterpret_cast<const std::uint8_t*>(dump.constData()), static_cast<std::size_t>(dump.size())});
}

// `value` as `bytes` bytes in hex; `what` names it in what is said of it,
// made only then, since it is said of few values among a bundle's millions.
template <class What>
QByteArray bytesFromHex(const QJsonValue& value, const What& what, int bytes)
{
    const QByteArray latin = value.toString().toLatin1();
    if (!value.isString() || !isHexOf(latin, bytes))
        throw BrokenLine{QStringLiteral("%1 is not %2 bytes in hex").arg(what()).arg(bytes)};
    return QByteArray::fromHex(latin);
}

QByteArray hexIn(const QJsonObject& object, const char* field, int bytes)
{
    return bytesFromHex(object.value(QLatin1String(field)),
                        [field] { return QStringLiteral("\"%1\"").arg(QLatin1String(field)); }, bytes);
}

NewVoice voiceFrom(const QJsonObject& voice)
{
    // A voice is 72 bytes, which is 144 hex digits.
    const QByteArray dump = hexIn(voice, "hex", 72);
    if (!isFramed(dump))
        throw BrokenLine{QStringLiteral("\"hex\" is not a voice dump (F0 43 76 ... F7)")};
    NewVoice made{.dump = dump,
                  .name = stringIn(voice, "name", true),
                  .origin = {stringIn(voice, "origin"), stringIn(voice, "file"),
                             static_cast<int>(numberIn(voice, "position", 0, 1 << 30))},
                  .tags = stringIn(voice, "tags"),
                  .made = stringIn(voice, "made"),
                  .rating = static_cast<int>(numberIn(voice, "rating", 0, 5)),
                  .favourite = flagIn(voice, "favourite"),
                  .hidden = flagIn(voice, "hidden")};
    // An empty or missing origin becomes kFile, as in PlainVoiceLine::read, so the two ways agree.
    if (made.origin.kind.isEmpty())
        made.origin.kind = VoiceOrigin::kFile;
    if (const QString added = stringIn(voice, "added"); !added.isEmpty()) {
        const QDateTime when = QDateTime::fromString(added, Qt::ISODateWithMs);
        if (!when.isValid())
            throw BrokenLine{QStringLiteral("\"added\" is not a date and time")};
        made.added = when;
    }
    return made;
}

// A voice's line as this program writes it, read without making a JSON
// document of it: no blanks, texts of plain ASCII without escapes, whole
// numbers, known keys once each. Any other line, and any value out of
// bounds, is read the general way, which reads every valid line alike and
// says what is wrong with another; so this way need only ever agree with it.
class PlainVoiceLine {
public:
    explicit PlainVoiceLine(const QByteArray& line) : at_(line.constData()), end_(line.constData() + line.size()) {}

    // Walks the line in one pass; nullopt means only that this way declines the line, never that
    // the line is wrong.
    std::optional<NewVoice> read()
    {
        if (!literal(R"({"voice":{)"))
            return std::nullopt;
        NewVoice voice;
        QByteArray hex;
        std::optional<QString> name;
        // One bit per key of kKeys, to refuse a key seen twice.
        unsigned seen = 0;
        do {
            const std::optional<std::string_view> key = text();
            if (!key || !literal(":") || !field(*key, voice, hex, name, seen))
                return std::nullopt;
        } while (literal(","));
        // After the closing braces there may be "\n", "\r\n" or nothing, and then no byte more; a
        // trailing blank sends the line to the general way.
        if (!literal("}}") || !(literal("\n") || literal("\r\n") || at_ == end_) || at_ != end_)
            return std::nullopt;
        // A line without "name", or without 144 hex digits in "hex", is left to the general way,
        // which says what is wrong.
        if (!name || !isHexOf(hex, 72))
            return std::nullopt;
        voice.name = *name;
        voice.dump = QByteArray::fromHex(hex);
        if (!isFramed(voice.dump))
            return std::nullopt;
        if (voice.origin.kind.isEmpty())
            voice.origin.kind = VoiceOrigin::kFile;
        return voice;
    }

private:
    bool literal(std::string_view expected)
    {
        if (end_ - at_ < static_cast<std::ptrdiff_t>(expected.size()) || std::string_view(at_, expected.size()) != expected)
            return false;
        at_ += expected.size();
        return true;
    }

    // The quotes are consumed but not returned; since no escape, control byte or non-ASCII byte is
    // allowed, the bytes between them are the value as it stands.
    std::optional<std::string_view> text()
    {
        if (!literal("\""))
            return std::nullopt;
        const char* const start = at_;
        for (; at_ != end_ && *at_ != '"'; ++at_) {
            const auto byte = static_cast<unsigned char>(*at_);
            if (byte == '\\' || byte < 0x20 || byte >= 0x80)
                return std::nullopt;
        }
        if (at_ == end_)
            return std::nullopt;
        return std::string_view(start, static_cast<std::size_t>(at_++ - start));
    }

    // A whole number of at most nine digits, as JSON writes it (no leading zero).
    std::optional<qint64> number()
    {
        const char* const start = at_;
        while (at_ != end_ && *at_ >= '0' && *at_ <= '9')
            ++at_;
        const std::ptrdiff_t digits = at_ - start;
        // No sign is read, so a negative number is left to the general way. "05" is refused as
        // JSON does, and "12.5" or "1e3" is refused by the byte after its digits.
        if (digits == 0 || digits > 9 || (digits > 1 && *start == '0') ||
            (at_ != end_ && (*at_ == '.' || *at_ == 'e' || *at_ == 'E')))
            return std::nullopt;
        qint64 value = 0;
        // Nine digits are at most 999999999, which qint64 holds, so the result is not checked.
        std::from_chars(start, at_, value);
        return value;
    }

    bool field(std::string_view key, NewVoice& voice, QByteArray& hex, std::optional<QString>& name, unsigned& seen)
    {
        static constexpr std::array<std::string_view, 11> kKeys{"added", "favourite", "file", "hex",    "hidden", "made",
                                                               "name",  "origin",    "position", "rating", "tags"};
        const auto known = std::find(kKeys.begin(), kKeys.end(), key);
        if (known == kKeys.end())
            return false;
        // For example, "hex", the fourth key, is bit 8; a key seen again declines the line.
        const unsigned bit = 1U << (known - kKeys.begin());
        if (seen & bit)
            return false;
        seen |= bit;
        if (key == "favourite" || key == "hidden") {
            const bool value = literal("true");
            if (!value && !literal("false"))
                return false;
            (key == "favourite" ? voice.favourite : voice.hidden) = value;
            return true;
        }
        if (key == "position" || key == "rating") {
            const std::optional<qint64> value = number();
            // With no sign read, 0 is the lower bound; the upper bounds, 5 and 2^30, are the ones
            // numberIn uses in voiceFrom.
            if (!value || *value > (key == "rating" ? 5 : qint64{1} << 30))
                return false;
            (key == "rating" ? voice.rating : voice.origin.position) = static_cast<int>(*value);
            return true;
        }
        const std::optional<std::string_view> value = text();
        if (!value)
            return false;
        const QString latin = QString::fromLatin1(value->data(), static_cast<qsizetype>(value->size()));
        if (key == "hex")
            hex = QByteArray(value->data(), static_cast<qsizetype>(value->size()));
        else if (key == "name")
            name = latin;
        else if (key == "origin")
            voice.origin.kind = latin;
        else if (key == "file")
            voice.origin.file = latin;
        else if (key == "tags")
            voice.tags = latin;
        else if (key == "made")
            voice.made = latin;
        else if (!latin.isEmpty()) {  // "added"
            // Only "added" is left here. An empty one stays unset, as in voiceFrom, and one that
            // no form reads declines the line.
            voice.added = addedAt(latin);
            if (!voice.added->isValid())
                return false;
        }
        return true;
    }

    // As this program writes it, "2026-12-14T16:40:04.123Z", read at once; any other form as ISO 8601 is.
    static QDateTime addedAt(const QString& text)
    {
        static constexpr std::string_view kForm = "dddd-dd-ddTdd:dd:dd.dddZ";
        // 'd' in kForm stands for any digit, and every other character stands for itself.
        bool written = text.size() == static_cast<qsizetype>(kForm.size());
        for (qsizetype i = 0; written && i < text.size(); ++i)
            written = kForm[static_cast<std::size_t>(i)] == 'd' ? text[i] >= u'0' && text[i] <= u'9'
                                                               : text[i] == QLatin1Char(kForm[static_cast<std::size_t>(i)]);
        if (written) {
            // Parts are read at fixed places: the year at 0, month at 5, day at 8, hours at 11,
            // minutes at 14, seconds at 17 and milliseconds at 20.
            const auto part = [&text](int from, int length) { return QStringView(text).mid(from, length).toInt(); };
            const QDate date(part(0, 4), part(5, 2), part(8, 2));
            const QTime time(part(11, 2), part(14, 2), part(17, 2), part(20, 3));
            // A month of 13, or day 31 of a short month, fails here and falls to the general
            // parse.
            if (date.isValid() && time.isValid())
                return QDateTime(date, time, Qt::UTC);
        }
        return QDateTime::fromString(text, Qt::ISODateWithMs);
    }

    const char* at_;
    const char* end_;
};

// The parents of one child, gathered over its lines, given once its last is read.
struct ChildParents {
    QByteArray key;
    QList<VoiceParent> parents;
};

// Keeps the order of a bundle's lines: the header, then voices, then parents and sets in any mix,
// then the end. One child's parents wait in pending_ until a line for another child, a set or the
// end flushes them.
class BundleReader {
public:
    BundleReader(VoiceCollection& collection, BundleImport& report, std::unique_ptr<SoundKeyFilter> held)
        : collection_(collection), report_(report), held_(std::move(held))
    {
    }

    // A bundle about as large as the collection or larger adds its voices
    // with the index of sounds aside: its filter answers for new sounds.
    void begin()
    {
        if (held_)
            collection_.setSoundIndexAside();
    }

    void header(const QByteArray& line)
    {
        // A first line that is not JSON gives an empty object, so it fails as not a bundle.
        const QJsonObject header = QJsonDocument::fromJson(line).object();
        if (header.value(QStringLiteral("format")).toString() != QLatin1String(kFormat))
            throw BrokenLine{QStringLiteral("is not a VELMORA bundle"), true};
        const QJsonValue version = header.value(QStringLiteral("version"));
        if (!version.isDouble() || version.toDouble() < 1)
            throw BrokenLine{QStringLiteral("is not a VELMORA bundle: its version is missing"), true};
        if (version.toDouble() > kBundleVersion)
            throw BrokenLine{QStringLiteral("was written by a newer VELMORA (bundle version %1; this one reads %2)")
                                 .arg(version.toDouble())
                                 .arg(kBundleVersion),
                             true};
    }

    void line(const QByteArray& text)
    {
        if (ended_)
            throw BrokenLine{QStringLiteral("a line follows the end")};
        // Most voice lines are taken here; a line the plain way declines, whether a voice or not,
        // is parsed in full below.
        if (std::optional<NewVoice> plain = PlainVoiceLine(text).read()) {
            voice(*plain);
            return;
        }
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        // For example, {"voice":{},"set":{}} is refused because it has two keys.
        if (error.error != QJsonParseError::NoError || !document.isObject() || document.object().size() != 1)
            throw BrokenLine{QStringLiteral("the line is not one JSON object of one kind")};
        const QJsonObject object = document.object();
        const QString kind = object.constBegin().key();
        const QJsonValue value = object.constBegin().value();
        if (!value.isObject())
            throw BrokenLine{QStringLiteral("the line holds no object")};
        if (kind == QLatin1String("voice"))
            voice(voiceFrom(value.toObject()));
        else if (kind == QLatin1String("parent"))
            parent(value.toObject());
        else if (kind == QLatin1String("set"))
            set(value.toObject());
        else if (kind == QLatin1String("end"))
            end(value.toObject());
        else
            throw BrokenLine{QStringLiteral("a line of a kind this VELMORA does not know: \"%1\"").arg(kind)};
    }

    bool ended() const { return ended_; }

private:
    void voice(const NewVoice& voice)
    {
        // Parents and sets look up the bundle's voices by sound, so every voice must come before
        // them.
        if (afterVoices_)
            throw BrokenLine{QStringLiteral("a voice follows the parents or sets")};
        ++report_.voices;
        // The collection is asked only of a sound the filter cannot rule out.
        const QByteArray key = contentKey(voice.dump);
        if (!held_ || !held_->certainlyNotHeld(key)) {
            collection_.buildSoundIndex();  // a sound to look up: read from the index, not every voice
            if (collection_.holdsSound(voice.dump)) {
                ++report_.alreadyThere;
                return;
            }
        }
        collection_.add(voice);
        // A sound added to the filter after storing is a "maybe" from then on, so a second line of
        // it in the same bundle is asked of the collection and found held.
        if (held_)
            held_->add(key);
        ++report_.stored;
    }

    void parent(const QJsonObject& object)
    {
        afterVoices();
        // Children come in runs: A at places 1 and 2 may be followed by B at 1, but A at 1 then A
        // at 3 is "parent 3 comes where 2 was due".
        const QByteArray child = hexIn(object, "child", kKeyBytes);
        const int place = static_cast<int>(numberIn(object, "place", 1, 1000, true));
        if (child != pending_.key) {
            giveParents();
            pending_.key = child;
        }
        if (place != pending_.parents.size() + 1)
            throw BrokenLine{QStringLiteral("parent %1 comes where %2 was due").arg(place).arg(pending_.parents.size() + 1)};
        VoiceParent parent{.file = stringIn(object, "file"),
                           .position = static_cast<int>(numberIn(object, "position", 0, 1 << 30)),
                           .name = stringIn(object, "name")};
        // A parent's id is looked up only when "key" is given; a sound the collection lacks gives
        // none.
        if (object.contains(QStringLiteral("key")))
            parent.id = collection_.voiceWithKey(hexIn(object, "key", kKeyBytes));
        pending_.parents.push_back(parent);
        // Counts lines, not parents given, so that it matches the end line.
        ++seenParents_;
    }

    // Parents and sets find their voices by sound, in the index of sounds.
    void afterVoices()
    {
        afterVoices_ = true;
        collection_.buildSoundIndex();
    }

    void giveParents()
    {
        if (pending_.parents.isEmpty())
            return;
        // The child is found by its sound among the voices stored or held already, which is why
        // all voices come first.
        const std::optional<qint64> child = collection_.voiceWithKey(pending_.key);
        if (!child)
            throw BrokenLine{QStringLiteral("a parent's child is no voice of the bundle")};
        // Only parents actually added, as addParentsIfNone answers, count in the report.
        if (collection_.addParentsIfNone(*child, pending_.parents))
            report_.parents += pending_.parents.size();
        pending_ = {};
    }

    void set(const QJsonObject& object)
    {
        afterVoices();
        // A set line closes the pending child, so that child's parents are given before the set is
        // made.
        giveParents();
        const QString name = stringIn(object, "name", true).trimmed();
        const QJsonArray slotKeys = object.value(QStringLiteral("slots")).toArray();
        // There must be exactly VoiceSet::kSlots slots; a name made only of blanks is empty after
        // trimming.
        if (name.isEmpty() || slotKeys.size() != VoiceSet::kSlots)
            throw BrokenLine{QStringLiteral("a set needs a name and five slots")};
        std::array<std::optional<qint64>, VoiceSet::kSlots> voices{};
        for (int slot = 0; slot < VoiceSet::kSlots; ++slot) {
            // null is an empty slot; any other value must be the key of a voice the collection
            // holds by now.
            if (slotKeys[slot].isNull())
                continue;
            const QByteArray key =
                bytesFromHex(slotKeys[slot], [slot] { return QStringLiteral("slot %1").arg(slot + 1); }, kKeyBytes);
            voices[static_cast<std::size_t>(slot)] = collection_.voiceWithKey(key);
            if (!voices[static_cast<std::size_t>(slot)])
                throw BrokenLine{QStringLiteral("slot %1 of a set is no voice of the bundle").arg(slot + 1)};
        }
        // Counted before a kept set is skipped, since the end line counts set lines.
        ++seenSets_;
        const std::optional<VoiceSet> there = collection_.set(name);
        // Same name and same voices: importing a bundle twice makes no second set.
        if (there && there->voices == voices)
            return;  // this very set is kept already
        QString free = name;
        // With "Pads" and "Pads (2)" taken, this one becomes "Pads (3)"; a set of the same name
        // but other voices is renamed, never replaced.
        for (int copy = 2; collection_.set(free); ++copy)
            free = QStringLiteral("%1 (%2)").arg(name).arg(copy);
        if (free != name)
            report_.renamedSets << QStringLiteral("The set \"%1\" was there already: this one is \"%2\".").arg(name, free);
        collection_.makeSet(free, voices);
        ++report_.sets;
    }

    void end(const QJsonObject& object)
    {
        // The last child's parents are given before the counts are checked.
        giveParents();
        // Each count must be a whole number from 0 to 2^40 and equal what was read: voices against
        // every voice line, stored or not, and parents and sets against their lines.
        if (numberIn(object, "voices", 0, qint64{1} << 40, true) != report_.voices ||
            numberIn(object, "parents", 0, qint64{1} << 40, true) != seenParents_ ||
            numberIn(object, "sets", 0, qint64{1} << 40, true) != seenSets_)
            throw BrokenLine{QStringLiteral("the counts differ from what the file holds")};
        ended_ = true;
    }

    VoiceCollection& collection_;
    BundleImport& report_;
    std::unique_ptr<SoundKeyFilter> held_;  // the sounds held; none for a small bundle
    ChildParents pending_;
    qint64 seenParents_ = 0;
    qint64 seenSets_ = 0;
    bool afterVoices_ = false;
    bool ended_ = false;
};

// A bundle about as large as the collection, or larger, asks the collection
// whether it holds each of its sounds only where a filter of the sounds held
// cannot rule it out: reading every key once costs what asking a few of them
// does. A small bundle asks of each.
std::unique_ptr<SoundKeyFilter> heldSoundsFor(const VoiceCollection& collection, qint64 bundleBytes)
{
    // For example, a 4,000,000-byte bundle is about 10,000 voices; beside a collection of 50,000
    // it gets no filter, and each sound is asked of the collection.
    if (bundleBytes / kBytesPerVoiceLine < collection.count())
        return nullptr;
    auto held = std::make_unique<SoundKeyFilter>();
    // Reads every key of the collection once, before the import's transaction begins.
    collection.forEachContentKey([&held](const QByteArray& key) { held->add(key); });
    return held;
}

QString refusalOf(const QString& file, const QString& why)
{
    return QStringLiteral("The bundle \"%1\" %2; nothing was imported.").arg(QFileInfo(file).fileName(), why);
}

}  // namespace

bool looksLikeBundle(const QString& file)
{
    QFile in(file);
    if (!QFileInfo(file).isFile() || !in.open(QIODevice::ReadOnly))
        return false;
    // Reads at most one line of up to 255 bytes. QJsonObject keeps its keys sorted, so a compact
    // header begins with "format", ahead of "version".
    return in.readLine(256).startsWith(QByteArrayLiteral("{\"format\":\"velmora-bundle\""));
}

BundleImport importBundle(VoiceCollection& collection, const QString& file, const BundleProgress& progress,
                          const std::atomic<bool>* cancel)
{
    BundleImport report;
    const QFileInfo info(file);
    // A FIFO or a device would block or never end: only a plain file is read.
    if (!info.isFile()) {
        report.refusal = refusalOf(file, info.exists() ? QStringLiteral("is not a regular file") : QStringLiteral("does not exist"));
        return report;
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        report.refusal = refusalOf(file, QStringLiteral("cannot be read: ") + in.errorString());
        return report;
    }
    // The filter, if there is one, is built here, before the transaction, from the collection as
    // it stands.
    BundleReader reader(collection, report, heldSoundsFor(collection, info.size()));
    qint64 lineNumber = 0;
    // One buffer for every line: a line longer than a bundle's is refused, never read whole.
    std::vector<char> buffer(static_cast<std::size_t>(kLongestLine) + 2);
    try {
        collection.begin();
        try {
            reader.begin();
            while (!in.atEnd()) {
                const qint64 length = in.readLine(buffer.data(), static_cast<qint64>(buffer.size()));
                ++lineNumber;
                if (length < 0)
                    throw BrokenLine{QStringLiteral("the file could not be read on: ") + in.errorString(), true};
                if (length > kLongestLine)
                    throw BrokenLine{QStringLiteral("the line is longer than any line of a bundle")};
                // text shares buffer, so it holds only until the next readLine; each line is done
                // with before then.
                const QByteArray text = QByteArray::fromRawData(buffer.data(), static_cast<qsizetype>(length));
                // Blank lines are passed over but still counted, so a refusal names the line as it
                // stands in the file.
                if (text.trimmed().isEmpty())
                    continue;
                if (lineNumber == 1)
                    reader.header(text);
                else
                    reader.line(text);
                // Cancel is seen only every kLinesBetweenProgress lines, so up to that many more
                // lines may be read after it is set.
                if (lineNumber % kLinesBetweenProgress == 0) {
                    if (cancel && cancel->load()) {
                        report.cancelled = true;
                        break;
                    }
                    if (progress)
                        progress(in.pos(), in.size());
                }
            }
            if (!report.cancelled && lineNumber == 0)
                throw BrokenLine{QStringLiteral("is empty"), true};
            if (!report.cancelled && !reader.ended())
                throw BrokenLine{QStringLiteral("is cut short: its last line, the counts, is missing"), true};
            // A commit that fails leaves the transaction open: it is rolled back like any other failure.
            if (!report.cancelled)
                collection.commit();
        } catch (...) {
            collection.rollback();
            // A BrokenLine or CollectionError goes on to the handlers below; any other error
            // leaves importBundle after the rollback.
            throw;
        }
        // A cancel undoes every store; the counts returned are of the lines read before it.
        if (report.cancelled) {
            collection.rollback();
            return report;
        }
    } catch (const BrokenLine& broken) {
        report.refusal =
            refusalOf(file, broken.wholeFile ? broken.why : QStringLiteral("is broken at line %1: %2").arg(lineNumber).arg(broken.why));
    } catch (const CollectionError& error) {
        report.refusal = refusalOf(file, QStringLiteral("could not be stored: ") + QString::fromStdString(error.what()));
    }
    // A refusal means the transaction was undone, so every count is cleared and only the refusal
    // is kept.
    if (!report.refusal.isEmpty()) {
        // Nothing was stored: the counts say so.
        const QString refusal = report.refusal;
        report = {};
        report.refusal = refusal;
    }
    return report;
}

}  // namespace velmora

// A whole collection in one file and back: names, tags, marks, lineage and sets.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>

#include <QDir>

#include "collection/dump_identity.h"
#include "collection/sound_key_filter.h"
#include "collection/voice_bundle.h"
#include "collection_fixture.h"
#include "voice_fixtures.h"

namespace velmora {
namespace {

using test::voiceDump;

// Fixture holding one collection from the shared CollectionFixture, plus helpers that fill it with
// a realistic mix of voices and render any collection as text that can be compared.
class VoiceBundleTest : public test::CollectionFixture {
protected:
    // Five voices as an owner leaves them: rated, starred, one hidden, two
    // grown (one from a voice since purged), and a set.
    void fillTheCollection()
    {
        // The bell keeps a file origin with position 13 and two tags, so its origin and tags are
        // part of what must survive the round trip.
        const qint64 bell = collection->add({voiceDump(3, 1), QStringLiteral("13 Bell E"),
                                             {VoiceOrigin::kFile, QStringLiteral("/banks/bells.syx"), 13},
                                             QStringLiteral("bright, category:bell")});
        // Old Harp exists only to be a parent and then be purged, so the child keeps a parent
        // entry that has a name but no id.
        const qint64 gone = collection->add({voiceDump(1, 2), QStringLiteral("Old Harp"), {VoiceOrigin::kReceived}});
        // Each parent refers either to a kept voice by id or, for the mutant's second parent, to a
        // file and position with no id. The made text feeds the made: search checked after import.
        const qint64 child = collection->add({voiceDump(3, 3), QStringLiteral("Bell Harp"), {VoiceOrigin::kEdited}, {},
                                              QStringLiteral("breeder crossed"),
                                              {{.id = bell, .name = QStringLiteral("13 Bell E")},
                                               {.id = gone, .name = QStringLiteral("Old Harp")}}});
        const qint64 mutant = collection->add({voiceDump(2, 4), QStringLiteral("Bell 30"), {VoiceOrigin::kEdited}, {},
                                               QStringLiteral("mutate 30 %"),
                                               {{.id = child, .name = QStringLiteral("Bell Harp")},
                                                {.file = QStringLiteral("/banks/more.syx"), .position = 2, .name = QStringLiteral("Pad")}}});
        const qint64 hidden = collection->add({voiceDump(4, 5), QStringLiteral("Noise"), {VoiceOrigin::kRandomized}});
        // Removing and then purging leaves four voices and four parent entries, the counts the
        // first test expects from the export.
        collection->remove({gone});
        collection->purgeRemoved();
        collection->setRating(bell, 5);
        collection->setFavourite(child, true);
        collection->setRating(mutant, 2);
        collection->setHidden({hidden}, true);
        // A set has five slots. The nullopt leaves the second slot empty, which the picture shows
        // as a dash.
        collection->makeSet(QStringLiteral("Gig"), {bell, std::nullopt, child, mutant, hidden});
    }

    // Everything the owner sees of each voice, by its sound, the ids left out (another file has others).
    static QStringList picture(const VoiceCollection& kept)
    {
        QStringList lines;
        VoiceQuery all;
        // Hidden voices are listed too. Otherwise the hidden Noise would drop out of both
        // pictures, and a lost hidden flag would go unnoticed.
        all.hidden = VoiceQuery::Hidden::In;
        for (const VoiceRow& row : kept.rows(all, 0, 100)) {
            QStringList parents;
            // A parent kept in the collection is written as its voice's current name in brackets,
            // never as its id, so two files with different ids render alike. A file parent gets an
            // empty prefix, then its file and position.
            for (const VoiceParent& parent : kept.parents(row.id))
                parents << (parent.id ? QStringLiteral("[%1]").arg(kept.row(*parent.id)->name) : QString()) + parent.name +
                               QLatin1Char('|') + parent.file + QLatin1Char('|') + QString::number(parent.position);
            // One space-joined line per voice: name, origin, added time to the millisecond, tags,
            // rating, star, hidden, how it was made, parents, and the dump as hex. An empty field
            // leaves two spaces in a row.
            lines << QStringList{row.name, row.origin.text(), row.added.toString(Qt::ISODateWithMs), row.tags,
                                 QString::number(row.rating), QString::number(row.favourite), QString::number(row.hidden),
                                 row.made, parents.join(QLatin1Char(';')), QString::fromLatin1(kept.dump(row.id).toHex())}
                         .join(QLatin1Char(' '));
        }
        // Sets come after the voices, each as its name, a colon, and its slots by voice name.
        for (const VoiceSet& set : kept.sets()) {
            QStringList names;
            for (const std::optional<qint64>& voice : set.voices)
                names << (voice ? kept.row(*voice)->name : QStringLiteral("-"));
            lines << set.name + QLatin1Char(':') + names.join(QLatin1Char(','));
        }
        return lines;
    }

    BundleImport importInto(VoiceCollection& target, const QString& file) const { return importBundle(target, file); }

    // Opened when the fixture is built, using openCollection's default arguments. The tests open
    // other files by path to import into.
    std::unique_ptr<VoiceCollection> collection = openCollection();
};

TEST_F(VoiceBundleTest, AnEmptyCollectionGetsEverythingBackAndASecondImportAddsNothing)
{
    fillTheCollection();
    const QString file = path(QStringLiteral("all.velmora-bundle"));
    // The export counts what it wrote: four voices after the purge, four parent entries (two for
    // the child, two for the mutant), and the one set.
    const BundleExport written = exportBundle(*collection, file);
    ASSERT_FALSE(written.failure) << written.failure->toStdString();
    EXPECT_EQ(written.voices, 4);
    EXPECT_EQ(written.parents, 4);
    EXPECT_EQ(written.sets, 1);

    auto empty = openCollection(path(QStringLiteral("other.sqlite")));
    const BundleImport restored = importInto(*empty, file);
    ASSERT_TRUE(restored.refusal.isEmpty()) << restored.refusal.toStdString();
    EXPECT_EQ(restored.lines(), QStringList{QStringLiteral("Stored 4 of 4 voices; 4 parents, 1 sets.")});
    // The pictures compare everything except ids, so an import into a fresh file, which gives new
    // ids, still matches.
    EXPECT_EQ(picture(*empty), picture(*collection));
    // Only the mutant has these two parents. Its kept parent now points at the imported child,
    // shown by the bracketed name, while its file parent has an empty prefix.
    EXPECT_TRUE(picture(*empty).at(2).contains(QStringLiteral(" [Bell Harp]Bell Harp||0;Pad|/banks/more.syx|2 ")))
        << "a kept parent is the voice of the new file; a parent from a file keeps its file";
    // The made text came through and can be searched in the new file.
    EXPECT_EQ(empty->ids({.search = QStringLiteral("made:breeder")}).size(), 1);

    // A second import matches every voice by its sound, so nothing is stored again and no parent
    // link is added twice.
    const BundleImport again = importInto(*empty, file);
    ASSERT_TRUE(again.refusal.isEmpty()) << again.refusal.toStdString();
    EXPECT_EQ(again.stored, 0);
    EXPECT_EQ(again.alreadyThere, 4);
    EXPECT_EQ(again.parents, 0);
    EXPECT_EQ(again.sets, 0) << "the same set is there already";
    EXPECT_EQ(picture(*empty), picture(*collection));
}

// A bundle as large as the collection adds its voices before it looks a
// sound up in the index again: a sound it holds twice is stored once all the
// same, and the file has its index of sounds after, kept or refused.
TEST_F(VoiceBundleTest, ASoundTwiceInALargeBundleIsStoredOnceAndTheFileKeepsItsIndexOfSounds)
{
    // Three distinct sounds, one per bank and seed.
    for (int voice = 1; voice <= 3; ++voice)
        collection->add({voiceDump(voice, voice), QStringLiteral("Voice %1").arg(voice), {VoiceOrigin::kEdited}});
    const QString plain = path(QStringLiteral("plain.velmora-bundle"));
    ASSERT_FALSE(exportBundle(*collection, plain).failure);
    // This fourth voice repeats voice 1's dump exactly, so the copies bundle holds one sound on
    // two lines under two names.
    collection->add({voiceDump(1, 1), QStringLiteral("Voice 1 again"), {VoiceOrigin::kEdited}});
    const QString copies = path(QStringLiteral("copies.velmora-bundle"));
    ASSERT_FALSE(exportBundle(*collection, copies).failure);
    // Lists, by name, the indexes in the given database file whose SQL mentions a content_key
    // column. The main collection must hold exactly one such index.
    const auto indexesOfSounds = [](const QString& db) {
        return test::sqlColumn(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql LIKE '%(content_key%'"))
            .join(QLatin1Char(' '))
            .toStdString();
    };
    ASSERT_EQ(indexesOfSounds(dbPath), "voice_by_content");

    const QString keptPlain = path(QStringLiteral("plain.sqlite"));
    // Importing into a fresh file must leave it with the same index of sounds as the source
    // collection.
    EXPECT_EQ(importInto(*openCollection(keptPlain), plain).stored, 3);
    EXPECT_EQ(indexesOfSounds(keptPlain), indexesOfSounds(dbPath));

    const QString keptCopies = path(QStringLiteral("copies.sqlite"));
    const BundleImport read = importInto(*openCollection(keptCopies), copies);
    ASSERT_TRUE(read.refusal.isEmpty()) << read.refusal.toStdString();
    // Of four voice lines, three sounds are new. The repeat counts as already there even though it
    // arrives in the same import.
    EXPECT_EQ(read.stored, 3);
    EXPECT_EQ(read.alreadyThere, 1);
    // The repeat's name is not stored. The first line carrying that sound keeps its name.
    EXPECT_TRUE(openCollection(keptCopies)->ids({.search = QStringLiteral("again")}).isEmpty());
    EXPECT_EQ(indexesOfSounds(keptCopies), indexesOfSounds(dbPath));

    QByteArray miscounted = readFile(plain);
    // Only the end line carries "voices":3, so after the edit the counts no longer agree with the
    // three voice lines, and the import is refused.
    miscounted.replace("\"voices\":3", "\"voices\":4");
    const QString refused = path(QStringLiteral("refused.sqlite"));
    EXPECT_FALSE(importInto(*openCollection(refused), writeFile(QStringLiteral("miscounted"), miscounted)).refusal.isEmpty());
    // A refused import must still leave its file with the index of sounds.
    EXPECT_EQ(indexesOfSounds(refused), indexesOfSounds(dbPath));
}

// The format as a reader outside this program sees it: a header, a voice a line, the counts last.
TEST_F(VoiceBundleTest, TheFileIsJsonLinesAPersonCanRead)
{
    // A fixed time lets the whole expected line be written out.
    const QDateTime morning(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC);
    // The fields after the origin are tags, made, parents, rating, star, hidden and the added
    // time. Apart from the time, the ones left empty or zero do not appear in the line below.
    collection->add({test::bankThreeVoice(), QStringLiteral("Plain"), {VoiceOrigin::kEdited}, {}, {}, {}, 0, false, false, morning});
    const QString file = path(QStringLiteral("one.velmora-bundle"));
    ASSERT_FALSE(exportBundle(*collection, file).failure);
    const QList<QByteArray> lines = readFile(file).split('\n');
    // Each of the three lines ends in a newline, so splitting gives an empty fourth element.
    ASSERT_EQ(lines.size(), 4) << "three lines, each ended";
    EXPECT_EQ(lines[0], R"({"format":"velmora-bundle","version":1})");
    // Keys come in alphabetical order. The dump is uppercase hex with no spaces, and the time is
    // UTC with milliseconds and a Z.
    EXPECT_EQ(lines[1], R"({"voice":{"added":"2026-12-14T09:30:00.000Z","hex":"F043760000020B01020204050603050607080608030F)"
                        R"(09040601070208050C09030F0208030A010203040506070A080B0604000908000000000000000000000000000000000066F7",)"
                        R"("name":"Plain","origin":"edited"}})");
    EXPECT_EQ(lines[2], R"({"end":{"parents":0,"sets":0,"voices":1}})");
}

TEST_F(VoiceBundleTest, AHandWrittenBundleIsRead)
{
    // Voice lines name a voice by its dump. Parent and set lines name it by the uppercase hex of
    // its content key.
    const QByteArray child = test::voiceDump(1, 9);
    const QString childKey = QString::fromLatin1(contentKey(child).toHex().toUpper());
    // Written by hand: spaces after colons, a blank line, an unknown "future" key, and end counts
    // in another order. The import must accept all of them.
    const QString file = writeFile(QStringLiteral("hand.velmora-bundle"),
                                   QStringLiteral("{\"format\": \"velmora-bundle\", \"version\": 1}\n"
                                                  "\n"
                                                  "{\"voice\": {\"hex\": \"%1\", \"name\": \"Hand\", \"rating\": 3, \"future\": 1}}\n"
                                                  "{\"parent\": {\"child\": \"%2\", \"place\": 1, \"name\": \"Found\", \"file\": \"/x/y.syx\", \"position\": 4}}\n"
                                                  "{\"set\": {\"name\": \"Mine\", \"slots\": [null, \"%2\", null, null, null]}}\n"
                                                  "{\"end\": {\"voices\": 1, \"parents\": 1, \"sets\": 1}}\n")
                                       .arg(QString::fromLatin1(child.toHex()), childKey)
                                       .toUtf8());
    const BundleImport read = importInto(*collection, file);
    ASSERT_TRUE(read.refusal.isEmpty()) << read.refusal.toStdString();
    // The collection was empty before, so its first row is the voice from the file.
    const VoiceRow row = collection->rows({}, 0, 1).front();
    EXPECT_EQ(row.name, QStringLiteral("Hand"));
    EXPECT_EQ(row.rating, 3);
    EXPECT_EQ(row.origin.kind, QStringLiteral("file")) << "a voice of no origin said came from the bundle's file";
    // The parent text shows the file's base name, the position, and the name.
    EXPECT_EQ(collection->parents(row.id).front().text(), QStringLiteral("y.syx #4 Found"));
    // The key in slot 1 resolves to the stored voice's id, and the null slots stay empty.
    EXPECT_EQ(collection->set(QStringLiteral("Mine"))->voices[1], std::optional<qint64>(row.id));
}

TEST_F(VoiceBundleTest, ASetOfANameInUseComesInUnderAnother)
{
    fillTheCollection();
    const QString file = path(QStringLiteral("all.velmora-bundle"));
    ASSERT_FALSE(exportBundle(*collection, file).failure);
    auto other = openCollection(path(QStringLiteral("other.sqlite")));
    const qint64 own = other->add({voiceDump(5, 77), QStringLiteral("Own"), {VoiceOrigin::kEdited}});
    // This set's name differs from the bundle's "Gig" only in case, and it still counts as taken.
    other->makeSet(QStringLiteral("gig"), {own, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    const BundleImport read = importInto(*other, file);
    ASSERT_TRUE(read.refusal.isEmpty()) << read.refusal.toStdString();
    EXPECT_EQ(read.renamedSets, QStringList{QStringLiteral("The set \"Gig\" was there already: this one is \"Gig (2)\".")});
    EXPECT_EQ(other->set(QStringLiteral("gig"))->voices[0], std::optional<qint64>(own)) << "the set there is left alone";
    EXPECT_TRUE(other->set(QStringLiteral("Gig (2)")));
}

// Texts of every kind come back as they were: quotes, backslashes, lines,
// letters beyond ASCII and beyond the basic plane, written in escapes or not.
TEST_F(VoiceBundleTest, EveryTextComesBackAsItWasWhateverItHolds)
{
    // The last name is all digits, so it must come back as text, not as a number.
    const QStringList names{QStringLiteral("Say \"hi\""), QStringLiteral("back\\slash"), QStringLiteral("Stra\u00dfe"),
                            QStringLiteral("\U0001F3B9 Keys"), QStringLiteral("tab\there"), QStringLiteral("12")};
    for (int i = 0; i < names.size(); ++i) {
        // Each origin path holds a non-ASCII letter and each tag text a newline, and each voice
        // gets its own position i.
        const qint64 id = collection->add({voiceDump(1, i + 1), names[i],
                                           {VoiceOrigin::kFile, QStringLiteral("/b\u00e4nke/%1.syx").arg(i), i},
                                           QStringLiteral("line one\nline two")});
        // i % 6 covers every rating from 0 to 5 across the six voices.
        collection->setRating(id, i % 6);
    }
    const QString file = path(QStringLiteral("texts.velmora-bundle"));
    ASSERT_FALSE(exportBundle(*collection, file).failure);
    auto restored = openCollection(path(QStringLiteral("restored.sqlite")));
    const BundleImport read = importInto(*restored, file);
    ASSERT_TRUE(read.refusal.isEmpty()) << read.refusal.toStdString();
    EXPECT_EQ(picture(*restored), picture(*collection));
}

// A line as a person may write it is read as the one this program writes:
// blanks, keys in any order, escapes, a number with a point, a time with its offset.
TEST_F(VoiceBundleTest, ALineWrittenAnotherWayIsReadAlike)
{
    const QString hex = QString::fromLatin1(test::bankThreeVoice().toHex().toUpper());
    const QString written = QStringLiteral(
        R"({"voice":{"added":"2026-12-14T09:30:00.250Z","hex":"%1","name":"Bell","origin":"edited","rating":3}})")
                                .arg(hex);
    // The hand-written line reorders the keys and adds spaces. It also writes the rating as 3.0,
    // the hex in lowercase, and the same instant as 10:30 at +01:00, which is 09:30 UTC.
    const QString byHand = QStringLiteral(
        R"({ "voice": { "rating": 3.0, "name": "Bell", "origin": "edited", "hex": "%1", "added": "2026-12-14T10:30:00.250+01:00" } })")
                               .arg(hex.toLower());
    QStringList seen;
    for (const QString& line : {written, byHand}) {
        // Both lines go to the same bundle path in turn, each between the header and an end line
        // counting one voice.
        const QString file = writeFile(QStringLiteral("line.velmora-bundle"),
                                       (R"({"format":"velmora-bundle","version":1})" "\n" + line +
                                        "\n" R"({"end":{"parents":0,"sets":0,"voices":1}})" "\n")
                                           .toUtf8());
        // Each line is imported into its own fresh file, named by how many lines have been read so
        // far.
        auto target = openCollection(path(QStringLiteral("line%1.sqlite").arg(seen.size())));
        const BundleImport read = importInto(*target, file);
        ASSERT_TRUE(read.refusal.isEmpty()) << read.refusal.toStdString();
        seen << picture(*target).join(QLatin1Char('\n'));
    }
    EXPECT_EQ(seen[0], seen[1]);
    // The double space is the empty tags field. The rating reads 3, and star and hidden read 0.
    EXPECT_TRUE(seen[0].startsWith(QStringLiteral("Bell edited 2026-12-14T09:30:00.250Z  3 0 0"))) << seen[0].toStdString();
}

TEST_F(VoiceBundleTest, WhatIsNoBundleOrABrokenOneIsRefusedAndNothingIsStored)
{
    fillTheCollection();
    const QString good = path(QStringLiteral("good.velmora-bundle"));
    ASSERT_FALSE(exportBundle(*collection, good).failure);
    // After the split, element 0 is the header, 1 to 4 are the voices, and the last element is
    // empty because of the final newline.
    const QList<QByteArray> lines = readFile(good).split('\n');
    const auto joined = [](QList<QByteArray> parts) { return parts.join('\n'); };
    QList<QByteArray> badHex = lines;
    badHex[2].replace("\"hex\":\"F0", "\"hex\":\"E0");
    QList<QByteArray> unknownKind = lines;
    unknownKind.insert(2, R"({"sound":{}})");
    QList<QByteArray> wrongCount = lines;
    // Because the last element is empty, size - 2 is the end line with the counts.
    wrongCount[wrongCount.size() - 2].replace("\"voices\":4", "\"voices\":5");

    const QString folder = path(QStringLiteral("a folder"));
    QDir().mkpath(folder);
    const QString fifo = path(QStringLiteral("pipe"));
    // A FIFO is made so the import has to refuse it, like the folder, as a path that is not a
    // regular file.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

    struct Case {
        const char* what;
        QString file;
        const char* said;
    };
    // Each case gives a file and the fragment of the refusal it must produce. The bundle cut after
    // four lines has the header and three voices but no end line.
    const std::vector<Case> cases{
        {"a .syx file", writeFile(QStringLiteral("v.syx"), voiceDump(1, 1)), "is not a VELMORA bundle;"},
        {"a newer bundle", writeFile(QStringLiteral("new"), R"({"format":"velmora-bundle","version":2})" "\n"),
         "was written by a newer VELMORA (bundle version 2; this one reads 1);"},
        {"a bundle cut short", writeFile(QStringLiteral("short"), joined(lines.mid(0, 4)) + '\n'),
         "is cut short: its last line, the counts, is missing;"},
        {"a voice that is no dump", writeFile(QStringLiteral("hex"), joined(badHex)),
         "is broken at line 3: \"hex\" is not a voice dump (F0 43 76 ... F7);"},
        {"a line of a kind not known", writeFile(QStringLiteral("kind"), joined(unknownKind)),
         "is broken at line 3: a line of a kind this VELMORA does not know: \"sound\";"},
        {"counts that do not agree", writeFile(QStringLiteral("count"), joined(wrongCount)),
         "the counts differ from what the file holds;"},
        {"an empty file", writeFile(QStringLiteral("empty"), {}), "is empty;"},
        {"half a line", writeFile(QStringLiteral("half"), lines[0] + "\n{\"voice\":{\"hex\""), "is not one JSON object"},
        {"a folder", folder, "is not a regular file;"},
        {"a FIFO", fifo, "is not a regular file;"},
        {"no file", path(QStringLiteral("none")), "does not exist;"},
    };
    // Catches a case dropped from the list.
    ASSERT_EQ(cases.size(), 11u);
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        // Every case reopens the same target path. Each refusal stores nothing, so the file stays
        // empty between cases, and a voice stored by mistake would also show up in every later
        // case.
        auto target = openCollection(path(QStringLiteral("target.sqlite")));
        const BundleImport read = importInto(*target, each.file);
        EXPECT_TRUE(read.refusal.contains(QLatin1String(each.said))) << read.refusal.toStdString();
        // Every refusal ends with the same closing words.
        EXPECT_TRUE(read.refusal.endsWith(QLatin1String("nothing was imported."))) << read.refusal.toStdString();
        EXPECT_EQ(read.stored, 0);
        VoiceQuery all;
        // Hidden voices are counted too, so a hidden voice stored by mistake is caught as well.
        all.hidden = VoiceQuery::Hidden::In;
        EXPECT_EQ(target->count(all), 0);
        EXPECT_TRUE(target->sets().isEmpty());
    }
}

// A large bundle asks the collection only of sounds a filter cannot rule out:
// a sound given to the filter is never ruled out, and of a hundred thousand
// others hardly any is taken for held. A Bloom filter of 2^23 bits and four
// hashes holding 10^5 keys errs on (1 - e^(-4 * 10^5 / 2^23))^4, about one
// key in 200,000.
TEST(SoundKeyFilterTest, AGivenSoundIsNeverRuledOutAndHardlyAnyOtherIsTakenForHeld)
{
    // A fixed seed makes the drawn keys, and so the number of false matches, the same on every
    // run.
    std::mt19937_64 draw(680);
    const auto key = [&draw] {
        // Thirty-two bytes, each a value from 0 to 15.
        QByteArray bytes(32, Qt::Uninitialized);
        for (char& byte : bytes)
            byte = static_cast<char>(draw() % 16);  // data nibbles, as a content key holds
        return bytes;
    };
    SoundKeyFilter filter;
    std::vector<QByteArray> given;
    for (int i = 0; i < 100000; ++i)
        filter.add(given.emplace_back(key()));
    // A Bloom filter has no false negatives, so no added key may be ruled out.
    EXPECT_TRUE(std::none_of(given.begin(), given.end(), [&](const QByteArray& k) { return filter.certainlyNotHeld(k); }));
    int takenForHeld = 0;
    // Fresh keys come from 16^32 possible values, so almost none repeats a given key. Each one the
    // filter fails to rule out counts as taken for held.
    for (int i = 0; i < 100000; ++i)
        takenForHeld += filter.certainlyNotHeld(key()) ? 0 : 1;
    // At about one error in 200,000, a hundred thousand tries expect about half a false match. The
    // limit of 10 leaves room for chance.
    EXPECT_LE(takenForHeld, 10);
}

}  // namespace
}  // namespace velmora

/*
 * Tests the voice collection through its import, export and storage calls, each on a new SQLite
 * file in the test's own temporary folder. The fixture opens the collection before each test.
 * Helpers write .syx bytes to files, import them with importVoices, and read everything back
 * through exportMultiVoiceFile, so a round trip compares raw bytes. The cases cover finding copies
 * across banks, broken or foreign messages, removal and restore until purge, substring search over
 * names, tags and file names, transactions, reopening, and the naming of single-file exports.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include <QDir>
#include <QFileInfo>

#include "collection/collection_export.h"
#include "collection/collection_import.h"
#include "collection_fixture.h"
#include "voice_fixtures.h"

namespace velmora {
namespace {

using test::bankThreeVoice;
using test::inBank;
using test::joined;
using test::voiceDump;
using test::withChecksum;

// Each test starts on a collection file no earlier test has touched, opened before the test body
// runs, so counts here start at zero.
class CollectionTest : public test::CollectionFixture {
protected:
    ImportReport import(const QStringList& paths, const ImportOptions& options = {})
    {
        return importVoices(*collection, paths, options);
    }

    // Exports every voice, in the order ids({}) gives, to one file and returns its bytes. A test
    // can then compare an import with what comes back out. The failure's text is streamed only
    // when the expectation fails, so it is read only when it is set.
    QByteArray exportAll(BankNumbers banks = BankNumbers::AsStored)
    {
        const QString file = path(QStringLiteral("exported.syx"));
        const auto failure = exportMultiVoiceFile(*collection, collection->ids({}), file, banks);
        EXPECT_FALSE(failure) << failure->toStdString();
        return readFile(file);
    }

    // Reads at most 1000 rows from offset 0, which is more than any collection these tests build.
    QList<VoiceRow> allRows(const VoiceQuery& query = {}) const { return collection->rows(query, 0, 1000); }

    std::unique_ptr<VoiceCollection> collection = openCollection();
};

TEST_F(CollectionTest, FilesComeBackByteForByte)
{
    struct RoundTrip {
        const char* what;
        QByteArray file;
        int voices;
        ImportOptions options = {};
    };
    // The third trip holds one voice three times. Without keepCopies, the second and third would
    // count as already there, as the duplicate test below shows, and the export would hold one
    // dump instead of three.
    const std::vector<RoundTrip> trips{
        {"one voice", bankThreeVoice(), 1},
        {"a bank of five", joined({voiceDump(1, 1), voiceDump(2, 2), voiceDump(3, 3), voiceDump(4, 4), voiceDump(5, 5)}), 5},
        {"the same voice three times, copies kept", joined({bankThreeVoice(), bankThreeVoice(), bankThreeVoice()}), 3,
         {.keepCopies = true}},
    };
    for (const RoundTrip& trip : trips) {
        SCOPED_TRACE(trip.what);
        // remove alone only hides voices until purgeRemoved, so both run to start each trip from
        // an empty collection.
        collection->remove(collection->ids({}));
        collection->purgeRemoved();
        const ImportReport report = import({writeFile(QStringLiteral("voices.syx"), trip.file)}, trip.options);
        EXPECT_EQ(report.stored, trip.voices);
        EXPECT_EQ(report.files, 1);
        // Byte-for-byte equality checks both the order of the dumps and every byte of each after
        // storage.
        EXPECT_EQ(exportAll(), trip.file);
    }
}

TEST_F(CollectionTest, AFileWithOtherMessagesKeepsItsVoiceDumpsAndCountsTheRest)
{
    const QByteArray first = voiceDump(1, 7);
    const QByteArray second = voiceDump(2, 8);
    // The three other messages sit before, between and after the two dumps. Each is counted as
    // skipped, and the export holds only the two dumps in file order.
    const QString file = writeFile(QStringLiteral("mixed.syx"),
                                   joined({QByteArray::fromHex("903C40"), first, QByteArray::fromHex("F07E7F0601F7"),
                                           second, QByteArray::fromHex("C005")}));
    const ImportReport report = import({file});
    EXPECT_EQ(report.stored, 2);
    EXPECT_EQ(report.skipped, 3);
    EXPECT_TRUE(report.lines().contains(QStringLiteral("Skipped 3 other messages that are no voice dump.")))
        << report.lines().join('\n').toStdString();
    EXPECT_EQ(exportAll(), first + second);
}

// Importing the same bank twice doubled the collection.
TEST_F(CollectionTest, AVoiceAlreadyThereIsNotStoredAgainUnlessCopiesAreKept)
{
    const QByteArray bank = joined({voiceDump(1, 1), voiceDump(2, 2), voiceDump(3, 3), voiceDump(4, 4), voiceDump(5, 5)});
    const QString file = writeFile(QStringLiteral("bank.syx"), bank);
    // The first import stores all five voices. Importing the same file again stores none, reports
    // all five as already there, and leaves the count at 5.
    EXPECT_EQ(import({file}).stored, 5);
    const ImportReport again = import({file});
    EXPECT_EQ(again.stored, 0);
    EXPECT_EQ(again.alreadyThere, 5);
    EXPECT_TRUE(again.lines().contains(QStringLiteral("5 already in the collection."))) << again.lines().join('\n').toStdString();
    EXPECT_EQ(collection->count(), 5);

    // The same sound in another bank is the same voice.
    EXPECT_EQ(import({writeFile(QStringLiteral("moved.syx"), inBank(voiceDump(1, 1), 4))}).alreadyThere, 1);
    // With keepCopies the same five are stored again, so the count doubles from 5 to 10.
    EXPECT_EQ(import({file}, {.keepCopies = true}).stored, 5);
    EXPECT_EQ(collection->count(), 10);
}

// With "keep broken dumps", another maker's message of a dump's length made the
// whole import fail and store nothing.
TEST_F(CollectionTest, AnotherMakersMessageOfADumpsLengthIsSkippedEvenWhenBrokenDumpsAreKept)
{
    QByteArray roland = voiceDump(2, 2);
    // Only byte 1 changes, so the length and framing still look like a dump. The report must count
    // it as skipped, not broken, store the other two and leave failure empty.
    roland[1] = 0x41;
    const QString file = writeFile(QStringLiteral("mixed.syx"), joined({voiceDump(1, 1), roland, voiceDump(3, 3)}));
    const ImportReport report = import({file}, {.keepBroken = true});
    EXPECT_TRUE(report.failure.isEmpty()) << report.failure.toStdString();
    EXPECT_EQ(report.stored, 2);
    EXPECT_EQ(report.skipped, 1);
    EXPECT_EQ(collection->count(), 2);
}

// A megabyte of "F0 43 76" again and again held a report line for each.
TEST_F(CollectionTest, AFileOfCountlessBrokenDumpsIsReportedInAFewLines)
{
    // Each repetition of the three bytes starts a dump that ends at once. The report keeps the
    // full count of 100000 but lists only kListedBrokenDumps of them, and lines() adds at most
    // three lines beyond that list.
    const QString file = writeFile(QStringLiteral("headers.syx"), QByteArray::fromHex("F04376").repeated(100000));
    const ImportReport report = import({file});
    EXPECT_EQ(report.stored, 0);
    EXPECT_EQ(report.brokenCount, 100000);
    EXPECT_EQ(report.broken.size(), ImportReport::kListedBrokenDumps);
    const QStringList lines = report.lines();
    EXPECT_LE(lines.size(), 3 + ImportReport::kListedBrokenDumps);
    EXPECT_TRUE(lines.contains(QStringLiteral("100000 broken voice dumps: 100000 cut short; the first 10 are:")))
        << lines.join('\n').toStdString();
}

TEST_F(CollectionTest, BrokenDumpsAreReportedByPlaceAndStoredOnlyWhenAsked)
{
    // Four messages: the second is whole but carries checksum 0, and the third is cut to 30 bytes.
    // Messages count from 1 and offsets from the file's start, so message 2 begins at 1 × 72 = 72
    // and message 3 at 2 × 72 = 144.
    const QString file = writeFile(QStringLiteral("broken.syx"), joined({voiceDump(1, 1), withChecksum(voiceDump(2, 2), 0),
                                                                         voiceDump(3, 3).left(30), voiceDump(4, 4)}));
    const ImportReport report = import({file});
    EXPECT_EQ(report.stored, 2);
    ASSERT_EQ(report.broken.size(), 2);
    EXPECT_EQ(report.broken[0].message, 2);
    EXPECT_EQ(report.broken[0].offset, 72);
    EXPECT_EQ(report.broken[1].message, 3);
    EXPECT_EQ(report.broken[1].offset, 144);
    const QStringList lines = report.lines();
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    // lines[1] describes the first broken dump, and the line starts with the file path and gives
    // both its message number and byte offset.
    EXPECT_TRUE(lines[1].startsWith(file + QStringLiteral(": message 2 (byte 72) is a broken voice dump, not stored")))
        << lines[1].toStdString();
    EXPECT_EQ(collection->count(), 2);

    // Asked, the dump of the right length is kept; the one cut short can be no
    // voice, and the two good ones are there already.
    const ImportReport keeping = import({file}, {.keepBroken = true});
    // With keepBroken, the two good dumps are already there, and the full-length dump with the bad
    // checksum is stored. The 30-byte one is reported but not kept, so the count goes from 2 to 3.
    EXPECT_EQ(keeping.stored, 1);
    EXPECT_EQ(keeping.alreadyThere, 2);
    EXPECT_TRUE(keeping.broken[0].kept);
    EXPECT_FALSE(keeping.broken[1].kept);
    EXPECT_EQ(collection->count(), 3);
}

// A file of one voice names it after the file's base name. A file of several adds "#n", with n
// counting from 1 in file order. Sorting by name therefore puts "bank #1" and "bank #2" before
// "strings".
TEST_F(CollectionTest, VoicesAreNamedAfterTheirFileAndPlace)
{
    import({writeFile(QStringLiteral("strings.syx"), voiceDump(1, 1)),
            writeFile(QStringLiteral("bank.syx"), joined({voiceDump(1, 2), voiceDump(2, 3)}))});
    const QList<VoiceRow> rows = allRows({.order = VoiceOrder::Name});
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].name, QStringLiteral("bank #1"));
    EXPECT_EQ(rows[1].name, QStringLiteral("bank #2"));
    EXPECT_EQ(rows[1].origin.text(), QStringLiteral("file bank.syx #2"));
    // Row 1 comes from voiceDump(2, 3), and its bank is read back from the dump as 2.
    EXPECT_EQ(rows[1].bank, 2);
    EXPECT_EQ(rows[2].name, QStringLiteral("strings"));
}

TEST_F(CollectionTest, AFolderGivesEverySyxFileBelowIt)
{
    // Folders are walked down through subfolders. The .SYX extension matches in any case, while
    // notes.txt is passed over although it holds a valid dump, so the count is 2 files and 2
    // voices.
    QDir(dir.path()).mkpath(QStringLiteral("bank/deeper"));
    writeFile(QStringLiteral("bank/a.syx"), voiceDump(1, 1));
    writeFile(QStringLiteral("bank/deeper/b.SYX"), voiceDump(1, 2));
    writeFile(QStringLiteral("bank/notes.txt"), voiceDump(1, 3));
    const ImportReport report = import({path(QStringLiteral("bank"))});
    EXPECT_EQ(report.files, 2);
    EXPECT_EQ(report.stored, 2);
}

TEST_F(CollectionTest, AFileThatCannotBeReadIsReportedAndTheOthersStored)
{
    const QString fifo = path(QStringLiteral("pipe.syx"));
    // A named pipe has a .syx name but is no regular file. Opening it for reading would wait for a
    // writer, so the import must turn it away up front and still store good.syx.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const ImportReport report = import({fifo, writeFile(QStringLiteral("good.syx"), voiceDump(1, 1))});
    EXPECT_EQ(report.stored, 1);
    ASSERT_EQ(report.unreadable.size(), 1);
    EXPECT_TRUE(report.unreadable[0].contains(QStringLiteral("not a regular file")));
}

TEST_F(CollectionTest, ACancelledImportStoresNothing)
{
    const QStringList files{writeFile(QStringLiteral("a.syx"), voiceDump(1, 1)),
                            writeFile(QStringLiteral("b.syx"), voiceDump(1, 2))};
    std::atomic<bool> cancel{false};
    QList<int> progress;
    // The callback sets cancel after reporting the first file, so progress holds just (1, 2).
    // Nothing is stored, not even the voice of the file already read.
    const ImportReport report = importVoices(*collection, files, {}, [&](int done, int total) {
        progress << done << total;
        cancel = true;
    }, &cancel);
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(report.stored, 0);
    EXPECT_EQ(progress, (QList<int>{1, 2}));
    EXPECT_EQ(collection->count(), 0);
}

TEST_F(CollectionTest, TheSameSoundInOtherBanksIsFoundAsACopy)
{
    const QByteArray voice = bankThreeVoice();
    const qint64 first = collection->add({voice, QStringLiteral("first"), {VoiceOrigin::kReceived}});
    const qint64 second = collection->add({inBank(voice, 1), QStringLiteral("second"), {VoiceOrigin::kEdited}});
    const qint64 other = collection->add({voiceDump(3, 9), QStringLiteral("other"), {VoiceOrigin::kRandomized}});
    // Byte 70 holds the dump's checksum, as the export test below checks. So the copy placed in
    // bank 1 differs from the first in its bytes, and copies must be found by sound rather than by
    // whole dumps.
    ASSERT_NE(collection->dump(first)[70], collection->dump(second)[70]);

    const QList<VoiceRow> rows = allRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].copies, 1);
    EXPECT_EQ(rows[1].copies, 1);
    EXPECT_EQ(rows[2].copies, 0);
    // laterCopies gives every copy except the earliest added one, here only second. copiesOf gives
    // the other voices that share a voice's sound.
    EXPECT_EQ(collection->laterCopies(), QList<qint64>{second});
    EXPECT_EQ(collection->copiesOf({second}), QList<qint64>{first});
    EXPECT_TRUE(collection->copiesOf({other}).isEmpty());

    const QList<VoiceRow> duplicates = allRows({.duplicatesOnly = true});
    ASSERT_EQ(duplicates.size(), 2);
    EXPECT_EQ(duplicates[0].id, first);
    EXPECT_EQ(duplicates[1].id, second);

    // Merging keeps one and removes the rest.
    collection->remove(collection->laterCopies());
    // With second removed, first has no copy left, and the duplicates filter finds nothing.
    EXPECT_EQ(allRows().front().copies, 0);
    EXPECT_TRUE(allRows({.duplicatesOnly = true}).isEmpty());
}

TEST_F(CollectionTest, RemovedVoicesComeBackUntilPurged)
{
    const qint64 kept = collection->add({voiceDump(1, 1), QStringLiteral("kept"), {VoiceOrigin::kEdited}});
    const qint64 gone = collection->add({voiceDump(1, 2), QStringLiteral("gone"), {VoiceOrigin::kEdited}});
    collection->remove({gone});
    EXPECT_EQ(collection->ids({}), QList<qint64>{kept});
    EXPECT_EQ(collection->count(), 1);
    collection->restore({gone});
    // The restored voice comes back in its old place after kept.
    EXPECT_EQ(collection->ids({}), (QList<qint64>{kept, gone}));
    collection->remove({gone});
    collection->purgeRemoved();
    // Once purged, gone is no longer there to restore, and the list keeps only kept.
    collection->restore({gone});
    EXPECT_EQ(collection->ids({}), QList<qint64>{kept});
}

TEST_F(CollectionTest, SearchFindsPartsOfNamesTagsAndFileNamesInAnyCase)
{
    const qint64 strings = collection->add({voiceDump(1, 1), QStringLiteral("Warm Strings"), {VoiceOrigin::kEdited}});
    const qint64 tagged = collection->add({voiceDump(1, 2), QStringLiteral("pad"), {VoiceOrigin::kEdited}});
    collection->setTags(tagged, QStringLiteral("strings, slow"));
    const qint64 filed =
        collection->add({voiceDump(1, 3), QStringLiteral("x"), {VoiceOrigin::kFile, QStringLiteral("/a/STRINGS.syx"), 1}});
    const qint64 brass = collection->add({voiceDump(1, 4), QStringLiteral("100% brass"), {VoiceOrigin::kEdited}});
    const qint64 bass = collection->add({voiceDump(1, 5), QStringLiteral("bass_1"), {VoiceOrigin::kEdited}});

    struct Search {
        const char* text;
        QList<qint64> found;
    };
    // "string" must match the name "Warm Strings", the tag "strings" and the file name
    // "/a/STRINGS.syx", whatever the case.
    const std::vector<Search> searches{
        {"string", {strings, tagged, filed}},
        {"WARM", {strings}},
        {"slow", {tagged}},
        {"%", {brass}},  // the wildcards of SQL are searched as themselves
        {"_", {bass}},
        {"nothing", {}},
    };
    for (const Search& search : searches) {
        SCOPED_TRACE(search.text);
        EXPECT_EQ(collection->ids({.search = QString::fromLatin1(search.text)}), search.found);
    }
}

// "xa xb ... x9": x in over a hundred different runs of three letters, so
// common that a search for it reads the list rather than asking the index.
QString manyPairsWithX()
{
    QString name;
    // Each of the 36 characters adds "x", itself and a space, so the name is 108 characters long.
    for (const char letter : std::string_view("abcdefghijklmnopqrstuvwxyz0123456789"))
        name += QStringLiteral("x%1 ").arg(QLatin1Char(letter));
    return name;
}

// The search's index finds what reading every name would: substrings of any
// length, in any case, non-ASCII letters and the index's own quote included.
TEST_F(CollectionTest, SearchFindsWhatReadingEveryNameFinds)
{
    // The names mix case, accents, ß, CJK text, a character outside the Basic Multilingual Plane,
    // double quotes, the words AND, OR and NOT, and a trailing "*". Search through the index is
    // then compared with plain substring matching for each of them.
    const QStringList names{QStringLiteral("Glass Bells"),   QStringLiteral("\u00c9lectrique Piano"),
                            QStringLiteral("\u00e9LAN vital"), QStringLiteral("Stra\u00dfe Organ"),
                            QStringLiteral("bass"),          QStringLiteral("BASS drum"),
                            QStringLiteral("B\u00e4ss"),      QStringLiteral("x"),
                            QStringLiteral("\u65e5\u672c\u8a9e Koto"), QStringLiteral("say \"hi\" bell"),
                            QStringLiteral("AND OR NOT"),    QStringLiteral("bells*"),
                            QStringLiteral("\U0001F3B9 Keys"), manyPairsWithX(), QStringLiteral("Quiet Zither")};
    QList<qint64> ids;
    // Half of them added one at a time, half in one transaction, and one
    // renamed: a search finds each by what it is called now.
    for (int i = 0; i < names.size() / 2; ++i)
        ids << collection->add({voiceDump(1, i + 1), names[i], {VoiceOrigin::kEdited}});
    collection->begin();
    for (qsizetype i = names.size() / 2; i < names.size(); ++i)
        ids << collection->add({voiceDump(1, static_cast<int>(i) + 1), i == names.size() - 1 ? QStringLiteral("Zz") : names[i],
                                {VoiceOrigin::kEdited}});
    collection->commit();
    // The last voice was stored as "Zz" inside the transaction and is renamed to "Quiet Zither"
    // only now. Searches must find it by the new name and never by the old one.
    collection->rename(ids.back(), names.back());
    const QStringList searches{
        QStringLiteral("x"), QStringLiteral("x9"), QStringLiteral("z"), QStringLiteral("Q"), QStringLiteral("\U0001F3B9"), QStringLiteral("\U0001F3B9 "),
        QStringLiteral("k"), QStringLiteral("\""), QStringLiteral(" "), QStringLiteral("s "), QStringLiteral("\u00e9"),
        QStringLiteral("w"), QStringLiteral("y"), QStringLiteral("*"), QStringLiteral("ba"), QStringLiteral("\u672c"),
        QStringLiteral("s"),  QStringLiteral("SS"),  QStringLiteral("bel"),  QStringLiteral("BELLS"), QStringLiteral("\u00e9l"),
        QStringLiteral("\u00c9LAN"), QStringLiteral("\u00e4"), QStringLiteral("\u00c4SS"), QStringLiteral("stra\u00df"),
        QStringLiteral("\u672c\u8a9e"), QStringLiteral("\u65e5\u672c\u8a9e k"), QStringLiteral("\"hi\""),
        QStringLiteral("y \""), QStringLiteral("or not"), QStringLiteral("s*"), QStringLiteral("lls*"),
        QStringLiteral("nothing at all"), QStringLiteral("ss d")};
    for (const QString& search : searches) {
        SCOPED_TRACE(search.toStdString());
        QList<qint64> scanned;
        // The expected answer is every name that contains the search by QString's case-insensitive
        // rules, listed in the order the voices were added.
        for (int i = 0; i < names.size(); ++i)
            if (names[i].contains(search, Qt::CaseInsensitive))
                scanned << ids[i];
        EXPECT_EQ(collection->ids({.search = search, .order = VoiceOrder::Added}), scanned);
        QList<qint64> backwards(scanned.rbegin(), scanned.rend());
        EXPECT_EQ(collection->ids({.search = search, .order = VoiceOrder::Added, .descending = true}), backwards);
        QList<qint64> byName = collection->ids({.search = search, .order = VoiceOrder::Name});
        // Name order differs from add order, so these ids are sorted before comparing. This relies
        // on ids rising in add order, which is how scanned was built.
        std::ranges::sort(byName);
        EXPECT_EQ(byName, scanned) << "the same voices in another order";
    }
}

// Voices added in one transaction join the search's index together when it
// is committed; a rolled back one never does.
TEST_F(CollectionTest, AVoiceIsFoundOnceItsTransactionIsCommitted)
{
    collection->begin();
    const qint64 first = collection->add({voiceDump(1, 1), QStringLiteral("Night Choir"), {VoiceOrigin::kEdited}});
    const qint64 second = collection->add({voiceDump(1, 2), QStringLiteral("Choir Pad"), {VoiceOrigin::kEdited}});
    collection->commit();
    // Both voices added inside the transaction are found only after commit, in the order they were
    // added.
    EXPECT_EQ(collection->ids({.search = QStringLiteral("choir")}), (QList<qint64>{first, second}));

    collection->begin();
    collection->add({voiceDump(1, 3), QStringLiteral("Lost Choir"), {VoiceOrigin::kEdited}});
    collection->rollback();
    const qint64 later = collection->add({voiceDump(1, 4), QStringLiteral("Choir Again"), {VoiceOrigin::kEdited}});
    // The rolled-back "Lost Choir" leaves nothing for search to find, and later follows second
    // directly.
    EXPECT_EQ(collection->ids({.search = QStringLiteral("choir")}), (QList<qint64>{first, second, later}));
    EXPECT_EQ(collection->check(), std::nullopt) << "the index agrees with the voices";
}

TEST_F(CollectionTest, AReopenedCollectionHoldsWhatWasStored)
{
    const QByteArray voice = bankThreeVoice();
    const qint64 id = collection->add({voice, QStringLiteral("kept"), {VoiceOrigin::kFile, QStringLiteral("/x/y.syx"), 4},
                                       QStringLiteral("tag")});
    // The first collection is destroyed before reopening the same file, so the row below is read
    // through a new VoiceCollection.
    collection.reset();
    collection = openCollection();
    const std::optional<VoiceRow> row = collection->row(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, QStringLiteral("kept"));
    EXPECT_EQ(row->origin.file, QStringLiteral("/x/y.syx"));
    EXPECT_EQ(row->origin.position, 4);
    EXPECT_EQ(row->tags, QStringLiteral("tag"));
    // The bank is not stored separately here; it is read back as 3 from the dump that
    // bankThreeVoice gives.
    EXPECT_EQ(row->bank, 3);
    // The added time must lie within an hour of the current time in UTC.
    EXPECT_LE(qAbs(row->added.secsTo(QDateTime::currentDateTimeUtc())), 3600);
    EXPECT_EQ(collection->dump(id), voice);
}

TEST_F(CollectionTest, OnlyFramedVoiceDumpsAreStored)
{
    // A message that is no voice dump and a dump one byte short of 72 are both refused with
    // CollectionError.
    EXPECT_THROW(collection->add({QByteArray::fromHex("903C40"), QStringLiteral("note"), {VoiceOrigin::kReceived}}),
                 CollectionError);
    EXPECT_THROW(collection->add({bankThreeVoice().left(71), QStringLiteral("short"), {VoiceOrigin::kReceived}}),
                 CollectionError);
    // A received dump keeps its checksum as it came, right or wrong.
    EXPECT_NO_THROW(collection->add({withChecksum(bankThreeVoice(), 1), QStringLiteral("odd"), {VoiceOrigin::kReceived}}));
}

TEST_F(CollectionTest, FiveVoicesExportToBanksOneToFive)
{
    for (const int seed : {1, 2, 3, 4, 5})
        collection->add({voiceDump(3, seed), QString::number(seed), {VoiceOrigin::kEdited}});
    // With exactly five voices, dump i (counted from 0) gets byte 5 set to i and a checksum at
    // byte 70 recomputed to match. Bytes 6 to 69 stay as stored, so five voices stored in bank 3
    // come out as banks 1 to 5.
    const QByteArray file = exportAll(BankNumbers::OneToFive);
    ASSERT_EQ(file.size(), 5 * 72);
    for (int voice = 0; voice < 5; ++voice) {
        const QByteArray dump = file.mid(voice * 72, 72);
        EXPECT_EQ(dump[5], voice) << "voice " << voice + 1;
        EXPECT_EQ(dump[70], test::matchingChecksum(dump)) << "voice " << voice + 1;
        EXPECT_EQ(dump.mid(6, 64), voiceDump(3, voice + 1).mid(6, 64));
    }
    // Any other count keeps the banks as stored.
    collection->remove({collection->ids({}).front()});
    // Removing the first voice leaves four, and the export equals the four stored dumps untouched.
    EXPECT_EQ(exportAll(BankNumbers::OneToFive), joined({voiceDump(3, 2), voiceDump(3, 3), voiceDump(3, 4), voiceDump(3, 5)}));
}

TEST_F(CollectionTest, SingleFilesAreNamedAfterTheirVoices)
{
    const QList<qint64> ids{
        collection->add({voiceDump(1, 1), QStringLiteral("lead"), {VoiceOrigin::kEdited}}),
        collection->add({voiceDump(1, 2), QStringLiteral("lead"), {VoiceOrigin::kEdited}}),
        collection->add({voiceDump(1, 3), QStringLiteral("a/b"), {VoiceOrigin::kEdited}}),
        collection->add({voiceDump(1, 4), QStringLiteral(".."), {VoiceOrigin::kEdited}}),
    };
    QDir(dir.path()).mkpath(QStringLiteral("out"));
    // written follows the order of ids. Each file holds just its own voice's dump.
    const SingleFilesExport done = exportSingleFiles(*collection, ids, path(QStringLiteral("out")));
    EXPECT_TRUE(done.failures.isEmpty());
    // The second "lead" gets " (2)" added, the slash in "a/b" becomes "_", and ".." becomes
    // "voice".
    const QStringList names{"lead.syx", "lead (2).syx", "a_b.syx", "voice.syx"};
    ASSERT_EQ(done.written.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(QFileInfo(done.written[i]).fileName(), names[i]);
        EXPECT_EQ(readFile(done.written[i]), voiceDump(1, i + 1));
    }
}

}  // namespace
}  // namespace velmora

// What an owner keeps about a voice beyond its sound: a rating, a star,
// hidden or not, what it grew from, and what the keyboard holds.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>

#include "collection/collection_schema.h"
#include "collection_fixture.h"
#include "voice_fixtures.h"

namespace velmora {
namespace {

using test::voiceDump;

// Fixture with one collection and two helpers. add stores a bank-1 voice of the given seed as
// edited, with optional made text and parents. found runs a search with the given query.
class VoiceLineageTest : public test::CollectionFixture {
protected:
    qint64 add(const QString& name, int seed, const QString& made = {}, const QList<VoiceParent>& parents = {})
    {
        return collection->add({voiceDump(1, seed), name, {VoiceOrigin::kEdited}, {}, made, parents});
    }

    // The query is taken by value, so setting its search leaves the caller's query untouched.
    QList<qint64> found(const QString& search, VoiceQuery query = {}) const
    {
        query.search = search;
        return collection->ids(query);
    }

    std::unique_ptr<VoiceCollection> collection = openCollection();
};

TEST_F(VoiceLineageTest, HiddenVoicesLeaveListsCountsAndSearchesUntilShown)
{
    const qint64 bell = add(QStringLiteral("Bell"), 1);
    const qint64 brass = add(QStringLiteral("Brass"), 2);
    const qint64 bells = add(QStringLiteral("Bells Two"), 3);
    // Hiding two of the three leaves only Brass in default lists, counts, searches and pages.
    collection->setHidden({bell, bells}, true);

    EXPECT_EQ(collection->ids({}), QList<qint64>{brass});
    EXPECT_EQ(collection->count(VoiceQuery{}), 1);
    EXPECT_EQ(found(QStringLiteral("bell")), QList<qint64>{}) << "three letters: the index's search";
    EXPECT_EQ(found(QStringLiteral("b")), QList<qint64>{brass}) << "one letter: the list's own search";
    EXPECT_EQ(collection->rows({.order = VoiceOrder::Name}, 0, 10).size(), 1);

    // The word hidden brings hidden voices in by itself, without Hidden::In. It also combines with
    // text: "hidden two" finds only Bells Two.
    EXPECT_EQ(found(QStringLiteral("hidden")), (QList<qint64>{bell, bells})) << "the word lists the hidden alone";
    EXPECT_EQ(found(QStringLiteral("hidden two")), QList<qint64>{bells});
    VoiceQuery shown;
    shown.hidden = VoiceQuery::Hidden::In;
    EXPECT_EQ(collection->ids(shown), (QList<qint64>{bell, brass, bells}));
    EXPECT_EQ(collection->count(shown), 3);
    EXPECT_TRUE(collection->row(bell)->hidden) << "a voice asked for by id is there, hidden or not";

    // Showing Bell again puts it back into the default list, ahead of Brass as it was added first.
    collection->setHidden({bell}, false);
    EXPECT_EQ(collection->ids({}), (QList<qint64>{bell, brass}));
}

TEST_F(VoiceLineageTest, StarsAndRatingsAreKeptFilteredAndSortedBy)
{
    const qint64 flute = add(QStringLiteral("Flute"), 1);
    const qint64 organ = add(QStringLiteral("Organ"), 2);
    const qint64 oboe = add(QStringLiteral("Oboe"), 3);
    const qint64 piano = add(QStringLiteral("Piano"), 4);
    collection->setRating(flute, 3);
    collection->setRating(organ, 5);
    collection->setRating(oboe, 1);
    // Two voices are starred and three rated, while Piano keeps rating 0.
    collection->setFavourite(oboe, true);
    collection->setFavourite(organ, true);

    EXPECT_EQ(found(QStringLiteral("fav")), (QList<qint64>{organ, oboe}));
    // The fav word ignores case, and the extra o matches both Organ and Oboe.
    EXPECT_EQ(found(QStringLiteral("FAV o")), (QList<qint64>{organ, oboe}));
    // rating>=3 includes 3 itself, so Flute (3) and Organ (5) match.
    EXPECT_EQ(found(QStringLiteral("rating>=3")), (QList<qint64>{flute, organ}));
    EXPECT_EQ(found(QStringLiteral("rating>=3 fav")), QList<qint64>{organ});
    EXPECT_EQ(found(QStringLiteral("rating>=9")), QList<qint64>{}) << "no rating is 9: the word is text to find";

    const QList<qint64> best = collection->ids({.order = VoiceOrder::Rating, .descending = true});
    // Descending by rating gives Organ 5, Flute 3, Oboe 1, Piano 0.
    EXPECT_EQ(best, (QList<qint64>{organ, flute, oboe, piano}));
    // A page of the rating's order read by key, from the edge of the one before.
    const QList<VoiceRow> first = collection->rows({.order = VoiceOrder::Rating, .descending = true}, 0, 2);
    // rowsAfter starts after Flute, the last row of the first page, and returns the next two rows:
    // Oboe and Piano.
    const QList<VoiceRow> next = collection->rowsAfter({.order = VoiceOrder::Rating, .descending = true}, first.back(), 2);
    ASSERT_EQ(next.size(), 2);
    EXPECT_EQ(next[0].id, oboe);
    EXPECT_EQ(next[1].id, piano);

    // Ratings outside 0 to 5 throw CollectionError.
    EXPECT_THROW(collection->setRating(piano, 6), CollectionError);
    EXPECT_THROW(collection->setRating(piano, -1), CollectionError);
    // Closing and reopening the file shows that rating, star and hidden were written to it.
    collection.reset();
    collection = openCollection();
    const std::optional<VoiceRow> kept = collection->row(organ);
    EXPECT_EQ(kept->rating, 5);
    EXPECT_TRUE(kept->favourite);
    EXPECT_FALSE(kept->hidden);
}

TEST_F(VoiceLineageTest, AGrownVoiceKeepsItsParentsAndHowItWasMadeAfterAParentIsPurged)
{
    const qint64 bell = add(QStringLiteral("13 Bell E"), 1);
    const qint64 brass = add(QStringLiteral("Brass"), 2);
    // A parent from a file has no id, only its file path, position and name.
    const VoiceParent fromFile{.file = QStringLiteral("/voices/bank.syx"), .position = 4, .name = QStringLiteral("Harp")};
    const qint64 child = add(QStringLiteral("Bell Harp"), 3, QStringLiteral("breeder crossed"),
                             {{.id = bell, .name = QStringLiteral("13 Bell E")}, fromFile});
    const qint64 mutant = add(QStringLiteral("Bell 30"), 4, QStringLiteral("mutate 30 %"),
                              {{.id = bell, .name = QStringLiteral("13 Bell E")}});
    const qint64 grandchild = add(QStringLiteral("Bell Harp Brass"), 5, QStringLiteral("breeder crossed"),
                                  {{.id = child, .name = QStringLiteral("Bell Harp")}, {.id = brass, .name = QStringLiteral("Brass")}});

    // Children come in the order they were added: Bell Harp, then Bell 30.
    EXPECT_EQ(collection->children(bell), (QList<qint64>{child, mutant}));
    EXPECT_EQ(collection->children(child), QList<qint64>{grandchild});
    EXPECT_EQ(found(QStringLiteral("parent:%1").arg(bell)), (QList<qint64>{child, mutant}));
    // Bell Harp and Bell Harp Brass share the made text "breeder crossed".
    EXPECT_EQ(found(QStringLiteral("made:breeder")), (QList<qint64>{child, grandchild}));
    EXPECT_EQ(found(QStringLiteral("made:mutate")), QList<qint64>{mutant});
    EXPECT_EQ(found(QStringLiteral("made:breed")), QList<qint64>{}) << "the way is a whole word";
    EXPECT_EQ(collection->row(mutant)->made, QStringLiteral("mutate 30 %"));

    const QList<VoiceParent> parents = collection->parents(child);
    ASSERT_EQ(parents.size(), 2);
    // A kept parent renders as # with its id, then its name. A file parent renders as the file's
    // base name, # and the position, then the name.
    EXPECT_EQ(parents[0].text(), QStringLiteral("#%1 13 Bell E").arg(bell));
    EXPECT_EQ(parents[1].text(), QStringLiteral("bank.syx #4 Harp"));

    collection->remove({bell});
    collection->purgeRemoved();
    EXPECT_EQ(collection->parents(child).front(), (VoiceParent{.name = QStringLiteral("13 Bell E")}))
        << "the name stays, the id of a voice no longer kept goes";
    // Removal alone leaves the lineage as it was, so Brass still lists the grandchild.
    collection->remove({child});
    EXPECT_EQ(collection->children(brass), QList<qint64>{grandchild});
    collection->purgeRemoved();
    EXPECT_EQ(collection->parents(child), QList<VoiceParent>{}) << "a purged voice's own line goes with it";
}

TEST_F(VoiceLineageTest, TheKeyboardsBanksHoldWhatWasSentLast)
{
    const QDateTime morning(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC);
    // Each entry gives the bank, dump, name, output, how it was sent, and when.
    collection->rememberOnKeyboard({2, voiceDump(2, 1), QStringLiteral("Bell"), QStringLiteral("PSS-680"), QStringLiteral("sent"), morning});
    collection->rememberOnKeyboard({5, voiceDump(5, 2), QStringLiteral("Brass"), QStringLiteral("PSS-680"), QStringLiteral("set"), morning});
    // A later send to bank 2 replaces Bell with Flute, so bank 2 reports Flute's dump, output, way
    // of sending and time.
    collection->rememberOnKeyboard({2, voiceDump(2, 3), QStringLiteral("Flute"), QStringLiteral("USB MIDI"), QStringLiteral("live"),
                                    morning.addSecs(60)});
    // Bank 6 is out of range and throws.
    EXPECT_THROW(collection->rememberOnKeyboard({6, voiceDump(5, 2), {}, {}, {}, morning}), CollectionError);

    const QList<KeyboardBank> banks = collection->keyboardBanks();
    // One entry per bank that was sent to, ordered by bank number.
    ASSERT_EQ(banks.size(), 2);
    EXPECT_EQ(banks[0].bank, 2);
    EXPECT_EQ(banks[0].name, QStringLiteral("Flute"));
    EXPECT_EQ(banks[0].dump, voiceDump(2, 3));
    EXPECT_EQ(banks[0].output, QStringLiteral("USB MIDI"));
    EXPECT_EQ(banks[0].how, QStringLiteral("live"));
    EXPECT_EQ(banks[0].at, morning.addSecs(60));
    EXPECT_EQ(banks[1].bank, 5);
}

// A file left at each earlier version, filled as that version would have
// filled it, opens with nothing lost and takes what is new.
class OlderCollectionTest : public test::CollectionFixture, public testing::WithParamInterface<int> {
protected:
    // Builds a file at the given schema version, then fills it with raw SQL using only the columns
    // that version had: tags from 2, search text and its search table from 3, a set from 4, sound
    // features from 5.
    void makeOlderFile(int version)
    {
        const QString name = QStringLiteral("older-file");
        {
            QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            database.setDatabaseName(dbPath);
            ASSERT_TRUE(database.open());
            migrateCollection(database, version);
            database.close();
        }
        QSqlDatabase::removeDatabase(name);
        const QString dump = QString::fromLatin1(voiceDump(2, 7).toHex());
        // The stored content key here is the 64 data bytes from byte 6 on, and the features row
        // below uses the same key.
        const QString key = QString::fromLatin1(voiceDump(2, 7).mid(6, 64).toHex());
        // Each version wrote what it knew at the voice's adding: tags from 2, the search's text from 3.
        const QString tags = version >= 2 ? QStringLiteral(", tags") : QString();
        const QString tagged = version >= 2 ? QStringLiteral(", 'warm, category:bell'") : QString();
        const QString folded = version >= 3 ? QStringLiteral(", search_fold") : QString();
        // The search text holds the name, the tags and the source path on separate lines.
        const QString fold = version >= 3 ? QStringLiteral(", 'old bell\nwarm, category:bell\n/old/bells.syx'") : QString();
        QStringList fill{QStringLiteral("INSERT INTO voice (id, name, dump, content_key, bank, origin, source, position, added_at%3%4)"
                                        " VALUES (7, 'Old Bell', X'%1', X'%2', 2, 'file', '/old/bells.syx', 3, 1700000000000%5%6)")
                             .arg(dump, key, tags, folded, tagged, fold)};
        // The voice_search row takes the voice's id as its rowid, so a search hit leads back to
        // voice 7.
        if (version >= 3)
            fill << QStringLiteral("INSERT INTO voice_search (rowid, search_fold) SELECT id, search_fold FROM voice");
        if (version >= 4)
            fill << QStringLiteral("INSERT INTO voice_set (id, name, added_at) VALUES (1, 'Gig', 1700000000000)")
                 << QStringLiteral("INSERT INTO voice_set_slot (set_id, slot, voice_id) VALUES (1, 2, 7)");
        if (version >= 5)
            fill << QStringLiteral("INSERT INTO sound_features VALUES (X'%1', 1, -12, 0.3, 0.1, 0.0, 5, -20, -30, 200, 'bell')")
                        .arg(key);
        // The fill runs on the file path after the named connection has been removed.
        test::runSql(dbPath, fill);
    }
};

TEST_P(OlderCollectionTest, OpensWithNothingLostAndTakesWhatIsNew)
{
    const int version = GetParam();
    makeOlderFile(version);
    // Opening brings the file up from its version to the current one.
    auto collection = openCollection();
    const std::optional<VoiceRow> voice = collection->row(7);
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->name, QStringLiteral("Old Bell"));
    // The origin text shows the kind, the source file's base name, and position 3.
    EXPECT_EQ(voice->origin.text(), QStringLiteral("file bells.syx #3"));
    EXPECT_EQ(collection->dump(7), voiceDump(2, 7));
    EXPECT_EQ(collection->ids({.search = QStringLiteral("old b")}), QList<qint64>{7});
    EXPECT_EQ(collection->ids({.search = QStringLiteral("ld")}), QList<qint64>{7}) << "two letters, as the file held them";
    EXPECT_EQ(collection->ids({.search = QStringLiteral("q")}), QList<qint64>{});
    // Columns new in later versions read as their defaults: rating 0, no star, not hidden.
    EXPECT_EQ(voice->rating, 0);
    EXPECT_FALSE(voice->favourite);
    EXPECT_FALSE(voice->hidden);
    if (version >= 2) {
        EXPECT_EQ(voice->tags, QStringLiteral("warm, category:bell"));
    }
    if (version >= 4) {
        EXPECT_EQ(collection->set(QStringLiteral("Gig"))->voices[1], std::optional<qint64>(7));
    }
    if (version >= 5) {
        ASSERT_TRUE(collection->features(7));
        EXPECT_EQ(collection->features(7)->attackMs, 5.0);
    }

    // The new columns must also be writable: a rating, hiding, and a child whose parent link
    // points at the old voice.
    collection->setRating(7, 4);
    collection->setHidden({7}, true);
    const qint64 child = collection->add({voiceDump(2, 8), QStringLiteral("Young Bell"), {VoiceOrigin::kEdited}, {},
                                          QStringLiteral("mutate 10 %"), {{.id = 7, .name = QStringLiteral("Old Bell")}}});
    EXPECT_EQ(collection->ids({.search = QStringLiteral("parent:7")}), QList<qint64>{child});
    // hidden finds voice 7 alone, since the new child was not hidden.
    EXPECT_EQ(collection->ids({.search = QStringLiteral("hidden")}), QList<qint64>{7});
}

// testing::Range stops before kSchemaVersion, so each version from 1 up to the one before the
// current runs once, named Version1, Version2 and so on.
INSTANTIATE_TEST_SUITE_P(EachEarlierVersion, OlderCollectionTest, testing::Range(1, VoiceCollection::kSchemaVersion),
                         [](const testing::TestParamInfo<int>& step) { return "Version" + std::to_string(step.param); });

}  // namespace
}  // namespace velmora

// Sets of five user voices in the collection, and velmora-voice set.
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "collection_fixture.h"
#include "voice_fixtures.h"
#include "voice_text/voice_tool.h"

namespace velmora {
namespace {

using test::inBank;
using test::joined;
using test::voiceDump;

// Each test gets a collection opened on the fixture's database, plus helpers to add voices to it
// and to run the tool's "set" subcommand against the same database file.
class VoiceSetTest : public test::CollectionFixture {
protected:
    qint64 add(int bank, int seed)
    {
        // Stores voiceDump(bank, seed) named "voice <seed>" with an edited origin and returns the
        // id the collection gives it.
        return collection->add({voiceDump(bank, seed), QStringLiteral("voice %1").arg(seed), {VoiceOrigin::kEdited}});
    }

    struct Run {
        int status;
        std::string out, err;
    };
    // Prepends "set" and appends the --db option, so every call reaches the fixture's database.
    // Standard input is empty, and the exit status is returned with the captured output and error
    // text.
    Run run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "set");
        args.insert(args.end(), {"--db", dbPath.toStdString()});
        std::istringstream in;
        std::ostringstream out, err;
        const int status = runVoiceTool(args, in, out, err);
        return {status, out.str(), err.str()};
    }

    std::unique_ptr<VoiceCollection> collection = openCollection();
};

TEST_F(VoiceSetTest, ASetKeepsFiveVoicesByReferenceUnderAName)
{
    const qint64 a = add(1, 1), b = add(2, 2), c = add(3, 3), d = add(4, 4), e = add(5, 5);
    // Slots are given in order, and nullopt leaves a slot empty.
    const qint64 id = collection->makeSet(QStringLiteral("Sunday gig"), {c, a, std::nullopt, e, d});
    // Lookup ignores case: "SUNDAY GIG" finds "Sunday gig".
    const std::optional<VoiceSet> found = collection->set(QStringLiteral("SUNDAY GIG"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, id);
    EXPECT_EQ(found->voices, (std::array<std::optional<qint64>, 5>{c, a, std::nullopt, e, d}));

    // Creating a set is refused for a name differing only in case, an id the collection does not
    // hold, and a blank name.
    EXPECT_THROW(collection->makeSet(QStringLiteral("sunday gig"), {a, b, c, d, e}), CollectionError);
    EXPECT_THROW(collection->makeSet(QStringLiteral("other"), {a, b, c, d, 999}), CollectionError);
    EXPECT_THROW(collection->makeSet(QStringLiteral("  "), {a, b, c, d, e}), CollectionError);

    const qint64 copy = collection->duplicateSet(id, QStringLiteral("Monday"));
    collection->renameSet(id, QStringLiteral("Gig"));
    // Renaming is refused when the new name matches another set's name ignoring case.
    EXPECT_THROW(collection->renameSet(copy, QStringLiteral("gig")), CollectionError);
    QStringList names;
    for (const VoiceSet& set : collection->sets())
        names << set.name;
    EXPECT_EQ(names, QStringList({QStringLiteral("Gig"), QStringLiteral("Monday")}));

    // Removing a set can be undone with restoreSet.
    collection->removeSet(copy);
    EXPECT_FALSE(collection->set(QStringLiteral("Monday")));
    collection->restoreSet(copy);
    EXPECT_TRUE(collection->set(QStringLiteral("Monday")));

    // A voice removed is no longer in the set; purged, its slot stays empty for good.
    collection->remove({a});
    // Slot 1 held a, since the set was made as c, a, empty, e, d.
    EXPECT_EQ(collection->set(QStringLiteral("Gig"))->voices[1], std::nullopt);
    collection->restore({a});
    EXPECT_EQ(collection->set(QStringLiteral("Gig"))->voices[1], a);
    collection->remove({a});
    collection->purgeRemoved();
    collection->restore({a});
    EXPECT_EQ(collection->set(QStringLiteral("Gig"))->voices[1], std::nullopt);
}

// Export writes banks 1 to 5 in order: each dump with its bank's byte and
// checksum, the data nibbles as stored.
TEST_F(VoiceSetTest, ExportWritesBanksOneToFiveAndImportGivesTheSameSetBack)
{
    // The dumps come from banks 4, 4, 1, 2 and 5, so the export must rewrite each one's bank to
    // its slot position.
    const QList<qint64> ids{add(4, 1), add(4, 2), add(1, 3), add(2, 4), add(5, 5)};
    const Run made = run({"make", "Sunday gig", std::to_string(ids[0]), std::to_string(ids[1]), std::to_string(ids[2]),
                          std::to_string(ids[3]), std::to_string(ids[4])});
    ASSERT_EQ(made.status, kExitSuccess) << made.err;
    const QString file = path(QStringLiteral("set.syx"));
    const Run exported = run({"export", "sunday gig", "-o", file.toStdString()});
    ASSERT_EQ(exported.status, kExitSuccess) << exported.err;
    const QByteArray expected = joined({inBank(voiceDump(4, 1), 1), inBank(voiceDump(4, 2), 2), inBank(voiceDump(1, 3), 3),
                                        inBank(voiceDump(2, 4), 4), inBank(voiceDump(5, 5), 5)});
    EXPECT_EQ(readFile(file), expected);

    const Run imported = run({"import", file.toStdString(), "--name", "Again"});
    ASSERT_EQ(imported.status, kExitSuccess) << imported.err;
    const QString again = path(QStringLiteral("again.syx"));
    ASSERT_EQ(run({"export", "Again", "-o", again.toStdString()}).status, kExitSuccess);
    // Importing and exporting again must reproduce the first export exactly.
    EXPECT_EQ(readFile(again), expected) << "byte for byte";

    const Run listed = run({"list", "--json"});
    ASSERT_EQ(listed.status, kExitSuccess) << listed.err;
    const nlohmann::json sets = nlohmann::json::parse(listed.out);
    ASSERT_EQ(sets.size(), 2u);
    // The listing puts "Again" before "Sunday gig", though "Sunday gig" was made first.
    EXPECT_EQ(sets[0]["name"], "Again");
    // The imported slot 3 points to the voice already held, ids[2], rather than to a new copy.
    EXPECT_EQ(sets[0]["slots"][2]["id"], ids[2]) << "a voice the collection holds is taken by reference";
}

TEST_F(VoiceSetTest, WhatIsNoSetIsRefused)
{
    writeFile(QStringLiteral("three.syx"), joined({voiceDump(1, 1), voiceDump(1, 2), voiceDump(1, 3)}));
    const Run three = run({"import", path(QStringLiteral("three.syx")).toStdString(), "--name", "x"});
    EXPECT_EQ(three.status, kExitRefused);
    EXPECT_NE(three.err.find("holds 3 voice dumps; a set is five"), std::string::npos) << three.err;
    EXPECT_EQ(run({"show", "nothing"}).status, kExitRefused);
    EXPECT_EQ(run({"export", "nothing", "-o", path(QStringLiteral("x.syx")).toStdString()}).status, kExitRefused);
    // Malformed arguments are usage errors: too few ids, a non-numeric id, export without -o,
    // import without --name, an unknown subcommand, and "set" alone with only the database option.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"make", "x", "1", "2"}, {"make", "x", "1", "2", "3", "4", "five"}, {"export", "x"}, {"import", "f.syx"},
             {"bogus"}, {}}) {
        EXPECT_EQ(run(args).status, kExitUsage) << testing::PrintToString(args);
    }
}

}  // namespace
}  // namespace velmora

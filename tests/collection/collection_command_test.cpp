/*
 * Drives the command-line collection tool end to end through runVoiceTool and checks each run's
 * exit status, standard output and standard error. The run helper puts "collection" before every
 * argument list and "--db" with the fixture's database path after it, so each call opens the same
 * file afresh. State passes from one call to the next only through that file. Where a test needs
 * what the tool cannot make, such as a voice's parents or what a keyboard bank was sent, it writes
 * through openCollection and resets that handle before running the tool.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <QFileInfo>
#include <nlohmann/json.hpp>

#include "collection_fixture.h"
#include "voice_fixtures.h"
#include "voice_text/voice_tool.h"

namespace velmora {
namespace {

using test::bankThreeVoice;
using test::joined;
using test::voiceDump;

// What one run of the tool leaves: its exit status and all it wrote to standard output and
// standard error.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

class CollectionCommandTest : public test::CollectionFixture {
protected:
    // The arguments are taken by value so they can be extended, which leaves a subcommand's own
    // options between "collection" and "--db". Standard input is an empty stream, so any command
    // that read it would meet end of file at once.
    ToolRun run(std::vector<std::string> args) const
    {
        args.insert(args.begin(), "collection");
        args.insert(args.end(), {"--db", dbPath.toStdString()});
        std::istringstream in;
        std::ostringstream out;
        std::ostringstream err;
        const int status = runVoiceTool(args, in, out, err);
        return {status, out.str(), err.str()};
    }

    // An absolute path in the test's folder, as the tool's arguments want it.
    std::string file(const char* name) const { return path(QString::fromLatin1(name)).toStdString(); }
};

TEST_F(CollectionCommandTest, ImportListAndExportGiveTheFileBack)
{
    // Three dumps in one file; the export without a search must give these bytes back in this
    // order, as the last check compares.
    const QByteArray bank = joined({bankThreeVoice(), voiceDump(1, 1), voiceDump(5, 2)});
    writeFile(QStringLiteral("bank.syx"), bank);

    const ToolRun imported = run({"import", file("bank.syx")});
    EXPECT_EQ(imported.status, kExitSuccess) << imported.err;
    // The message counts voices and files separately, with "file" in the singular for one.
    EXPECT_EQ(imported.out, "Stored 3 voices from 1 file.\n");

    const ToolRun listed = run({"list", "--json"});
    ASSERT_EQ(listed.status, kExitSuccess) << listed.err;
    // The first voice is the bank-three dump: it takes its name and position 1 from its place in
    // the file, and its origin is "file".
    const nlohmann::json voices = nlohmann::json::parse(listed.out);
    ASSERT_EQ(voices.size(), 3u);
    EXPECT_EQ(voices[0]["name"], "bank #1");
    EXPECT_EQ(voices[0]["bank"], 3);
    EXPECT_EQ(voices[0]["origin"], "file");
    EXPECT_EQ(voices[0]["position"], 1);
    EXPECT_EQ(voices[0]["hex"],
              "F0 43 76 0 0 2 B 1 2 2 4 5 6 3 5 6 7 8 6 8 3 F 9 4 6 1 7 2 8 5 C 9 3 F 2 8 3 A 1 2 3 4 5 6 7 A 8 B "
              "6 4 0 9 8 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 66 F7");
    // The third voice came from voiceDump(5, 2), so it keeps bank 5.
    EXPECT_EQ(voices[2]["bank"], 5);

    const ToolRun exported = run({"export", "-o", file("out.syx")});
    EXPECT_EQ(exported.status, kExitSuccess) << exported.err;
    EXPECT_EQ(readFile(path(QStringLiteral("out.syx"))), bank);
}

// The listing streams: its JSON is the array one document would print, and
// an empty collection lists as [].
TEST_F(CollectionCommandTest, TheJsonListIsOneArrayWhateverItsLength)
{
    ToolRun listed = run({"list", "--json"});
    ASSERT_EQ(listed.status, kExitSuccess) << listed.err;
    EXPECT_EQ(listed.out, "[]\n");
    writeFile(QStringLiteral("bank.syx"), joined({voiceDump(1, 1), voiceDump(2, 2)}));
    ASSERT_EQ(run({"import", file("bank.syx")}).status, kExitSuccess);
    listed = run({"list", "--json"});
    ASSERT_EQ(listed.status, kExitSuccess) << listed.err;
    // Comparing with the parsed array dumped at indent 2 proves the streamed text matches that
    // layout byte for byte, not just as JSON.
    EXPECT_EQ(listed.out, nlohmann::json::parse(listed.out).dump(2) + "\n");
}

// check reads every page: a sound file passes, a damaged one fails with exit 1.
TEST_F(CollectionCommandTest, CheckSaysWhetherTheFileIsSound)
{
    writeFile(QStringLiteral("bank.syx"), joined({voiceDump(1, 1), voiceDump(2, 2)}));
    ASSERT_EQ(run({"import", file("bank.syx")}).status, kExitSuccess);
    const ToolRun sound = run({"check"});
    EXPECT_EQ(sound.status, kExitSuccess) << sound.err;
    EXPECT_EQ(sound.out, "The collection is sound: every page was read.\n");

    {
        // 3000 voices in one transaction grow the file past the five pages the damage below
        // reaches; the scope ends the handle before the file is read and rewritten.
        auto collection = openCollection();
        collection->begin();
        for (int seed = 0; seed < 3000; ++seed)
            collection->add({voiceDump(seed % 5 + 1, seed), QStringLiteral("voice %1").arg(seed), {VoiceOrigin::kEdited}});
        collection->commit();
    }
    QByteArray bytes = readFile(dbPath);
    // Assuming 4096-byte pages, bytes 8192 to 20479 (the third to fifth pages) become 0xA5, and
    // the size bound keeps a shorter file from being written past its end.
    for (qsizetype at = 2 * 4096; at < 5 * 4096 && at < bytes.size(); ++at)
        bytes[at] = char(0xA5);
    // writeFile takes a name inside the test folder, so the database's own file name rewrites it
    // in place.
    writeFile(QFileInfo(dbPath).fileName(), bytes);
    const ToolRun damaged = run({"check"});
    EXPECT_EQ(damaged.status, kExitRefused);
    EXPECT_NE(damaged.err.find("is damaged"), std::string::npos) << damaged.err;
}

TEST_F(CollectionCommandTest, SearchPicksTheVoicesListedAndExported)
{
    writeFile(QStringLiteral("strings.syx"), voiceDump(1, 1));
    writeFile(QStringLiteral("brass.syx"), voiceDump(2, 2));
    ASSERT_EQ(run({"import", file("strings.syx"), file("brass.syx")}).status, kExitSuccess);

    // The search ignores case: "BRA" finds the voice named "brass" after its file, and the
    // tab-separated line shows its bank 2 and its origin as file and position.
    const ToolRun listed = run({"list", "--search", "BRA"});
    EXPECT_EQ(listed.status, kExitSuccess);
    EXPECT_NE(listed.out.find("\tbrass\t2\tfile brass.syx #1\t"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("strings"), std::string::npos) << listed.out;

    ASSERT_EQ(run({"export", "--search", "bra", "-o", file("out.syx")}).status, kExitSuccess);
    EXPECT_EQ(readFile(path(QStringLiteral("out.syx"))), voiceDump(2, 2));

    // A search that matches no voice is refused, and no empty output file is left behind.
    const ToolRun none = run({"export", "--search", "organ", "-o", file("none.syx")});
    EXPECT_EQ(none.status, kExitRefused);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("none.syx"))));
}

TEST_F(CollectionCommandTest, BrokenDumpsAreReportedOnStandardError)
{
    // The second dump carries checksum 0, so it is broken; a dump is 72 bytes long, which puts
    // message 2 at byte 72.
    writeFile(QStringLiteral("odd.syx"), joined({voiceDump(1, 1), test::withChecksum(voiceDump(1, 2), 0)}));
    const ToolRun imported = run({"import", file("odd.syx")});
    EXPECT_EQ(imported.status, kExitSuccess);
    EXPECT_EQ(imported.out, "Stored 1 voice from 1 file.\n");
    EXPECT_NE(imported.err.find("message 2 (byte 72) is a broken voice dump, not stored"), std::string::npos)
        << imported.err;
    // The good one is there already; the broken one is kept when asked.
    EXPECT_EQ(run({"import", "--keep-broken", file("odd.syx")}).out, "Stored 1 voice from 1 file.\n");
}

TEST_F(CollectionCommandTest, AFileThatIsNoCollectionIsRefusedAndKept)
{
    // The notes sit where the collection file is expected, and the check on the bytes afterwards
    // proves the refusal wrote nothing into them.
    const QByteArray notes("these are my notes, not a database\n");
    writeFile(QStringLiteral("collection.sqlite"), notes);
    const ToolRun listed = run({"list"});
    EXPECT_EQ(listed.status, kExitRefused);
    EXPECT_NE(listed.err.find("is not a VELMORA collection"), std::string::npos) << listed.err;
    EXPECT_EQ(readFile(dbPath), notes);
}

// An owner's marks from the command line: rated, starred, hidden, and all of it shown.
TEST_F(CollectionCommandTest, RateFavHideAndShowKeepWhatTheOwnerThinksOfAVoice)
{
    writeFile(QStringLiteral("bank.syx"), joined({voiceDump(1, 1), voiceDump(2, 2)}));
    ASSERT_EQ(run({"import", file("bank.syx")}).status, kExitSuccess);

    EXPECT_EQ(run({"rate", "2", "4"}).out, "Voice 2 \"bank #2\" is rated 4.\n");
    EXPECT_EQ(run({"fav", "2"}).out, "Voice 2 \"bank #2\" is a favourite.\n");
    EXPECT_EQ(run({"hide", "1"}).status, kExitSuccess);
    // The first ten characters are "2\tbank #2\t", so the list starts with voice 2 once voice 1 is
    // hidden, while a search for "hidden" still finds voice 1.
    EXPECT_EQ(run({"list"}).out.substr(0, 10), "2\tbank #2\t") << "the hidden voice is out of the list";
    EXPECT_EQ(run({"list", "--search", "hidden"}).out.substr(0, 10), "1\tbank #1\t");

    const ToolRun shown = run({"show", "2", "--json"});
    ASSERT_EQ(shown.status, kExitSuccess) << shown.err;
    const nlohmann::json voice = nlohmann::json::parse(shown.out);
    EXPECT_EQ(voice["rating"], 4);
    EXPECT_EQ(voice["favourite"], true);
    EXPECT_EQ(voice["hidden"], false);
    // An imported voice was made by no operation and has no parents, so these fields are empty
    // rather than missing.
    EXPECT_EQ(voice["made"], "");
    EXPECT_EQ(voice["parents"], nlohmann::json::array());
    EXPECT_EQ(nlohmann::json::parse(run({"show", "1", "--json"}).out)["hidden"], true);

    EXPECT_EQ(run({"fav", "2", "--off"}).out, "Voice 2 \"bank #2\" is no longer a favourite.\n");
    EXPECT_EQ(run({"hide", "1", "--off"}).status, kExitSuccess);
    // With the star removed, a search for favourites prints nothing at all.
    EXPECT_EQ(run({"list", "--search", "fav"}).out, "");
    EXPECT_EQ(run({"list"}).out.substr(0, 10), "1\tbank #1\t");

    // A voice id that parses but names no voice is refused, not taken as a usage error.
    const ToolRun missing = run({"rate", "9", "3"});
    EXPECT_EQ(missing.status, kExitRefused);
    EXPECT_NE(missing.err.find("the collection holds no voice 9"), std::string::npos) << missing.err;
}

// A grown voice shows its parents, and two voices differ by the parameters named as a user reads them.
TEST_F(CollectionCommandTest, ShowGivesTheLineAndDiffEachParameterThatDiffers)
{
    // The copy starts equal to the parent, so the one change below is the only difference the diff
    // can find.
    QByteArray quieter = voiceDump(3, 1);
    auto collection = openCollection();
    const qint64 parent = collection->add({voiceDump(3, 1), QStringLiteral("13 Bell E"), {VoiceOrigin::kEdited}});
    // The carrier's total level (D12's low nibble, at byte 29) 3 steps louder: the only difference.
    quieter[29] = static_cast<char>((quieter[29] + 3) & 0x0F);
    // The checksum at byte 70 is computed again, or the changed dump would be a broken one.
    quieter[70] = test::matchingChecksum(quieter);
    const qint64 child = collection->add({quieter, QStringLiteral("Bell Child"), {VoiceOrigin::kEdited}, {},
                                          QStringLiteral("mutate 30 %"), {{.id = parent, .name = QStringLiteral("13 Bell E")}}});
    // The handle is released before the tool opens the same file.
    collection.reset();

    const nlohmann::json shown = nlohmann::json::parse(run({"show", std::to_string(child), "--json"}).out);
    EXPECT_EQ(shown["made"], "mutate 30 %");
    // Parent and child were the first two voices added, so they hold ids 1 and 2.
    EXPECT_EQ(shown["parents"], nlohmann::json::parse(R"([{"id": 1, "name": "13 Bell E"}])"));
    EXPECT_EQ(nlohmann::json::parse(run({"show", "1", "--json"}).out)["children"], nlohmann::json::parse("[2]"));
    EXPECT_NE(run({"show", "2"}).out.find("parent\t#1 13 Bell E\n"), std::string::npos);

    const ToolRun differs = run({"diff", "1", "2", "--json"});
    ASSERT_EQ(differs.status, kExitSuccess) << differs.err;
    const nlohmann::json rows = nlohmann::json::parse(differs.out);
    ASSERT_EQ(rows.size(), 1u) << differs.out;
    EXPECT_EQ(rows[0]["parameter"].get<std::string>().substr(0, 8), "carrier.");
    EXPECT_EQ(run({"diff", "1", "1"}).out, "") << "a voice differs from itself in nothing";
}

TEST_F(CollectionCommandTest, KeyboardSaysWhatEachBankWasLastSent)
{
    auto collection = openCollection();
    // Only bank 3 is remembered; the text output still lists all five banks and prints the stored
    // time in UTC with a trailing Z.
    collection->rememberOnKeyboard({3, voiceDump(3, 4), QStringLiteral("Brass"), QStringLiteral("PSS-680"), QStringLiteral("set"),
                                    QDateTime(QDate(2026, 12, 14), QTime(10, 0), Qt::UTC)});
    collection.reset();
    EXPECT_EQ(run({"keyboard"}).out,
              "BANK 1\t(not sent from here)\nBANK 2\t(not sent from here)\n"
              "BANK 3\tBrass\t2026-12-14T10:00:00Z\tPSS-680\tset\n"
              "BANK 4\t(not sent from here)\nBANK 5\t(not sent from here)\n");
    const nlohmann::json banks = nlohmann::json::parse(run({"keyboard", "--json"}).out);
    // The JSON always has five entries, so index 2 is bank 3.
    ASSERT_EQ(banks.size(), 5u);
    EXPECT_EQ(banks[0]["known"], false);
    EXPECT_EQ(banks[2]["name"], "Brass");
    EXPECT_EQ(banks[2]["output"], "PSS-680");
}

TEST_F(CollectionCommandTest, ABundleCarriesTheCollectionToAnotherFile)
{
    writeFile(QStringLiteral("bank.syx"), joined({voiceDump(1, 1), voiceDump(2, 2)}));
    ASSERT_EQ(run({"import", file("bank.syx")}).status, kExitSuccess);
    ASSERT_EQ(run({"rate", "2", "5"}).status, kExitSuccess);
    ASSERT_EQ(run({"hide", "1"}).status, kExitSuccess);
    // The bundle carries the rating and the hidden mark along with the dumps, as the reads from
    // the other file confirm.
    const ToolRun exported = run({"export", "--bundle", file("all.bundle")});
    ASSERT_EQ(exported.status, kExitSuccess) << exported.err;
    EXPECT_EQ(exported.out, "Wrote 2 voices, 0 parents and 0 sets to " + file("all.bundle") + "\n");

    // Like run, but aimed at a second collection file, so the bundle is read into an empty
    // collection.
    const auto onOther = [this](std::vector<std::string> args) {
        args.insert(args.begin(), "collection");
        args.insert(args.end(), {"--db", file("other.sqlite")});
        std::istringstream in;
        std::ostringstream out;
        std::ostringstream err;
        const int status = runVoiceTool(args, in, out, err);
        return ToolRun{status, out.str(), err.str()};
    };
    const ToolRun imported = onOther({"import", file("all.bundle")});
    ASSERT_EQ(imported.status, kExitSuccess) << imported.err;
    // Both voices are new to the other file, so all 2 are stored.
    EXPECT_EQ(imported.out, "Stored 2 of 2 voices; 0 parents, 0 sets.\n");
    EXPECT_EQ(nlohmann::json::parse(onOther({"show", "2", "--json"}).out)["rating"], 5);
    EXPECT_EQ(onOther({"list", "--search", "hidden"}).out.substr(0, 10), "1\tbank #1\t");

    // A bundle that claims version 9 is refused, and the message names the version it found.
    writeFile(QStringLiteral("newer.bundle"), R"({"format":"velmora-bundle","version":9})" "\n");
    const ToolRun refused = run({"import", file("newer.bundle")});
    EXPECT_EQ(refused.status, kExitRefused);
    EXPECT_NE(refused.err.find("newer VELMORA (bundle version 9"), std::string::npos) << refused.err;
}

TEST_F(CollectionCommandTest, ABadCommandLineIsAUsageError)
{
    // Each line breaks the grammar differently: an unknown command, a missing or stray argument,
    // an option another command owns, a rating of 6 or a word for a number, voice 0, or --bundle
    // combined with -o or --search.
    const std::vector<std::vector<std::string>> lines{
        {"frob"}, {"import"}, {"list", "-o", "x.syx"}, {"list", "stray"}, {"export"}, {"list", "--search"},
        {"import", "--json", "a.syx"}, {"rate", "1"}, {"rate", "1", "6"}, {"rate", "one", "3"}, {"fav"},
        {"hide", "1", "2"}, {"diff", "1"}, {"show", "0"}, {"keyboard", "1"}, {"list", "--off"},
        {"export", "--bundle", "a", "-o", "b"}, {"export", "--bundle", "a", "--search", "x"},
    };
    // Pinning the count makes a line lost from the list fail the test.
    ASSERT_EQ(lines.size(), 18u);
    for (const auto& line : lines) {
        SCOPED_TRACE(line.front());
        const ToolRun refused = run(line);
        EXPECT_EQ(refused.status, kExitUsage) << refused.err;
        // A usage error writes nothing to standard output.
        EXPECT_TRUE(refused.out.empty());
    }
    // An empty list still gets "collection" and "--db", so this is the case of no subcommand at
    // all.
    EXPECT_EQ(run({}).status, kExitUsage);
}

}  // namespace
}  // namespace velmora

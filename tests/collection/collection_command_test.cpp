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

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

class CollectionCommandTest : public test::CollectionFixture {
protected:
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

    std::string file(const char* name) const { return path(QString::fromLatin1(name)).toStdString(); }
};

TEST_F(CollectionCommandTest, ImportListAndExportGiveTheFileBack)
{
    const QByteArray bank = joined({bankThreeVoice(), voiceDump(1, 1), voiceDump(5, 2)});
    writeFile(QStringLiteral("bank.syx"), bank);

    const ToolRun imported = run({"import", file("bank.syx")});
    EXPECT_EQ(imported.status, kExitSuccess) << imported.err;
    EXPECT_EQ(imported.out, "Stored 3 voices from 1 file.\n");

    const ToolRun listed = run({"list", "--json"});
    ASSERT_EQ(listed.status, kExitSuccess) << listed.err;
    const nlohmann::json voices = nlohmann::json::parse(listed.out);
    ASSERT_EQ(voices.size(), 3u);
    EXPECT_EQ(voices[0]["name"], "bank #1");
    EXPECT_EQ(voices[0]["bank"], 3);
    EXPECT_EQ(voices[0]["origin"], "file");
    EXPECT_EQ(voices[0]["position"], 1);
    EXPECT_EQ(voices[0]["hex"],
              "F0 43 76 0 0 2 B 1 2 2 4 5 6 3 5 6 7 8 6 8 3 F 9 4 6 1 7 2 8 5 C 9 3 F 2 8 3 A 1 2 3 4 5 6 7 A 8 B "
              "6 4 0 9 8 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 66 F7");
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
        auto collection = openCollection();
        collection->begin();
        for (int seed = 0; seed < 3000; ++seed)
            collection->add({voiceDump(seed % 5 + 1, seed), QStringLiteral("voice %1").arg(seed), {VoiceOrigin::kEdited}});
        collection->commit();
    }
    QByteArray bytes = readFile(dbPath);
    for (qsizetype at = 2 * 4096; at < 5 * 4096 && at < bytes.size(); ++at)
        bytes[at] = char(0xA5);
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

    const ToolRun listed = run({"list", "--search", "BRA"});
    EXPECT_EQ(listed.status, kExitSuccess);
    EXPECT_NE(listed.out.find("\tbrass\t2\tfile brass.syx #1\t"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("strings"), std::string::npos) << listed.out;

    ASSERT_EQ(run({"export", "--search", "bra", "-o", file("out.syx")}).status, kExitSuccess);
    EXPECT_EQ(readFile(path(QStringLiteral("out.syx"))), voiceDump(2, 2));

    const ToolRun none = run({"export", "--search", "organ", "-o", file("none.syx")});
    EXPECT_EQ(none.status, kExitRefused);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("none.syx"))));
}

TEST_F(CollectionCommandTest, BrokenDumpsAreReportedOnStandardError)
{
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
    const QByteArray notes("these are my notes, not a database\n");
    writeFile(QStringLiteral("collection.sqlite"), notes);
    const ToolRun listed = run({"list"});
    EXPECT_EQ(listed.status, kExitRefused);
    EXPECT_NE(listed.err.find("is not a VELMORA collection"), std::string::npos) << listed.err;
    EXPECT_EQ(readFile(dbPath), notes);
}

TEST_F(CollectionCommandTest, ABadCommandLineIsAUsageError)
{
    const std::vector<std::vector<std::string>> lines{
        {"frob"}, {"import"}, {"list", "-o", "x.syx"}, {"list", "stray"}, {"export"}, {"list", "--search"},
        {"import", "--json", "a.syx"},
    };
    ASSERT_EQ(lines.size(), 7u);
    for (const auto& line : lines) {
        SCOPED_TRACE(line.front());
        const ToolRun refused = run(line);
        EXPECT_EQ(refused.status, kExitUsage) << refused.err;
        EXPECT_TRUE(refused.out.empty());
    }
    EXPECT_EQ(run({}).status, kExitUsage);
}

}  // namespace
}  // namespace velmora

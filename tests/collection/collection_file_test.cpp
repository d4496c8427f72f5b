#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "collection/collection_export.h"
#include "collection/collection_import.h"
#include "collection_fixture.h"
#include "voice_fixtures.h"

namespace velmora {
namespace {

using test::bankThreeVoice;
using test::runSql;
using test::voiceDump;

// "VLMC" in the header's application id marks a VELMORA collection.
const QString kVelmoraId = QString::number(('V' << 24) | ('L' << 16) | ('M' << 8) | 'C');

// The file SQLite keeps beside a database while it is in use.
const QStringList kCompanions{QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

class CollectionFileTest : public test::CollectionFixture {
protected:
    QStringList companions(const QString& file) const
    {
        QStringList found;
        for (const QString& suffix : kCompanions) {
            if (QFileInfo::exists(file + suffix))
                found << suffix;
        }
        return found;
    }

    // A collection file of a few thousand voices, written and closed.
    void writeCollection(const QString& file, int voices)
    {
        auto collection = openCollection(file);
        collection->begin();
        for (int seed = 0; seed < voices; ++seed)
            collection->add({voiceDump(seed % 5 + 1, seed), QStringLiteral("voice %1").arg(seed), {VoiceOrigin::kEdited}});
        collection->commit();
    }

    static QByteArray overwritten(QByteArray bytes, qsizetype from, qsizetype count)
    {
        for (qsizetype at = from; at < from + count && at < bytes.size(); ++at)
            bytes[at] = char(0xA5);
        return bytes;
    }

    // A collection of 3000 voices that says it is of `version`, some of its
    // pages overwritten: the third page and on are b-tree pages of the
    // voices, and the header stays whole.
    QString damagedCollection(const QString& name, int version)
    {
        const QString file = path(name);
        writeCollection(file, 3000);
        runSql(file, {QStringLiteral("PRAGMA user_version = %1").arg(version)});
        writeFile(name, overwritten(readFile(file), 2 * 4096, 3 * 4096));
        return file;
    }
};

TEST_F(CollectionFileTest, AFileThatIsNoCollectionOfOursIsLeftExactlyAsItWas)
{
    using Kind = CollectionProblem::Kind;
    struct Refused {
        const char* what;
        QString file;
        Kind kind;
        const char* says;
    };
    const QString text = writeFile(QStringLiteral("text.sqlite"), QByteArray("my notes\n").repeated(500));
    const QString foreign = path(QStringLiteral("foreign.sqlite"));
    runSql(foreign, {QStringLiteral("CREATE TABLE notes (line TEXT)"), QStringLiteral("INSERT INTO notes VALUES ('x')")});
    const QString newer = path(QStringLiteral("newer.sqlite"));
    runSql(newer, {QStringLiteral("CREATE TABLE voice (id INTEGER PRIMARY KEY)"),
                   QStringLiteral("PRAGMA application_id = ") + kVelmoraId, QStringLiteral("PRAGMA user_version = 99")});
    const QString corrupt = damagedCollection(QStringLiteral("corrupt.sqlite"), 2);

    const std::vector<Refused> refused{
        {"a text file", text, Kind::Foreign, "is not a VELMORA collection"},
        {"another program's database", foreign, Kind::Foreign, "is not a VELMORA collection"},
        {"a newer VELMORA's collection", newer, Kind::Newer, "newer VELMORA (collection version 99"},
        {"a damaged collection of an older version, before it is brought up to date", corrupt, Kind::Corrupt,
         "is damaged"},
    };
    for (const Refused& file : refused) {
        SCOPED_TRACE(file.what);
        const QByteArray before = readFile(file.file);
        const QStringList companionsBefore = companions(file.file);
        VoiceCollection collection(file.file);
        const std::optional<CollectionProblem> problem = collection.open();
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->kind, file.kind);
        EXPECT_TRUE(problem->text.contains(file.file)) << problem->text.toStdString();
        EXPECT_TRUE(problem->text.contains(QLatin1String(file.says))) << problem->text.toStdString();
        EXPECT_FALSE(collection.isOpen());
        EXPECT_THROW(collection.add({bankThreeVoice(), QStringLiteral("x"), {VoiceOrigin::kEdited}}), CollectionError);
        EXPECT_EQ(readFile(file.file), before);
        EXPECT_EQ(companions(file.file), companionsBefore);
    }
}

// Every page was read on every open (seconds at a million voices). A file of
// this version opens without it; "Check" reads them all and says what is
// damaged, and a read that meets a damaged page fails as a read, no more.
TEST_F(CollectionFileTest, DamageIsFoundByACheckNotByEveryOpen)
{
    const QString sound = path(QStringLiteral("sound.sqlite"));
    writeCollection(sound, 3000);
    const QString damaged = damagedCollection(QStringLiteral("damaged.sqlite"), VoiceCollection::kSchemaVersion);

    EXPECT_EQ(openCollection(sound)->check(), std::nullopt);
    VoiceCollection collection(damaged);
    ASSERT_EQ(collection.open(), std::nullopt);
    const std::optional<QString> found = collection.check();
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->isEmpty());
    // Reading the voices in each order and by each search reads the damaged pages somewhere.
    int failedReads = 0;
    for (const VoiceOrder order : {VoiceOrder::Added, VoiceOrder::Name, VoiceOrder::Origin}) {
        for (const QString& search : {QString(), QStringLiteral("voice 1"), QStringLiteral("9")}) {
            try {
                collection.forEachDump({.search = search, .order = order}, [](const QByteArray&) {});
                collection.rows({.search = search, .order = order}, 0, 3000);
            } catch (const CollectionError&) {
                ++failedReads;
            }
        }
    }
    EXPECT_GT(failedReads, 0);
}

TEST_F(CollectionFileTest, AFolderInThePlaceOfTheFileIsRefused)
{
    QDir(dir.path()).mkpath(QStringLiteral("collection.sqlite"));
    VoiceCollection collection(dbPath);
    const auto problem = collection.open();
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->kind, CollectionProblem::Kind::Unusable);
}

TEST_F(CollectionFileTest, AFirstUseCreatesTheFileAndItsFolder)
{
    const QString file = path(QStringLiteral("data/VELMORA/collection.sqlite"));
    auto collection = openCollection(file);
    collection->add({bankThreeVoice(), QStringLiteral("first"), {VoiceOrigin::kEdited}});
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_TRUE(companions(file).contains(QStringLiteral("-wal")));
}

TEST_F(CollectionFileTest, AFileOfTheFirstVersionIsBroughtUpToDateWithItsVoices)
{
    // A collection as the first version wrote it, by hand.
    const QString voice = QString::fromLatin1(bankThreeVoice().toHex());
    const QString key = QString::fromLatin1(bankThreeVoice().mid(6, 64).toHex());
    runSql(dbPath, {
        QStringLiteral("CREATE TABLE voice (id INTEGER PRIMARY KEY, name TEXT NOT NULL, dump BLOB NOT NULL,"
                       " content_key BLOB NOT NULL, bank INTEGER NOT NULL, origin TEXT NOT NULL,"
                       " source TEXT NOT NULL DEFAULT '', position INTEGER NOT NULL DEFAULT 0,"
                       " added_at INTEGER NOT NULL, removed INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE INDEX voice_by_name ON voice (name COLLATE NOCASE, id) WHERE removed = 0"),
        QStringLiteral("CREATE INDEX voice_by_added ON voice (added_at, id) WHERE removed = 0"),
        QStringLiteral("CREATE INDEX voice_by_origin ON voice (origin, source, position, id) WHERE removed = 0"),
        QStringLiteral("CREATE INDEX voice_by_content ON voice (content_key) WHERE removed = 0"),
        QStringLiteral("INSERT INTO voice (name, dump, content_key, bank, origin, source, position, added_at)"
                       " VALUES ('old one', X'%1', X'%2', 3, 'file', '/old/bank.syx', 2, 1700000000000)")
            .arg(voice, key),
        QStringLiteral("PRAGMA application_id = ") + kVelmoraId,
        QStringLiteral("PRAGMA user_version = 1"),
    });
    auto collection = openCollection();
    const QList<VoiceRow> rows = collection->rows({}, 0, 10);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].name, QStringLiteral("old one"));
    EXPECT_EQ(rows[0].origin.text(), QStringLiteral("file bank.syx #2"));
    EXPECT_EQ(rows[0].added, QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC));
    EXPECT_EQ(rows[0].tags, QString());
    // The search's index holds the voices the file had before it.
    EXPECT_EQ(collection->ids({.search = QStringLiteral("OLD O")}), QList<qint64>{rows[0].id});
    EXPECT_EQ(collection->ids({.search = QStringLiteral("bank.s")}), QList<qint64>{rows[0].id});
    collection->setTags(rows[0].id, QStringLiteral("kept"));
    EXPECT_EQ(collection->ids({.search = QStringLiteral("KEPT")}), QList<qint64>{rows[0].id});
    EXPECT_EQ(collection->ids({.search = QStringLiteral("old one")}), QList<qint64>{rows[0].id});
    EXPECT_EQ(collection->dump(rows[0].id), bankThreeVoice());
    collection.reset();

    // Opened again, it keeps what was written after the update.
    auto again = openCollection();
    EXPECT_EQ(again->row(rows[0].id)->tags, QStringLiteral("kept"));
}

// An import killed with SIGKILL in the middle of its transaction, as a crash
// would end it: the file opens, sound, with everything committed before.
TEST_F(CollectionFileTest, AKilledImportLosesNothingCommittedBefore)
{
    QDir(dir.path()).mkpath(QStringLiteral("first"));
    QByteArray firstFile;
    for (int seed = 0; seed < 50; ++seed)
        firstFile += voiceDump(seed % 5 + 1, seed);
    writeFile(QStringLiteral("first/bank.syx"), firstFile);
    ASSERT_EQ(importVoices(*openCollection(), {path(QStringLiteral("first"))}).stored, 50);

    // Enough voices that the open transaction spills into the write-ahead log.
    constexpr int kFiles = 100;
    constexpr int kVoicesAFile = 100;
    QDir(dir.path()).mkpath(QStringLiteral("big"));
    for (int file = 0; file < kFiles; ++file) {
        QByteArray bytes;
        for (int voice = 0; voice < kVoicesAFile; ++voice)
            bytes += voiceDump(voice % 5 + 1, 1000 + file * kVoicesAFile + voice);
        writeFile(QStringLiteral("big/%1.syx").arg(file, 3, 10, QLatin1Char('0')), bytes);
    }

    QProcess child;
    child.start(QStringLiteral(VELMORA_IMPORT_CHILD),
                {dbPath, path(QStringLiteral("big")), QString::number(kFiles - 1)});
    ASSERT_TRUE(child.waitForStarted());
    while (!child.canReadLine())
        ASSERT_TRUE(child.waitForReadyRead(120000)) << child.readAllStandardError().toStdString();
    ASSERT_EQ(child.readLine().trimmed(), QByteArray("importing"));
    EXPECT_GT(QFileInfo(dbPath + QStringLiteral("-wal")).size(), 0);
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    auto collection = openCollection();
    ASSERT_TRUE(collection->isOpen());
    EXPECT_EQ(collection->count(), 50);
    const QString exported = path(QStringLiteral("exported.syx"));
    ASSERT_FALSE(exportMultiVoiceFile(*collection, collection->ids({}), exported, BankNumbers::AsStored));
    EXPECT_EQ(readFile(exported), firstFile);
    // The killed import holds no lock: the next one goes through.
    EXPECT_EQ(importVoices(*collection, {path(QStringLiteral("big/000.syx"))}).stored, kVoicesAFile);
}

}  // namespace
}  // namespace velmora

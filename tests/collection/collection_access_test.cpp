// A collection this user may read but not write, and one another program is
// writing. The read-only cases need a user whom file permissions bind: as
// root they skip, and ctest runs them once more as the user "nobody".

#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "collection_fixture.h"
#include "ui/collection_window.h"
#include "voice_text/voice_tool.h"
#include "voice_fixtures.h"

namespace velmora {
namespace {

using test::voiceDump;

constexpr QFile::Permissions kReadOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
constexpr QFile::Permissions kReadAndEnter = kReadOnly | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
constexpr QFile::Permissions kAll = kReadAndEnter | QFile::WriteOwner;

class CollectionAccessTest : public test::CollectionFixture {
protected:
    void SetUp() override
    {
        auto collection = openCollection();
        collection->add({voiceDump(1, 1), QStringLiteral("Brass"), {VoiceOrigin::kEdited}});
        collection->add({voiceDump(2, 2), QStringLiteral("Strings"), {VoiceOrigin::kEdited}});
    }
    // The folder is the test's to remove again.
    void TearDown() override { QFile::setPermissions(dir.path(), kAll); }

    static bool permissionsBind() { return ::geteuid() != 0; }

    // The window over the collection, its questions and messages noted.
    std::unique_ptr<CollectionWindow> window()
    {
        parts = std::make_unique<test::CollectionParts>(dbPath, kBusyWait);
        return std::make_unique<CollectionWindow>(parts->file, parts->jobs, CollectionWindowSeams{
            .ask = [this](const QString& question) { questions << question; return false; },
            .showMessage = [this](const QString& text) { messages << text; }});
    }

    static QPushButton* button(QWidget& window, const char* name)
    {
        return window.findChild<QPushButton*>(QString::fromLatin1(name));
    }

    // A locked file is refused after this long, not after seconds.
    static constexpr std::chrono::milliseconds kBusyWait{50};

    std::unique_ptr<test::CollectionParts> parts;
    QStringList questions;
    QStringList messages;
};

// A read-only collection file ended the editor: "attempt to write a readonly database".
TEST_F(CollectionAccessTest, AReadOnlyFileIsShownAndEveryChangeIsRefused)
{
    if (!permissionsBind())
        GTEST_SKIP() << "root may write any file";
    ASSERT_TRUE(QFile::setPermissions(dbPath, kReadOnly));
    const QByteArray before = readFile(dbPath);

    VoiceCollection collection(dbPath);
    ASSERT_FALSE(collection.open().has_value());
    EXPECT_TRUE(collection.readOnly());
    EXPECT_EQ(collection.count(), 2);
    EXPECT_THROW(collection.add({voiceDump(3, 3), QStringLiteral("x"), {VoiceOrigin::kEdited}}), CollectionError);
    EXPECT_THROW(collection.rename(1, QStringLiteral("y")), CollectionError);

    const auto shown = window();
    EXPECT_TRUE(shown->findChild<QLabel*>(QStringLiteral("status"))->text().contains(QLatin1String("read-only")));
    for (const char* change : {"importFiles", "importFolder", "delete", "merge", "addFromPanel"})
        EXPECT_FALSE(button(*shown, change)->isEnabled()) << change;
    EXPECT_FALSE(shown->addVoice(voiceDump(3, 3), QStringLiteral("x"), VoiceOrigin::kEdited));
    EXPECT_TRUE(questions.isEmpty()) << "no other collection is offered";
    EXPECT_EQ(readFile(dbPath), before);
}

// collection similar on a read-only file ended with SQLite's own "attempt to
// write a readonly database": it searches what was heard, and says what it left out.
TEST_F(CollectionAccessTest, AReadOnlyFileIsSearchedBySoundFromWhatWasHeard)
{
    if (!permissionsBind())
        GTEST_SKIP() << "root may write any file";
    ASSERT_TRUE(QFile::setPermissions(dbPath, kReadOnly));
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const std::vector<std::string> args{"collection", "similar", "1", "--db", dbPath.toStdString()};
    const int status = runVoiceTool(args, in, out, err);
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_NE(err.str().find("the collection is read-only, so the 2 sounds not heard yet are left out"), std::string::npos)
        << err.str();
    EXPECT_EQ(err.str().find("readonly database"), std::string::npos) << err.str();
}

// A collection in a folder this user may not write was called "not a VELMORA collection".
TEST_F(CollectionAccessTest, AFileInAReadOnlyFolderIsReadNotCalledForeign)
{
    if (!permissionsBind())
        GTEST_SKIP() << "root may write any folder";
    ASSERT_TRUE(QFile::setPermissions(dir.path(), kReadAndEnter));
    VoiceCollection collection(dbPath);
    const std::optional<CollectionProblem> problem = collection.open();
    ASSERT_FALSE(problem.has_value()) << problem->text.toStdString();
    EXPECT_TRUE(collection.readOnly());
    EXPECT_EQ(collection.count(), 2);
}

// A file under another program's write was called "not a VELMORA collection"
// and an empty one offered beside it.
TEST_F(CollectionAccessTest, AFileAnotherProgramIsWritingIsBusyAndNothingIsOfferedInstead)
{
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other program"));
        other.setDatabaseName(dbPath);
        ASSERT_TRUE(other.open());
        QSqlQuery write(other);
        ASSERT_TRUE(write.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        ASSERT_TRUE(write.exec(QStringLiteral("UPDATE voice SET name = 'being renamed'")));

        VoiceCollection collection(dbPath, kBusyWait);
        const std::optional<CollectionProblem> problem = collection.open();
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->kind, CollectionProblem::Kind::Busy);
        EXPECT_TRUE(problem->text.contains(QLatin1String("is busy"))) << problem->text.toStdString();

        const auto shown = window();
        EXPECT_TRUE(questions.isEmpty()) << questions.join('\n').toStdString();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.front().contains(QLatin1String("is busy")));
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("collection-1.sqlite"))));

        ASSERT_TRUE(write.exec(QStringLiteral("ROLLBACK")));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other program"));
    VoiceCollection again(dbPath);
    EXPECT_FALSE(again.open().has_value()) << "once the other program is done, it opens";
}

}  // namespace
}  // namespace velmora

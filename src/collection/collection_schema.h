#pragma once

#include <chrono>

#include <memory>
#include <optional>

#include <QString>

#include "search_grams.h"
#include "voice_collection.h"

class QSqlDatabase;
class QSqlQuery;

namespace velmora {

// Marks a SQLite file as a VELMORA collection ("VLMC" in its header).
inline constexpr int kCollectionApplicationId = 0x564C4D43;

// A connection of its own to one SQLite file, removed again with this object.
class SqlConnection {
public:
    enum class Access { ReadOnly, ReadWrite };

    // `busyWait`: how long a statement waits for another program's write to end before it fails.
    SqlConnection(const QString& path, Access access, std::chrono::milliseconds busyWait);
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    QSqlDatabase& database() { return *database_; }
    bool isOpen() const;
    QString lastError() const;

private:
    QString name_;
    std::unique_ptr<QSqlDatabase> database_;
};

// Qt binds a null string as NULL; the columns hold an empty text instead.
inline QString notNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// Ids as a list for IN (...): numbers the collection handed out, so they go
// into a statement as they are.
QString idList(const QList<qint64>& ids);

// Runs one statement; throws CollectionError when it fails.
void execute(QSqlQuery& query);
QSqlQuery executed(QSqlDatabase& database, const QString& sql);

// Whether this program may write the file and the folder it is in (SQLite
// keeps its log beside the file); true for a file not made yet.
bool collectionFileWritable(const QString& path);

// The problem an error of SQLite's names: the file busy under another
// program's write, unwritable, or not a database at all.
CollectionProblem collectionProblemOf(const QString& path, const QString& error);

// What is wrong with an existing file as a collection, read without writing
// anything to it; nothing for a good file of this or an older schema, for an
// empty file and for no file at all.
std::optional<CollectionProblem> inspectCollectionFile(const QString& path, std::chrono::milliseconds busyWait);

// What SQLite's quick_check finds reading every page, or the error that
// stops it; empty for a sound file. Seconds at a million voices.
QString collectionDamage(QSqlDatabase& database);

// What a search looks in: the name, tags and file name, one to a line, case folded.
QString searchFoldOf(const QString& name, const QString& tags, const QString& source);

// Lists each run of three letters under the one and two letters it holds,
// through the statement kListTrigram prepared; a run listed already stays.
inline constexpr auto kListTrigram = "INSERT OR IGNORE INTO search_gram (gram, trigram) VALUES (?, ?)";
void listTrigrams(QSqlQuery& listTrigram, const Trigrams& trigrams);

// Brings an open, writable collection to `version` (this program's own
// unless told) in one transaction, walking every step from the version it has.
void migrateCollection(QSqlDatabase& database, int version = VoiceCollection::kSchemaVersion);

}  // namespace velmora

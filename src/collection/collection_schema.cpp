#include "collection_schema.h"

#include <array>
#include <algorithm>
#include <atomic>

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace velmora {
namespace {

void foldSearchTexts(QSqlDatabase& database);
void listTrigramsOfEveryVoice(QSqlDatabase& database);

// Each step of the schema, in order: the version it brings the file to and
// one statement, or a function for what SQL cannot do. A file of version n
// gets every step above n.
struct SchemaStep {
    int version;
    const char* statement;
    void (*run)(QSqlDatabase&) = nullptr;
};

constexpr std::array kSchemaSteps{
    SchemaStep{1, "CREATE TABLE voice ("
                  " id INTEGER PRIMARY KEY,"
                  " name TEXT NOT NULL,"
                  " dump BLOB NOT NULL,"
                  " content_key BLOB NOT NULL,"
                  " bank INTEGER NOT NULL,"
                  " origin TEXT NOT NULL,"
                  " source TEXT NOT NULL DEFAULT '',"
                  " position INTEGER NOT NULL DEFAULT 0,"
                  " added_at INTEGER NOT NULL,"
                  " removed INTEGER NOT NULL DEFAULT 0)"},
    // The list pages through the voices in each of its orders without sorting them all.
    SchemaStep{1, "CREATE INDEX voice_by_name ON voice (name COLLATE NOCASE, id) WHERE removed = 0"},
    SchemaStep{1, "CREATE INDEX voice_by_added ON voice (added_at, id) WHERE removed = 0"},
    SchemaStep{1, "CREATE INDEX voice_by_origin ON voice (origin, source, position, id) WHERE removed = 0"},
    SchemaStep{1, "CREATE INDEX voice_by_content ON voice (content_key) WHERE removed = 0"},
    SchemaStep{2, "ALTER TABLE voice ADD COLUMN tags TEXT NOT NULL DEFAULT ''"},
    // What a search looks in. Each order's index holds it, so that a search
    // reads the index alone and only the voices it finds.
    SchemaStep{2, "ALTER TABLE voice ADD COLUMN search_text TEXT"
                  " GENERATED ALWAYS AS (name || char(10) || tags || char(10) || source) VIRTUAL"},
    SchemaStep{2, "DROP INDEX voice_by_name"},
    SchemaStep{2, "DROP INDEX voice_by_added"},
    SchemaStep{2, "DROP INDEX voice_by_origin"},
    SchemaStep{2, "CREATE INDEX voice_by_name ON voice (name COLLATE NOCASE, id, search_text) WHERE removed = 0"},
    SchemaStep{2, "CREATE INDEX voice_by_added ON voice (added_at, id, search_text) WHERE removed = 0"},
    SchemaStep{2, "CREATE INDEX voice_by_origin ON voice (origin, source, position, id, search_text)"
                  " WHERE removed = 0"},
    // The search's own index: every run of three letters of the name, tags and
    // file name, case folded by the program (SQLite folds only ASCII), so that
    // a search reads the voices it finds and no others.
    SchemaStep{3, "ALTER TABLE voice ADD COLUMN search_fold TEXT NOT NULL DEFAULT ''"},
    SchemaStep{3, nullptr, &foldSearchTexts},
    SchemaStep{3, "CREATE VIRTUAL TABLE voice_search USING fts5(search_fold, content='voice', content_rowid='id',"
                  " tokenize='trigram case_sensitive 1')"},
    // New voices join the index a batch at a time (VoiceCollection::add), ten
    // times faster than a trigger for each; changes and removals by trigger.
    SchemaStep{3, "CREATE TRIGGER voice_search_deleted AFTER DELETE ON voice BEGIN"
                  " INSERT INTO voice_search (voice_search, rowid, search_fold) VALUES ('delete', old.id, old.search_fold);"
                  " END"},
    SchemaStep{3, "CREATE TRIGGER voice_search_changed AFTER UPDATE OF search_fold ON voice BEGIN"
                  " INSERT INTO voice_search (voice_search, rowid, search_fold) VALUES ('delete', old.id, old.search_fold);"
                  " INSERT INTO voice_search (rowid, search_fold) VALUES (new.id, new.search_fold); END"},
    SchemaStep{3, "INSERT INTO voice_search (voice_search) VALUES ('rebuild')"},
    // Purging removed voices finds them without reading every voice.
    SchemaStep{3, "CREATE INDEX voice_removed ON voice (id) WHERE removed = 1"},
    // Sets of the keyboard's five user voices, each slot a voice by reference.
    SchemaStep{4, "CREATE TABLE voice_set ("
                  " id INTEGER PRIMARY KEY,"
                  " name TEXT NOT NULL,"
                  " added_at INTEGER NOT NULL,"
                  " removed INTEGER NOT NULL DEFAULT 0)"},
    SchemaStep{4, "CREATE UNIQUE INDEX voice_set_by_name ON voice_set (name COLLATE NOCASE) WHERE removed = 0"},
    SchemaStep{4, "CREATE TABLE voice_set_slot ("
                  " set_id INTEGER NOT NULL,"
                  " slot INTEGER NOT NULL CHECK (slot BETWEEN 1 AND 5),"
                  " voice_id INTEGER,"
                  " PRIMARY KEY (set_id, slot))"},
    SchemaStep{4, "CREATE INDEX voice_set_slot_by_voice ON voice_set_slot (voice_id)"},
    // A voice purged leaves its slots empty rather than pointing at nothing.
    SchemaStep{4, "CREATE TRIGGER voice_set_slot_emptied AFTER DELETE ON voice BEGIN"
                  " UPDATE voice_set_slot SET voice_id = NULL WHERE voice_id = old.id; END"},
    SchemaStep{4, "CREATE TRIGGER voice_set_slots_gone AFTER DELETE ON voice_set BEGIN"
                  " DELETE FROM voice_set_slot WHERE set_id = old.id; END"},
    // What each sound sounds like, heard by playing it: kept by the sound (the
    // data nibbles), so that copies share it and a voice whose bytes change
    // is heard again. `version` is the way of hearing it, which may improve.
    SchemaStep{5, "CREATE TABLE sound_features ("
                  " content_key BLOB PRIMARY KEY,"
                  " version INTEGER NOT NULL,"
                  " loudness_db REAL NOT NULL, brightness REAL NOT NULL, inharmonicity REAL NOT NULL,"
                  " noisiness REAL NOT NULL, attack_ms REAL NOT NULL, decay_db REAL NOT NULL,"
                  " sustain_db REAL NOT NULL, release_ms REAL NOT NULL,"
                  " category TEXT NOT NULL) WITHOUT ROWID"},
    SchemaStep{5, "CREATE INDEX sound_features_by_category ON sound_features (category)"},
    // What the owner thinks of a voice: a rating of 0 to 5, a star, and
    // hidden (out of lists and searches until shown again).
    SchemaStep{6, "ALTER TABLE voice ADD COLUMN rating INTEGER NOT NULL DEFAULT 0 CHECK (rating BETWEEN 0 AND 5)"},
    SchemaStep{6, "ALTER TABLE voice ADD COLUMN favourite INTEGER NOT NULL DEFAULT 0"},
    SchemaStep{6, "ALTER TABLE voice ADD COLUMN hidden INTEGER NOT NULL DEFAULT 0"},
    // How a grown voice was made: the way first ("mutate", "morph", "breeder",
    // "match"), then what it was given ("mutate 30 %"); empty for the others.
    SchemaStep{6, "ALTER TABLE voice ADD COLUMN made TEXT NOT NULL DEFAULT ''"},
    // Every order's index holds whether a voice is hidden, so that the list
    // leaves hidden voices out reading the index alone, as it pages and counts.
    SchemaStep{6, "DROP INDEX voice_by_name"},
    SchemaStep{6, "DROP INDEX voice_by_added"},
    SchemaStep{6, "DROP INDEX voice_by_origin"},
    SchemaStep{6, "DROP INDEX voice_by_content"},
    SchemaStep{6, "CREATE INDEX voice_by_name ON voice (name COLLATE NOCASE, id, hidden, search_text) WHERE removed = 0"},
    SchemaStep{6, "CREATE INDEX voice_by_added ON voice (added_at, id, hidden, search_text) WHERE removed = 0"},
    SchemaStep{6, "CREATE INDEX voice_by_origin ON voice (origin, source, position, id, hidden, search_text)"
                  " WHERE removed = 0"},
    SchemaStep{6, "CREATE INDEX voice_by_rating ON voice (rating, id, hidden, search_text) WHERE removed = 0"},
    SchemaStep{6, "CREATE INDEX voice_by_content ON voice (content_key, hidden) WHERE removed = 0"},
    // The parents of a grown voice, in order: a voice of the collection by
    // id, or the file and entry it came from, with the name it had then, so
    // that the line reads the same once a parent is purged.
    SchemaStep{6, "CREATE TABLE voice_parent ("
                  " voice_id INTEGER NOT NULL,"
                  " place INTEGER NOT NULL,"
                  " parent_id INTEGER,"
                  " parent_file TEXT NOT NULL DEFAULT '',"
                  " parent_position INTEGER NOT NULL DEFAULT 0,"
                  " parent_name TEXT NOT NULL DEFAULT '',"
                  " PRIMARY KEY (voice_id, place)) WITHOUT ROWID"},
    SchemaStep{6, "CREATE INDEX voice_parent_by_parent ON voice_parent (parent_id) WHERE parent_id IS NOT NULL"},
    SchemaStep{6, "CREATE TRIGGER voice_parent_purged AFTER DELETE ON voice BEGIN"
                  " UPDATE voice_parent SET parent_id = NULL WHERE parent_id = old.id;"
                  " DELETE FROM voice_parent WHERE voice_id = old.id; END"},
    // What the keyboard holds, as far as this program knows: the voice each
    // user bank was last sent (or was heard to hold), when, and through which output.
    SchemaStep{6, "CREATE TABLE keyboard_bank ("
                  " bank INTEGER PRIMARY KEY CHECK (bank BETWEEN 1 AND 5),"
                  " dump BLOB NOT NULL,"
                  " name TEXT NOT NULL,"
                  " output TEXT NOT NULL,"
                  " how TEXT NOT NULL,"
                  " at INTEGER NOT NULL)"},
    // Every run of three letters the search's index holds, listed under each
    // letter and pair of letters in it: a search of one or two letters asks
    // the index for those runs. Runs are listed as voices bring them and stay
    // when the voices go, which costs a search nothing but a run that finds none.
    SchemaStep{7, "CREATE TABLE search_gram (gram TEXT NOT NULL, trigram TEXT NOT NULL,"
                  " PRIMARY KEY (gram, trigram)) WITHOUT ROWID"},
    SchemaStep{7, nullptr, &listTrigramsOfEveryVoice},
};
static_assert(kSchemaSteps.back().version == VoiceCollection::kSchemaVersion);

QString nextConnectionName()
{
    static std::atomic<int> made{0};
    return QStringLiteral("velmora-collection-%1").arg(++made);
}

QString quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

CollectionProblem problem(CollectionProblem::Kind kind, const QString& path, const QString& what)
{
    return {kind, QStringLiteral("The collection file %1 %2.").arg(quoted(path), what)};
}

int pragmaNumber(QSqlDatabase& database, const char* pragma)
{
    QSqlQuery query = executed(database, QStringLiteral("PRAGMA %1").arg(QLatin1String(pragma)));
    return query.next() ? query.value(0).toInt() : 0;
}

}  // namespace

QString collectionDamage(QSqlDatabase& database)
{
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("PRAGMA quick_check")))
        return query.lastError().text();
    QString found = query.next() ? query.value(0).toString() : QStringLiteral("no answer");
    if (found != QLatin1String("ok"))
        return found;
    query.finish();
    // The search's index against the voices it stands for, where the file has
    // one; the check is a statement that writes, so a read-only file skips it.
    if (pragmaNumber(database, "user_version") >= 3 &&
        !query.exec(QStringLiteral("INSERT INTO voice_search (voice_search, rank) VALUES ('integrity-check', 1)"))) {
        const QString error = query.lastError().text();
        if (!error.contains(QLatin1String("readonly")) && !error.contains(QLatin1String("read-only")))
            return QStringLiteral("the search's index is out of step: ") + error;
    }
    return {};
}

QString searchFoldOf(const QString& name, const QString& tags, const QString& source)
{
    return (name + QLatin1Char('\n') + tags + QLatin1Char('\n') + source).toCaseFolded();
}

void listTrigrams(QSqlQuery& listTrigram, const Trigrams& trigrams)
{
    for (const Trigram trigram : trigrams) {
        const QString text = trigramText(trigram);
        for (const QString& gram : shortGramsOf(trigram)) {
            listTrigram.addBindValue(gram);
            listTrigram.addBindValue(text);
            execute(listTrigram);
        }
    }
}

namespace {

// A file's pages are read through only before a schema step writes to it:
// SQLite checks every page it reads, so a sound file opens without reading
// them all, however large.
std::optional<CollectionProblem> problemOfDatabase(QSqlDatabase& database, const QString& path)
{
    using Kind = CollectionProblem::Kind;
    if (pragmaNumber(database, "application_id") != kCollectionApplicationId)
        return problem(Kind::Foreign, path, QStringLiteral("is not a VELMORA collection"));
    if (const int version = pragmaNumber(database, "user_version"); version > VoiceCollection::kSchemaVersion)
        return problem(Kind::Newer, path,
                       QStringLiteral("was written by a newer VELMORA (collection version %1; this one knows %2)")
                           .arg(version)
                           .arg(VoiceCollection::kSchemaVersion));
    if (const int version = pragmaNumber(database, "user_version"); version > 0 && version < VoiceCollection::kSchemaVersion)
        if (const QString found = collectionDamage(database); !found.isEmpty())
            return problem(Kind::Corrupt, path, QStringLiteral("is damaged: ") + found);
    return std::nullopt;
}

// The files SQLite keeps beside a database in write-ahead-log mode.
constexpr std::array kCompanionSuffixes{"-wal", "-shm"};

QStringList absentCompanions(const QString& path)
{
    QStringList absent;
    for (const char* suffix : kCompanionSuffixes) {
        if (!QFileInfo::exists(path + QLatin1String(suffix)))
            absent << path + QLatin1String(suffix);
    }
    return absent;
}

// Reading a refused file in write-ahead-log mode leaves an empty log and its
// index beside it; they go again, so that the folder is as it was.
void removeEmptyCompanions(const QStringList& companions)
{
    const bool logEmpty = std::ranges::all_of(companions, [](const QString& companion) {
        return !companion.endsWith(QLatin1String("-wal")) || QFileInfo(companion).size() == 0;
    });
    if (!logEmpty)
        return;
    for (const QString& companion : companions)
        QFile::remove(companion);
}

}  // namespace

SqlConnection::SqlConnection(const QString& path, Access access, std::chrono::milliseconds busyWait)
    : name_(nextConnectionName()),
      database_(std::make_unique<QSqlDatabase>(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_)))
{
    if (access == Access::ReadOnly && !collectionFileWritable(path)) {
        // Nothing can change the file under us, and no log can be made beside it.
        database_->setDatabaseName(QStringLiteral("file:%1?immutable=1").arg(QString::fromUtf8(QUrl::toPercentEncoding(path, "/"))));
        database_->setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    } else {
        database_->setDatabaseName(path);
        const QString wait = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyWait.count());
        database_->setConnectOptions(access == Access::ReadOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;") + wait : wait);
    }
    database_->open();
}

SqlConnection::~SqlConnection()
{
    database_->close();
    database_.reset();
    QSqlDatabase::removeDatabase(name_);
}

bool SqlConnection::isOpen() const
{
    return database_->isOpen();
}

QString SqlConnection::lastError() const
{
    return database_->lastError().text();
}

QString idList(const QList<qint64>& ids)
{
    QStringList numbers;
    numbers.reserve(ids.size());
    for (const qint64 id : ids)
        numbers << QString::number(id);
    return numbers.join(QLatin1Char(','));
}

void execute(QSqlQuery& query)
{
    if (!query.exec())
        throw CollectionError(query.lastError().text().toStdString());
}

QSqlQuery executed(QSqlDatabase& database, const QString& sql)
{
    QSqlQuery query(database);
    if (!query.exec(sql))
        throw CollectionError(query.lastError().text().toStdString());
    return query;
}

bool collectionFileWritable(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return true;
    return file.isWritable() && QFileInfo(file.absolutePath()).isWritable();
}

CollectionProblem collectionProblemOf(const QString& path, const QString& error)
{
    using Kind = CollectionProblem::Kind;
    if (error.contains(QLatin1String("locked")) || error.contains(QLatin1String("busy")))
        return problem(Kind::Busy, path,
                       QStringLiteral("is busy: another program is writing it. Try again once it is done"));
    if (error.contains(QLatin1String("not a database")))
        return problem(Kind::Foreign, path, QStringLiteral("is not a VELMORA collection (%1)").arg(error));
    if (error.contains(QLatin1String("readonly")) || error.contains(QLatin1String("read-only")))
        return problem(Kind::Unusable, path, QStringLiteral("cannot be written: %1").arg(error));
    return problem(Kind::Unusable, path, QStringLiteral("cannot be used: %1").arg(error));
}

std::optional<CollectionProblem> inspectCollectionFile(const QString& path, std::chrono::milliseconds busyWait)
{
    using Kind = CollectionProblem::Kind;
    const QFileInfo file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.isFile())
        return problem(Kind::Unusable, path, QStringLiteral("is not a regular file"));
    if (file.size() == 0)
        return std::nullopt;

    const QStringList absent = absentCompanions(path);
    std::optional<CollectionProblem> found;
    {
        SqlConnection connection(path, SqlConnection::Access::ReadOnly, busyWait);
        if (!connection.isOpen())
            return problem(Kind::Unusable, path, QStringLiteral("cannot be opened: ") + connection.lastError());
        try {
            found = problemOfDatabase(connection.database(), path);
        } catch (const CollectionError& error) {
            // SQLite says "file is not a database" of a file that is no SQLite file at all,
            // and "database is locked" of one another program is writing.
            found = collectionProblemOf(path, QString::fromStdString(error.what()));
        }
    }
    if (found)
        removeEmptyCompanions(absent);
    return found;
}

namespace {

// The voices a file held before the search had its index: their folded text,
// from which the index is built once it is made.
void foldSearchTexts(QSqlDatabase& database)
{
    QSqlQuery voices = executed(database, QStringLiteral("SELECT id, name, tags, source FROM voice"));
    QSqlQuery fold(database);
    fold.prepare(QStringLiteral("UPDATE voice SET search_fold = ? WHERE id = ?"));
    while (voices.next()) {
        fold.addBindValue(searchFoldOf(voices.value(1).toString(), voices.value(2).toString(), voices.value(3).toString()));
        fold.addBindValue(voices.value(0).toLongLong());
        execute(fold);
    }
}

void listTrigramsOfEveryVoice(QSqlDatabase& database)
{
    QSqlQuery voices = executed(database, QStringLiteral("SELECT search_fold FROM voice"));
    Trigrams trigrams;
    while (voices.next())
        addTrigramsOf(voices.value(0).toString(), trigrams);
    QSqlQuery list(database);
    list.prepare(QLatin1String(kListTrigram));
    listTrigrams(list, trigrams);
}

}  // namespace

void migrateCollection(QSqlDatabase& database, int target)
{
    // Read under the write lock: two programs may create the file at once.
    executed(database, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        const int version = pragmaNumber(database, "user_version");
        for (const SchemaStep& step : kSchemaSteps) {
            if (step.version <= version || step.version > target)
                continue;
            if (step.run)
                step.run(database);
            else
                executed(database, QString::fromLatin1(step.statement));
        }
        if (version < target) {
            executed(database, QStringLiteral("PRAGMA application_id = %1").arg(kCollectionApplicationId));
            executed(database, QStringLiteral("PRAGMA user_version = %1").arg(target));
        }
        executed(database, QStringLiteral("COMMIT"));
    } catch (const CollectionError&) {
        executed(database, QStringLiteral("ROLLBACK"));
        throw;
    }
}

}  // namespace velmora

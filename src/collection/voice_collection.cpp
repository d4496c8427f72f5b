#include "voice_collection.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>
#include <QStandardPaths>

#include "collection_schema.h"
#include "core/dump_framing.h"
#include "dump_identity.h"
#include "library/syx_messages.h"

namespace velmora {
namespace {

#define VELMORA_ROW_COLUMNS                                                                                  \
    "SELECT id, name, bank, origin, source, position, added_at, tags,"                                       \
    " (SELECT COUNT(*) FROM voice AS twin WHERE twin.content_key = voice.content_key AND twin.removed = 0) - 1," \
    " (SELECT category FROM sound_features WHERE sound_features.content_key = voice.content_key),"          \
    " rating, favourite, hidden, made"
constexpr auto kRowSelect = VELMORA_ROW_COLUMNS;
constexpr auto kRowColumns = VELMORA_ROW_COLUMNS " FROM voice WHERE removed = 0";
#undef VELMORA_ROW_COLUMNS

// The ORDER BY of each order; every one ends in the id, so that pages never overlap.
// Each order's key: the condition for the rows after a row in it (rising;
// `%1` is > or <, `%2` is >= or <=, for the way the list runs), and the row's
// values bound to it in turn. The name's condition is written out, not as a
// row value, so that the index (of the name without case) is entered at it.
enum class KeyValue { Name, Origin, Source, Position, Rating, Id };

struct OrderClause {
    VoiceOrder order;
    const char* ascending;
    const char* descending;
    const char* after;
    std::array<std::optional<KeyValue>, 4> binds;
};

constexpr std::array kOrderClauses{
    OrderClause{VoiceOrder::Name, "name COLLATE NOCASE, id", "name COLLATE NOCASE DESC, id DESC",
                "name COLLATE NOCASE %2 ? AND (name COLLATE NOCASE %1 ? OR id %1 ?)",
                {KeyValue::Name, KeyValue::Name, KeyValue::Id, std::nullopt}},
    // Ids rise with every voice added, so they are the order of adding, whatever the clock did.
    OrderClause{VoiceOrder::Added, "id", "id DESC", "id %1 ?", {KeyValue::Id, std::nullopt, std::nullopt, std::nullopt}},
    OrderClause{VoiceOrder::Origin, "origin, source, position, id", "origin DESC, source DESC, position DESC, id DESC",
                "(origin, source, position, id) %1 (?, ?, ?, ?)",
                {KeyValue::Origin, KeyValue::Source, KeyValue::Position, KeyValue::Id}},
    OrderClause{VoiceOrder::Rating, "rating, id", "rating DESC, id DESC", "(rating, id) %1 (?, ?)",
                {KeyValue::Rating, KeyValue::Id, std::nullopt, std::nullopt}},
};

const OrderClause& clauseOf(VoiceOrder order)
{
    for (const OrderClause& clause : kOrderClauses)
        if (clause.order == order)
            return clause;
    return kOrderClauses[1];
}

QString orderBy(const VoiceQuery& query)
{
    const OrderClause& clause = clauseOf(query.order);
    return QStringLiteral(" ORDER BY ") + QLatin1String(query.descending ? clause.descending : clause.ascending);
}

// The trigram index finds three letters or more; a shorter search asks it
// for the runs of three that hold it, unless they are so many that the
// letters are common: then it reads the voices in the list's order, which
// fills a page soon.
constexpr qsizetype kShortestIndexedSearch = 3;
constexpr int kMostRunsAsked = 100;
// In an order other than adding's, the index hands its voices over all at
// once to be sorted: for a word found this often, reading the list in its
// order fills a page sooner.
constexpr int kMostFoundForAnotherOrder = 5000;

bool searchUsesIndex(const QString& folded)
{
    return folded.toUcs4().size() >= kShortestIndexedSearch;
}

// The search as one quoted phrase of the index's query language: any text,
// quotes doubled, is a substring to find.
QString indexPhrase(const QString& folded)
{
    QString phrase = folded;
    phrase.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + phrase + QLatin1Char('"');
}

// A search in the order of adding walks the index itself, which holds the
// voices in that order: a page of a search that finds a million voices, or
// none, reads no more than the page.
// A word of a typed search that is a filter rather than text to find: it
// sets the query's filter and is taken out of the text. Each word is a
// prefix and what follows it; a word that is a prefix alone ("fav") has none.
struct FilterWord {
    const char* prefix;
    bool takesValue;
    // Sets the query from the value; false for a value the word cannot take,
    // which then stays in the text to find.
    bool (*set)(VoiceQuery& query, const QString& value);
};

std::optional<qint64> positiveNumber(const QString& text)
{
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return ok && number > 0 ? std::optional<qint64>(number) : std::nullopt;
}

const std::array kFilterWords{
    FilterWord{"category:", true, [](VoiceQuery& q, const QString& v) { q.category = v; return true; }},
    FilterWord{"fav", false, [](VoiceQuery& q, const QString&) { return q.favouritesOnly = true; }},
    FilterWord{"hidden", false,
               [](VoiceQuery& q, const QString&) {
                   q.hidden = VoiceQuery::Hidden::Only;
                   return true;
               }},
    FilterWord{"rating>=", true,
               [](VoiceQuery& q, const QString& v) {
                   const std::optional<qint64> least = positiveNumber(v);
                   if (!least || *least > 5)
                       return false;
                   q.leastRating = static_cast<int>(*least);
                   return true;
               }},
    FilterWord{"parent:", true,
               [](VoiceQuery& q, const QString& v) { return (q.childrenOf = positiveNumber(v)).has_value(); }},
    FilterWord{"made:", true, [](VoiceQuery& q, const QString& v) { q.madeBy = v.toLower(); return true; }},
    FilterWord{"id:", true, [](VoiceQuery& q, const QString& v) { return (q.onlyId = positiveNumber(v)).has_value(); }},
};

bool takenAsFilter(VoiceQuery& query, const QString& word)
{
    for (const FilterWord& filter : kFilterWords) {
        const QLatin1String prefix(filter.prefix);
        if (filter.takesValue ? word.size() > prefix.size() && word.startsWith(prefix, Qt::CaseInsensitive)
                              : word.compare(prefix, Qt::CaseInsensitive) == 0)
            return filter.set(query, word.mid(prefix.size()));
    }
    return false;
}

// The filter words of a typed search taken out into the query's filters.
VoiceQuery filterWordsTakenOut(VoiceQuery query)
{
    QStringList rest;
    bool filtered = false;
    for (const QString& word : query.search.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (takenAsFilter(query, word))
            filtered = true;
        else
            rest << word;
    }
    if (filtered)
        query.search = rest.join(QLatin1Char(' '));
    return query;
}

}  // namespace

// A typed search as it is read: its filter words taken out, and what the
// search's index is asked for its text; nothing where the voices are read
// in the list's order instead.
struct PlannedQuery {
    VoiceQuery query;
    QString indexMatch;
};

namespace {

bool searchWalksIndex(const PlannedQuery& plan)
{
    return !plan.indexMatch.isEmpty() && plan.query.order == VoiceOrder::Added;
}

// Duplicates only, and the category: the user's own tag "category:NAME" wins
// over the category heard from the sound.
QString otherFilters(const VoiceQuery& query)
{
    QString where;
    if (query.duplicatesOnly)
        where += QStringLiteral(" AND content_key IN (SELECT content_key FROM voice WHERE removed = 0"
                                " GROUP BY content_key HAVING COUNT(*) > 1)");
    if (!query.category.isEmpty())
        where += QStringLiteral(
            " AND (CASE WHEN instr(lower(tags), 'category:') > 0"
            " THEN instr(' ' || lower(replace(tags, ',', ' ')) || ' ', ' category:' || ? || ' ') > 0"
            " ELSE content_key IN (SELECT content_key FROM sound_features WHERE category = ?) END)");
    // Numbers the query holds as numbers go into the statement as they are.
    if (query.favouritesOnly)
        where += QStringLiteral(" AND favourite = 1");
    if (query.leastRating > 0)
        where += QStringLiteral(" AND rating >= %1").arg(query.leastRating);
    if (query.childrenOf)
        where += QStringLiteral(" AND id IN (SELECT voice_id FROM voice_parent WHERE parent_id = %1)").arg(*query.childrenOf);
    if (!query.madeBy.isEmpty())
        where += QStringLiteral(" AND instr(made || ' ', ? || ' ') = 1");
    if (query.onlyId)
        where += QStringLiteral(" AND id = %1").arg(*query.onlyId);
    return where;
}

// Hidden voices are left out, shown or listed alone.
QString visibility(const VoiceQuery& query)
{
    if (query.onlyId)
        return {};  // a voice walked to by its id is shown, hidden or not
    switch (query.hidden) {
    case VoiceQuery::Hidden::Out:
        return QStringLiteral(" AND hidden = 0");
    case VoiceQuery::Hidden::Only:
        return QStringLiteral(" AND hidden = 1");
    case VoiceQuery::Hidden::In:
        break;
    }
    return {};
}

QString filter(const PlannedQuery& plan)
{
    QString where;
    // The name, tags and file name, one to a line, case folded as the search is.
    if (!plan.query.search.isEmpty())
        where += !plan.indexMatch.isEmpty()
                     ? QStringLiteral(" AND id IN (SELECT rowid FROM voice_search WHERE voice_search MATCH ?)")
                     : QStringLiteral(" AND instr(search_fold, ?) > 0");
    return where + otherFilters(plan.query);
}

void bindFilter(QSqlQuery& sql, const PlannedQuery& plan)
{
    const VoiceQuery& query = plan.query;
    if (!query.search.isEmpty())
        sql.addBindValue(!plan.indexMatch.isEmpty() ? plan.indexMatch : query.search.toCaseFolded());
    if (!query.category.isEmpty()) {
        sql.addBindValue(query.category.toLower());
        sql.addBindValue(query.category.toLower());
    }
    if (!query.madeBy.isEmpty())
        sql.addBindValue(query.madeBy);
}

// The condition for the rows after an edge row in the query's order, or nothing.
QString afterEdge(const PlannedQuery& plan, bool keyed)
{
    if (!keyed)
        return {};
    const VoiceQuery& query = plan.query;
    const QLatin1String beyond(query.descending ? "<" : ">");
    if (searchWalksIndex(plan))
        return QStringLiteral(" AND voice_search.rowid %1 ?").arg(beyond);
    // Placed by replacing, not by arg(): a key of one column has no %2.
    QString condition = QString::fromLatin1(clauseOf(query.order).after);
    condition.replace(QLatin1String("%2"), QLatin1String(query.descending ? "<=" : ">="));
    condition.replace(QLatin1String("%1"), beyond);
    return QStringLiteral(" AND ") + condition;
}

void bindEdge(QSqlQuery& sql, const PlannedQuery& plan, const VoiceRow& edge)
{
    if (searchWalksIndex(plan)) {
        sql.addBindValue(edge.id);
        return;
    }
    for (const std::optional<KeyValue>& value : clauseOf(plan.query.order).binds) {
        if (!value)
            break;
        switch (*value) {
        case KeyValue::Name:
            sql.addBindValue(edge.name);
            break;
        case KeyValue::Origin:
            sql.addBindValue(edge.origin.kind);
            break;
        case KeyValue::Source:
            sql.addBindValue(edge.origin.file.isNull() ? QStringLiteral("") : edge.origin.file);
            break;
        case KeyValue::Position:
            sql.addBindValue(edge.origin.position);
            break;
        case KeyValue::Rating:
            sql.addBindValue(edge.rating);
            break;
        case KeyValue::Id:
            sql.addBindValue(edge.id);
            break;
        }
    }
}

// SELECT `columns` of the voices of `query`, in its order unless `ordered`
// is false (a count, which reads the smallest index), those after an edge
// row alone when `keyed`; bind with bindFilter, then bindEdge.
QString listing(const char* columns, const PlannedQuery& plan, bool keyed = false, bool ordered = true)
{
    const VoiceQuery& query = plan.query;
    if (searchWalksIndex(plan))
        return QLatin1String(columns) +
               QStringLiteral(" FROM voice_search JOIN voice ON voice.id = voice_search.rowid"
                              " WHERE voice_search MATCH ? AND voice.removed = 0") +
               visibility(query) + otherFilters(query) + afterEdge(plan, keyed) +
               (!ordered           ? QString()
                : query.descending ? QStringLiteral(" ORDER BY voice_search.rowid DESC")
                                   : QStringLiteral(" ORDER BY voice_search.rowid"));
    return QLatin1String(columns) + QStringLiteral(" FROM voice WHERE removed = 0") + visibility(query) + filter(plan) +
           afterEdge(plan, keyed) + (ordered ? orderBy(query) : QString());
}

// The same voices listed the other way round.
VoiceQuery reversed(VoiceQuery query)
{
    query.descending = !query.descending;
    return query;
}

QList<VoiceRow> backwards(QList<VoiceRow> rows)
{
    std::reverse(rows.begin(), rows.end());
    return rows;
}

}  // namespace

std::optional<QString> userCategory(const QString& tags)
{
    static const QString kWord = QStringLiteral("category:");
    if (!tags.contains(kWord, Qt::CaseInsensitive))
        return std::nullopt;
    for (const QString& word : QString(tags).replace(QLatin1Char(','), QLatin1Char(' ')).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (word.startsWith(kWord, Qt::CaseInsensitive) && word.size() > kWord.size())
            return word.mid(kWord.size()).toLower();
    return std::nullopt;
}

namespace {

VoiceRow rowOf(const QSqlQuery& sql)
{
    return {.id = sql.value(0).toLongLong(),
            .name = sql.value(1).toString(),
            .bank = sql.value(2).toInt(),
            .origin = {sql.value(3).toString(), sql.value(4).toString(), sql.value(5).toInt()},
            .added = QDateTime::fromMSecsSinceEpoch(sql.value(6).toLongLong(), Qt::UTC),
            .tags = sql.value(7).toString(),
            .copies = sql.value(8).toInt(),
            .category = userCategory(sql.value(7).toString()).value_or(sql.value(9).toString()),
            .rating = sql.value(10).toInt(),
            .favourite = sql.value(11).toBool(),
            .hidden = sql.value(12).toBool(),
            .made = sql.value(13).toString()};
}

// Every row an executed listing of kRowSelect holds, in its order.
QList<VoiceRow> rowsOf(QSqlQuery& sql)
{
    QList<VoiceRow> rows;
    while (sql.next())
        rows.push_back(rowOf(sql));
    return rows;
}

QList<qint64> idsOf(QSqlQuery& sql)
{
    QList<qint64> ids;
    while (sql.next())
        ids.push_back(sql.value(0).toLongLong());
    return ids;
}

}  // namespace

QString VoiceOrigin::text() const
{
    if (kind == kMatched && !file.isEmpty())
        return QStringLiteral("matched %1").arg(QFileInfo(file).fileName());
    if (kind != kFile)
        return kind;
    return QStringLiteral("file %1 #%2").arg(QFileInfo(file).fileName()).arg(position);
}

struct VoiceCollection::Connection {
    Connection(const QString& path, SqlConnection::Access access, std::chrono::milliseconds busyWait)
        : sql(path, access, busyWait)
    {
    }

    SqlConnection sql;
    // Statements run once per voice or parent in a long import, prepared once.
    std::map<QString, QSqlQuery> reused{};
};

VoiceCollection::VoiceCollection(QString path, std::chrono::milliseconds busyWait)
    : path_(std::move(path)), busyWait_(busyWait)
{
}

VoiceCollection::~VoiceCollection() = default;

namespace {

// The driver's SQLite connection; Qt's driver and this program share the system's libsqlite3.
void* sqliteHandle(QSqlDatabase& database)
{
    const QVariant handle = database.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

}  // namespace

void VoiceCollection::interrupt() const
{
    if (void* handle = handle_.load())
        sqlite3_interrupt(static_cast<sqlite3*>(handle));
}

void VoiceCollection::stopWhen(std::function<bool()> stopped)
{
    stopped_ = std::move(stopped);
    askStoppedWhileRunning();
}

// SQLite asks every few thousand steps of its machine; a non-zero answer stops the statement.
void VoiceCollection::askStoppedWhileRunning()
{
    constexpr int kStepsBetweenAsking = 4000;
    if (void* handle = handle_.load())
        sqlite3_progress_handler(
            static_cast<sqlite3*>(handle), stopped_ ? kStepsBetweenAsking : 0,
            [](void* self) { return static_cast<const VoiceCollection*>(self)->stopped_() ? 1 : 0; }, this);
}

std::optional<CollectionProblem> VoiceCollection::open()
{
    handle_ = nullptr;
    connection_.reset();
    if (auto problem = inspectCollectionFile(path_, busyWait_))
        return problem;
    readOnly_ = !collectionFileWritable(path_);
    if (readOnly_)
        return openForReading();
    QDir().mkpath(QFileInfo(path_).absolutePath());
    auto connection = std::make_unique<Connection>(path_, SqlConnection::Access::ReadWrite, busyWait_);
    if (!connection->sql.isOpen())
        return CollectionProblem{CollectionProblem::Kind::Unusable,
                                 QStringLiteral("The collection file \"%1\" cannot be opened: %2")
                                     .arg(path_, connection->sql.lastError())};
    QSqlDatabase& database = connection->sql.database();
    try {
        // A kill during an import then loses nothing committed before it.
        executed(database, QStringLiteral("PRAGMA journal_mode = WAL"));
        executed(database, QStringLiteral("PRAGMA synchronous = FULL"));
        migrateCollection(database);
    } catch (const CollectionError& error) {
        return collectionProblemOf(path_, QString::fromStdString(error.what()));
    }
    handle_ = sqliteHandle(database);
    askStoppedWhileRunning();
    connection_ = std::move(connection);
    return std::nullopt;
}

// Nothing is written: no log, no schema step. An older schema cannot be read
// without its steps, so it is refused.
std::optional<CollectionProblem> VoiceCollection::openForReading()
{
    auto connection = std::make_unique<Connection>(path_, SqlConnection::Access::ReadOnly, busyWait_);
    if (!connection->sql.isOpen())
        return collectionProblemOf(path_, connection->sql.lastError());
    try {
        QSqlQuery version = executed(connection->sql.database(), QStringLiteral("PRAGMA user_version"));
        if (!version.next() || version.value(0).toInt() != kSchemaVersion)
            return CollectionProblem{CollectionProblem::Kind::Unusable,
                                     QStringLiteral("The collection file \"%1\" is read-only and of an older "
                                                    "VELMORA, so it cannot be brought up to date.")
                                         .arg(path_)};
    } catch (const CollectionError& error) {
        return collectionProblemOf(path_, QString::fromStdString(error.what()));
    }
    handle_ = sqliteHandle(connection->sql.database());
    askStoppedWhileRunning();
    connection_ = std::move(connection);
    return std::nullopt;
}

bool VoiceCollection::isOpen() const
{
    return connection_ != nullptr;
}

QSqlQuery VoiceCollection::prepared(const QString& sql) const
{
    if (!connection_)
        throw CollectionError("the collection is not open");
    QSqlQuery query(connection_->sql.database());
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw CollectionError(("cannot prepare: " + sql + QStringLiteral(": ") + query.lastError().text()).toStdString());
    return query;
}

QSqlQuery& VoiceCollection::reused(const QString& sql) const
{
    if (!connection_)
        throw CollectionError("the collection is not open");
    auto found = connection_->reused.find(sql);
    if (found == connection_->reused.end())
        found = connection_->reused.emplace(sql, prepared(sql)).first;
    return found->second;
}

PlannedQuery VoiceCollection::planned(const VoiceQuery& typed) const
{
    PlannedQuery plan{.query = filterWordsTakenOut(typed), .indexMatch = {}};
    if (!plan.query.search.isEmpty())
        plan.indexMatch = indexMatchFor(plan.query.search.toCaseFolded());
    if (!plan.indexMatch.isEmpty() && plan.query.order != VoiceOrder::Added &&
        indexFinds(plan.indexMatch, kMostFoundForAnotherOrder) >= kMostFoundForAnotherOrder)
        plan.indexMatch.clear();
    return plan;
}

int VoiceCollection::indexFinds(const QString& match, int atMost) const
{
    QSqlQuery& found = reused(QStringLiteral(
        "SELECT COUNT(*) FROM (SELECT 1 FROM voice_search WHERE voice_search MATCH ? LIMIT ?)"));
    found.addBindValue(match);
    found.addBindValue(atMost);
    execute(found);
    const int count = found.next() ? found.value(0).toInt() : 0;
    found.finish();
    return count;
}

QString VoiceCollection::indexMatchFor(const QString& folded) const
{
    if (searchUsesIndex(folded))
        return indexPhrase(folded);
    QSqlQuery& find = reused(QStringLiteral("SELECT trigram FROM search_gram WHERE gram = ? LIMIT ?"));
    find.addBindValue(folded);
    find.addBindValue(kMostRunsAsked + 1);
    execute(find);
    QStringList runs;
    while (find.next())
        runs << indexPhrase(find.value(0).toString());
    find.finish();
    if (runs.size() > kMostRunsAsked)
        return {};
    // No run holds it: the index finds nothing for a phrase under three letters.
    return runs.isEmpty() ? indexPhrase(folded) : runs.join(QStringLiteral(" OR "));
}

void VoiceCollection::listNewTrigrams()
{
    if (unlistedTrigrams_.empty())
        return;
    listTrigrams(reused(QLatin1String(kListTrigram)), unlistedTrigrams_);
    unlistedTrigrams_.clear();
}

void VoiceCollection::begin()
{
    QSqlQuery query = prepared(QStringLiteral("BEGIN IMMEDIATE"));
    execute(query);
    inBatch_ = true;
    batchFirstId_.reset();
}

void VoiceCollection::commit()
{
    buildSoundIndex();
    if (batchFirstId_)
        indexAddedSince(*batchFirstId_);
    listNewTrigrams();
    QSqlQuery query = prepared(QStringLiteral("COMMIT"));
    execute(query);
    inBatch_ = false;
    batchFirstId_.reset();
}

void VoiceCollection::rollback()
{
    inBatch_ = false;
    batchFirstId_.reset();
    unlistedTrigrams_.clear();
    soundIndexSql_.clear();
    QSqlQuery query = prepared(QStringLiteral("ROLLBACK"));
    execute(query);
}

void VoiceCollection::setSoundIndexAside()
{
    static constexpr QLatin1StringView kSoundIndex("voice_by_content");
    if (!inBatch_ || soundIndexAside())
        return;
    QSqlQuery definition = prepared(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?"));
    definition.addBindValue(QString(kSoundIndex));
    execute(definition);
    if (!definition.next())
        return;
    const QString sql = definition.value(0).toString();
    definition.finish();
    QSqlQuery drop = prepared(QStringLiteral("DROP INDEX ") + kSoundIndex);
    execute(drop);
    soundIndexSql_ = sql;
}

void VoiceCollection::buildSoundIndex()
{
    if (!soundIndexAside())
        return;
    QSqlQuery build = prepared(soundIndexSql_);
    execute(build);
    soundIndexSql_.clear();
}

// The voices from `firstId` on join the search's index in one statement.
void VoiceCollection::indexAddedSince(qint64 firstId)
{
    QSqlQuery index = prepared(
        QStringLiteral("INSERT INTO voice_search (rowid, search_fold) SELECT id, search_fold FROM voice WHERE id >= ?"));
    index.addBindValue(firstId);
    execute(index);
}

qint64 VoiceCollection::add(const NewVoice& voice)
{
    if (inBatch_) {
        const qint64 id = insertVoice(voice);
        if (!batchFirstId_)
            batchFirstId_ = id;
        return id;
    }
    // A voice alone and its place in the index are one change.
    qint64 id = 0;
    inSavepoint(QStringLiteral("add_voice"), [&] {
        id = insertVoice(voice);
        indexAddedSince(id);
        listNewTrigrams();
    });
    return id;
}

void VoiceCollection::inSavepoint(const QString& name, const std::function<void()>& change)
{
    QSqlQuery begin = prepared(QStringLiteral("SAVEPOINT ") + name);
    execute(begin);
    try {
        change();
        QSqlQuery release = prepared(QStringLiteral("RELEASE ") + name);
        execute(release);
    } catch (const CollectionError&) {
        QSqlQuery undo = prepared(QStringLiteral("ROLLBACK TO ") + name);
        undo.exec();
        QSqlQuery release = prepared(QStringLiteral("RELEASE ") + name);
        release.exec();
        throw;
    }
}

qint64 VoiceCollection::insertVoice(const NewVoice& voice)
{
    if (!connection_)
        throw CollectionError("the collection is not open");
    const auto& bytes = voice.dump;
    if (!isFramedVoiceDump({reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())}))
        throw CollectionError("not a voice dump: a voice is 72 bytes, F0 43 76 ... F7");
    QSqlQuery& insert = reused(QStringLiteral(
        "INSERT INTO voice (name, dump, content_key, bank, origin, source, position, added_at, tags, search_fold, made,"
        " rating, favourite, hidden) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    insert.addBindValue(notNull(voice.name));
    insert.addBindValue(voice.dump);
    insert.addBindValue(contentKey(voice.dump));
    insert.addBindValue(bankOf(voice.dump));
    insert.addBindValue(notNull(voice.origin.kind));
    insert.addBindValue(notNull(voice.origin.file));
    insert.addBindValue(voice.origin.position);
    insert.addBindValue(voice.added ? voice.added->toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch());
    insert.addBindValue(notNull(voice.tags));
    const QString searchText = searchFoldOf(voice.name, voice.tags, voice.origin.file);
    addTrigramsOf(searchText, unlistedTrigrams_);
    insert.addBindValue(searchText);
    insert.addBindValue(notNull(voice.made));
    insert.addBindValue(std::clamp(voice.rating, 0, 5));
    insert.addBindValue(voice.favourite ? 1 : 0);
    insert.addBindValue(voice.hidden ? 1 : 0);
    execute(insert);
    const qint64 id = insert.lastInsertId().toLongLong();
    insertParents(id, voice.parents);
    return id;
}

void VoiceCollection::insertParents(qint64 id, const QList<VoiceParent>& parents)
{
    if (parents.isEmpty())
        return;
    QSqlQuery& insert = reused(QStringLiteral(
        "INSERT INTO voice_parent (voice_id, place, parent_id, parent_file, parent_position, parent_name)"
        " VALUES (?, ?, ?, ?, ?, ?)"));
    for (qsizetype place = 0; place < parents.size(); ++place) {
        const VoiceParent& parent = parents[place];
        insert.addBindValue(id);
        insert.addBindValue(static_cast<int>(place + 1));
        insert.addBindValue(parent.id ? QVariant(*parent.id) : QVariant(QMetaType::fromType<qint64>()));
        insert.addBindValue(notNull(parent.file));
        insert.addBindValue(parent.position);
        insert.addBindValue(notNull(parent.name));
        execute(insert);
    }
}

bool VoiceCollection::holdsSound(const QByteArray& dump) const
{
    if (!connection_)
        throw CollectionError("the collection is not open");
    QSqlQuery& find = reused(QStringLiteral("SELECT 1 FROM voice WHERE content_key = ? AND removed = 0 LIMIT 1"));
    find.addBindValue(contentKey(dump));
    execute(find);
    const bool found = find.next();
    find.finish();
    return found;
}

QList<VoiceRow> VoiceCollection::rows(const VoiceQuery& query, int offset, int limit) const
{
    const PlannedQuery plan = planned(query);
    QSqlQuery sql = prepared(listing(kRowSelect, plan) + QStringLiteral(" LIMIT ? OFFSET ?"));
    bindFilter(sql, plan);
    sql.addBindValue(limit);
    sql.addBindValue(offset);
    execute(sql);
    return rowsOf(sql);
}

QList<VoiceRow> VoiceCollection::rowsAfter(const VoiceQuery& query, const VoiceRow& edge, int limit) const
{
    const PlannedQuery plan = planned(query);
    QSqlQuery sql = prepared(listing(kRowSelect, plan, true) + QStringLiteral(" LIMIT ?"));
    bindFilter(sql, plan);
    bindEdge(sql, plan, edge);
    sql.addBindValue(limit);
    execute(sql);
    return rowsOf(sql);
}

QList<VoiceRow> VoiceCollection::rowsBefore(const VoiceQuery& query, const VoiceRow& edge, int limit) const
{
    return backwards(rowsAfter(reversed(query), edge, limit));
}

QList<VoiceRow> VoiceCollection::rowsFromEnd(const VoiceQuery& query, int fromEnd, int limit) const
{
    return backwards(rows(reversed(query), fromEnd, limit));
}

int VoiceCollection::count(const VoiceQuery& query) const
{
    const PlannedQuery plan = planned(query);
    QSqlQuery sql = prepared(listing("SELECT COUNT(*)", plan, false, false));
    bindFilter(sql, plan);
    execute(sql);
    return sql.next() ? sql.value(0).toInt() : 0;
}

QList<VoiceRow> VoiceCollection::pageEnds(const VoiceQuery& query, int pageRows) const
{
    // The key's columns alone, so that the order's own index is all that is read.
    const char* keyColumns = query.order == VoiceOrder::Name     ? "SELECT voice.id, name"
                             : query.order == VoiceOrder::Origin ? "SELECT voice.id, origin, source, position"
                             : query.order == VoiceOrder::Rating ? "SELECT voice.id, rating"
                                                                 : "SELECT voice.id";
    const PlannedQuery plan = planned(query);
    QSqlQuery sql = prepared(QStringLiteral("SELECT * FROM (SELECT *, row_number() OVER () AS place FROM (") +
                             listing(keyColumns, plan) + QStringLiteral(")) WHERE place % ? = 0"));
    bindFilter(sql, plan);
    sql.addBindValue(pageRows);
    execute(sql);
    QList<VoiceRow> ends;
    while (sql.next()) {
        VoiceRow end;
        end.id = sql.value(0).toLongLong();
        if (query.order == VoiceOrder::Name)
            end.name = sql.value(1).toString();
        if (query.order == VoiceOrder::Origin)
            end.origin = {sql.value(1).toString(), sql.value(2).toString(), sql.value(3).toInt()};
        if (query.order == VoiceOrder::Rating)
            end.rating = sql.value(1).toInt();
        ends.push_back(end);
    }
    return ends;
}

void VoiceCollection::forEachRow(const VoiceQuery& query, const std::function<void(const VoiceRow&)>& each) const
{
    const PlannedQuery plan = planned(query);
    QSqlQuery sql = prepared(listing(kRowSelect, plan));
    bindFilter(sql, plan);
    execute(sql);
    while (sql.next())
        each(rowOf(sql));
}

void VoiceCollection::forEachDump(const VoiceQuery& query, const std::function<void(const QByteArray&)>& each) const
{
    const PlannedQuery plan = planned(query);
    QSqlQuery sql = prepared(listing("SELECT dump", plan));
    bindFilter(sql, plan);
    execute(sql);
    while (sql.next())
        each(sql.value(0).toByteArray());
}

void VoiceCollection::forEachVoiceWithDump(const std::function<void(const VoiceRow&, const QByteArray&)>& each) const
{
    QSqlQuery sql = prepared(QLatin1String(kRowSelect) + QStringLiteral(", dump FROM voice WHERE removed = 0 ORDER BY id"));
    execute(sql);
    while (sql.next())
        each(rowOf(sql), sql.value(14).toByteArray());
}

std::optional<QString> VoiceCollection::check() const
{
    if (!connection_)
        throw CollectionError("the collection is not open");
    const QString found = collectionDamage(connection_->sql.database());
    return found.isEmpty() ? std::nullopt : std::optional<QString>(found);
}

std::optional<VoiceRow> VoiceCollection::row(qint64 id) const
{
    QSqlQuery sql = prepared(QLatin1String(kRowColumns) + QStringLiteral(" AND id = ?"));
    sql.addBindValue(id);
    execute(sql);
    if (!sql.next())
        return std::nullopt;
    return rowOf(sql);
}

QList<qint64> VoiceCollection::ids(const VoiceQuery& query) const
{
    const PlannedQuery plan = planned(query);
    QSqlQuery sql = prepared(listing("SELECT id", plan));
    bindFilter(sql, plan);
    execute(sql);
    return idsOf(sql);
}

QByteArray VoiceCollection::dump(qint64 id) const
{
    QSqlQuery sql = prepared(QStringLiteral("SELECT dump FROM voice WHERE id = ?"));
    sql.addBindValue(id);
    execute(sql);
    return sql.next() ? sql.value(0).toByteArray() : QByteArray();
}

void VoiceCollection::forEachContentKey(const std::function<void(const QByteArray&)>& each) const
{
    // Read from the index of sounds alone, not the voices' rows.
    QSqlQuery sql = prepared(QStringLiteral("SELECT content_key FROM voice WHERE removed = 0 ORDER BY content_key"));
    execute(sql);
    while (sql.next())
        each(sql.value(0).toByteArray());
}

int VoiceCollection::count() const
{
    QSqlQuery sql = prepared(QStringLiteral("SELECT COUNT(*) FROM voice WHERE removed = 0"));
    execute(sql);
    return sql.next() ? sql.value(0).toInt() : 0;
}

void VoiceCollection::rename(qint64 id, const QString& name)
{
    setSearchable(id, name, std::nullopt);
}

void VoiceCollection::setTags(qint64 id, const QString& tags)
{
    setSearchable(id, std::nullopt, tags);
}

// The name or the tags, and with them the text a search looks in.
void VoiceCollection::setSearchable(qint64 id, const std::optional<QString>& name, const std::optional<QString>& tags)
{
    QSqlQuery now = prepared(QStringLiteral("SELECT name, tags, source FROM voice WHERE id = ?"));
    now.addBindValue(id);
    execute(now);
    if (!now.next())
        return;
    const QString newName = notNull(name.value_or(now.value(0).toString()));
    const QString newTags = notNull(tags.value_or(now.value(1).toString()));
    const QString source = now.value(2).toString();
    now.finish();
    QSqlQuery sql = prepared(QStringLiteral("UPDATE voice SET name = ?, tags = ?, search_fold = ? WHERE id = ?"));
    sql.addBindValue(newName);
    sql.addBindValue(newTags);
    const QString searchText = searchFoldOf(newName, newTags, source);
    sql.addBindValue(searchText);
    sql.addBindValue(id);
    execute(sql);
    addTrigramsOf(searchText, unlistedTrigrams_);
    listNewTrigrams();
}

void VoiceCollection::setRemoved(const QList<qint64>& ids, bool removed)
{
    if (ids.isEmpty())
        return;
    // Ids are numbers this class handed out, so they go into the statement as they are.
    QSqlQuery sql = prepared(QStringLiteral("UPDATE voice SET removed = %1 WHERE id IN (%2)")
                                 .arg(removed ? 1 : 0)
                                 .arg(idList(ids)));
    execute(sql);
}

void VoiceCollection::remove(const QList<qint64>& ids)
{
    setRemoved(ids, true);
}

void VoiceCollection::restore(const QList<qint64>& ids)
{
    setRemoved(ids, false);
}

void VoiceCollection::purgeRemoved()
{
    QSqlQuery sql = prepared(QStringLiteral("DELETE FROM voice WHERE removed = 1"));
    execute(sql);
}

QList<qint64> VoiceCollection::copiesOf(const QList<qint64>& keep) const
{
    if (keep.isEmpty())
        return {};
    const QString kept = idList(keep);
    QSqlQuery sql = prepared(QStringLiteral(
        "SELECT id FROM voice WHERE removed = 0 AND id NOT IN (%1) AND content_key IN"
        " (SELECT content_key FROM voice WHERE id IN (%1)) ORDER BY id").arg(kept));
    execute(sql);
    return idsOf(sql);
}

QList<qint64> VoiceCollection::laterCopies() const
{
    QSqlQuery sql = prepared(QStringLiteral(
        "SELECT id FROM voice AS later WHERE removed = 0 AND EXISTS (SELECT 1 FROM voice AS earlier"
        " WHERE earlier.removed = 0 AND earlier.content_key = later.content_key AND earlier.id < later.id)"
        " ORDER BY id"));
    execute(sql);
    return idsOf(sql);
}

QString defaultCollectionPath()
{
    // The editor's AppDataLocation (it names itself VELMORA, with no
    // organization), so that velmora-voice finds the same file.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/VELMORA/collection.sqlite");
}

}  // namespace velmora

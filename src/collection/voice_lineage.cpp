// What the owner thinks of a voice (rating, star, hidden), what it was grown
// from, and what the keyboard holds.
#include <utility>

#include <QFileInfo>
#include <QSqlQuery>

#include "collection_schema.h"
#include "voice_collection.h"

namespace velmora {
// Gives the parent's place, then its name: "#12 Brass" for a kept voice, "bank.syx #3 Brass" for a
// file position above 0, the bare file name when the position is 0 or less, and the name alone
// when there is neither id nor file.
QString VoiceParent::text() const
{
    QString where;
    if (id)
        where = QStringLiteral("#%1").arg(*id);
    else if (!file.isEmpty())
        where = position > 0 ? QStringLiteral("%1 #%2").arg(QFileInfo(file).fileName()).arg(position)
                             : QFileInfo(file).fileName();
    if (where.isEmpty())
        return name;
    return name.isEmpty() ? where : where + QLatin1Char(' ') + name;
}

void VoiceCollection::setRating(qint64 id, int rating)
{
    // A rating outside 0 to 5 throws before the database is touched.
    if (rating < 0 || rating > 5)
        throw CollectionError("a rating is 0 to 5, not " + std::to_string(rating));
    QSqlQuery sql = prepared(QStringLiteral("UPDATE voice SET rating = ? WHERE id = ?"));
    sql.addBindValue(rating);
    sql.addBindValue(id);
    execute(sql);
}

void VoiceCollection::setFavourite(qint64 id, bool favourite)
{
    QSqlQuery sql = prepared(QStringLiteral("UPDATE voice SET favourite = ? WHERE id = ?"));
    sql.addBindValue(favourite ? 1 : 0);
    sql.addBindValue(id);
    execute(sql);
}

void VoiceCollection::setHidden(const QList<qint64>& ids, bool hidden)
{
    // An empty list changes nothing and runs no statement.
    if (ids.isEmpty())
        return;
    // The flag and the ids formatted by idList go into the statement text rather than being bound,
    // so the text differs with each list of ids.
    QSqlQuery sql =
        prepared(QStringLiteral("UPDATE voice SET hidden = %1 WHERE id IN (%2)").arg(hidden ? 1 : 0).arg(idList(ids)));
    execute(sql);
}

QList<VoiceParent> VoiceCollection::parents(qint64 id) const
{
    // Parents come back in their stored place order; the statement comes from reused and is
    // finished once its rows are read, before the list is returned.
    QSqlQuery& sql = reused(QStringLiteral(
        "SELECT parent_id, parent_file, parent_position, parent_name FROM voice_parent WHERE voice_id = ? ORDER BY place"));
    sql.addBindValue(id);
    execute(sql);
    QList<VoiceParent> found;
    while (sql.next())
        found.push_back({.id = sql.value(0).isNull() ? std::nullopt : std::optional<qint64>(sql.value(0).toLongLong()),
                         .file = sql.value(1).toString(),
                         .position = sql.value(2).toInt(),
                         .name = sql.value(3).toString()});
    sql.finish();
    return found;
}

QList<qint64> VoiceCollection::children(qint64 id) const
{
    // Only children not removed count, and DISTINCT lists a child once even when it names this
    // parent in several places.
    QSqlQuery sql = prepared(QStringLiteral(
        "SELECT DISTINCT voice.id FROM voice_parent JOIN voice ON voice.id = voice_parent.voice_id"
        " WHERE voice_parent.parent_id = ? AND voice.removed = 0 ORDER BY voice.id"));
    sql.addBindValue(id);
    execute(sql);
    QList<qint64> found;
    while (sql.next())
        found.push_back(sql.value(0).toLongLong());
    return found;
}

// Returns false without writing when the list given is empty or the voice already has parents, so
// an existing lineage is never replaced here.
bool VoiceCollection::addParentsIfNone(qint64 id, const QList<VoiceParent>& parents)
{
    if (parents.isEmpty() || !this->parents(id).isEmpty())
        return false;
    insertParents(id, parents);
    return true;
}

// Walks every link of each voice not removed, grouped by child and in place order; the LEFT JOIN
// gives an empty parent key when the parent id is null or its voice is removed, while the link's
// own id, file, position and name are still passed on.
void VoiceCollection::forEachParent(
    const std::function<void(const QByteArray& childKey, const VoiceParent&, const QByteArray& parentKey)>& each) const
{
    QSqlQuery sql = prepared(QStringLiteral(
        "SELECT child.content_key, link.parent_id, link.parent_file, link.parent_position, link.parent_name,"
        " parent.content_key FROM voice_parent AS link JOIN voice AS child ON child.id = link.voice_id"
        " LEFT JOIN voice AS parent ON parent.id = link.parent_id AND parent.removed = 0"
        " WHERE child.removed = 0 ORDER BY link.voice_id, link.place"));
    execute(sql);
    while (sql.next()) {
        const VoiceParent parent{.id = sql.value(1).isNull() ? std::nullopt : std::optional<qint64>(sql.value(1).toLongLong()),
                                 .file = sql.value(2).toString(),
                                 .position = sql.value(3).toInt(),
                                 .name = sql.value(4).toString()};
        each(sql.value(0).toByteArray(), parent, sql.value(5).toByteArray());
    }
}

std::optional<qint64> VoiceCollection::voiceWithKey(const QByteArray& key) const
{
    // When several live voices share a key, the lowest id wins; no match gives nothing.
    QSqlQuery& sql = reused(QStringLiteral("SELECT id FROM voice WHERE content_key = ? AND removed = 0 ORDER BY id LIMIT 1"));
    sql.addBindValue(key);
    execute(sql);
    const std::optional<qint64> found = sql.next() ? std::optional<qint64>(sql.value(0).toLongLong()) : std::nullopt;
    sql.finish();
    return found;
}

void VoiceCollection::rememberOnKeyboard(const KeyboardBank& bank)
{
    // A bank outside 1 to 5 throws before anything is written; the time is stored as milliseconds
    // since the epoch, and keyboardBanks reads it back as UTC.
    if (bank.bank < 1 || bank.bank > 5)
        throw CollectionError("the keyboard's user banks are 1 to 5, not " + std::to_string(bank.bank));
    QSqlQuery sql = prepared(QStringLiteral(
        "INSERT OR REPLACE INTO keyboard_bank (bank, dump, name, output, how, at) VALUES (?, ?, ?, ?, ?, ?)"));
    sql.addBindValue(bank.bank);
    sql.addBindValue(bank.dump);
    sql.addBindValue(notNull(bank.name));
    sql.addBindValue(notNull(bank.output));
    sql.addBindValue(notNull(bank.how));
    sql.addBindValue(bank.at.toMSecsSinceEpoch());
    execute(sql);
}

QList<KeyboardBank> VoiceCollection::keyboardBanks() const
{
    QSqlQuery sql = prepared(QStringLiteral("SELECT bank, dump, name, output, how, at FROM keyboard_bank ORDER BY bank"));
    execute(sql);
    QList<KeyboardBank> banks;
    while (sql.next())
        banks.push_back({.bank = sql.value(0).toInt(),
                         .dump = sql.value(1).toByteArray(),
                         .name = sql.value(2).toString(),
                         .output = sql.value(3).toString(),
                         .how = sql.value(4).toString(),
                         .at = QDateTime::fromMSecsSinceEpoch(sql.value(5).toLongLong(), Qt::UTC)});
    return banks;
}

// Each dump's parent takes the id and stored name of the live voice with the same sound; without
// one it takes the name at the same index, or an empty name when names is shorter (three dumps,
// two names: the third, unmatched, is nameless).
QList<VoiceParent> VoiceCollection::parentsBySound(const std::vector<QByteArray>& dumps, const QStringList& names) const
{
    QList<VoiceParent> parents;
    for (std::size_t parent = 0; parent < dumps.size(); ++parent) {
        const QString name = std::cmp_less(parent, names.size()) ? names[static_cast<qsizetype>(parent)] : QString();
        const std::optional<qint64> kept = voiceWithSound(dumps[parent]);
        const std::optional<VoiceRow> row = kept ? this->row(*kept) : std::nullopt;
        parents.push_back({.id = kept, .name = row ? row->name : name});
    }
    return parents;
}

}  // namespace velmora

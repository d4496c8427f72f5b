// The collection's sets of five user voices.
#include <QSqlQuery>

#include "collection_schema.h"
#include "dump_identity.h"
#include "voice_collection.h"

namespace velmora {
namespace {

// Reads id and name from columns 0 and 1 of the current row; the caller must select them in that
// order and be on a row.
VoiceSet setOf(QSqlQuery& sql)
{
    return {.id = sql.value(0).toLongLong(), .name = sql.value(1).toString()};
}

}  // namespace

QList<VoiceSet> VoiceCollection::sets() const
{
    QSqlQuery sql = prepared(QStringLiteral("SELECT id, name FROM voice_set WHERE removed = 0 ORDER BY name COLLATE NOCASE, id"));
    execute(sql);
    QList<VoiceSet> found;
    while (sql.next())
        found.push_back(setOf(sql));
    // Slots are filled after the rows are read, by calling set() again with each name, so one more
    // query runs per set.
    for (VoiceSet& each : found)
        each.voices = set(each.name)->voices;
    return found;
}

std::optional<VoiceSet> VoiceCollection::set(const QString& name) const
{
    // Names match without regard to case, so "Pads" finds "pads".
    QSqlQuery sql = prepared(QStringLiteral("SELECT id, name FROM voice_set WHERE removed = 0 AND name = ? COLLATE NOCASE"));
    sql.addBindValue(name);
    execute(sql);
    if (!sql.next())
        return std::nullopt;
    VoiceSet found = setOf(sql);
    // Each slot's voice looked up by its id, rather than against a list of every voice kept.
    QSqlQuery filled = prepared(QStringLiteral(
        "SELECT slot, voice_id FROM voice_set_slot JOIN voice ON voice.id = voice_set_slot.voice_id"
        " WHERE set_id = ? AND voice.removed = 0"));
    filled.addBindValue(found.id);
    execute(filled);
    while (filled.next()) {
        const int slot = filled.value(0).toInt();
        // Slots outside 1 to kSlots are skipped, and slot 1 goes to index 0; a slot whose voice is
        // removed stays empty, since the join drops it.
        if (slot >= 1 && slot <= VoiceSet::kSlots)
            found.voices[static_cast<std::size_t>(slot - 1)] = filled.value(1).toLongLong();
    }
    return found;
}

qint64 VoiceCollection::makeSet(const QString& name, const std::array<std::optional<qint64>, VoiceSet::kSlots>& voices)
{
    // An empty trimmed name, a name already taken (ignoring case), or a voice id with no row each
    // throw before anything is inserted.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        throw CollectionError("a set needs a name");
    if (set(trimmed))
        throw CollectionError(("there is a set named \"" + trimmed + "\" already").toStdString());
    for (const std::optional<qint64>& voice : voices)
        if (voice && !row(*voice))
            throw CollectionError("the collection holds no voice " + std::to_string(*voice));
    qint64 id = 0;
    // The set and its slot rows are written inside one savepoint named make_set; every slot gets a
    // row, so a set always holds kSlots slot rows.
    inSavepoint(QStringLiteral("make_set"), [&] {
        QSqlQuery insert = prepared(QStringLiteral("INSERT INTO voice_set (name, added_at) VALUES (?, ?)"));
        insert.addBindValue(trimmed);
        insert.addBindValue(QDateTime::currentMSecsSinceEpoch());
        execute(insert);
        id = insert.lastInsertId().toLongLong();
        for (int slot = 1; slot <= VoiceSet::kSlots; ++slot) {
            QSqlQuery fill = prepared(QStringLiteral("INSERT INTO voice_set_slot (set_id, slot, voice_id) VALUES (?, ?, ?)"));
            fill.addBindValue(id);
            fill.addBindValue(slot);
            const std::optional<qint64>& voice = voices[static_cast<std::size_t>(slot - 1)];
            // An empty slot binds a null typed as LongLong rather than a voice id.
            fill.addBindValue(voice ? QVariant(*voice) : QVariant(QMetaType(QMetaType::LongLong)));
            execute(fill);
        }
    });
    return id;
}

void VoiceCollection::renameSet(qint64 id, const QString& name)
{
    const QString trimmed = name.trimmed();
    // A name held by this same set is allowed, so "pads" can be renamed "Pads"; a name held by
    // another set, or an empty one, throws.
    if (const std::optional<VoiceSet> other = set(trimmed); trimmed.isEmpty() || (other && other->id != id))
        throw CollectionError(("cannot name the set \"" + trimmed + "\": the name is empty or taken").toStdString());
    QSqlQuery sql = prepared(QStringLiteral("UPDATE voice_set SET name = ? WHERE id = ?"));
    sql.addBindValue(trimmed);
    sql.addBindValue(id);
    execute(sql);
}

qint64 VoiceCollection::duplicateSet(qint64 id, const QString& name)
{
    QSqlQuery sql = prepared(QStringLiteral("SELECT name FROM voice_set WHERE id = ? AND removed = 0"));
    sql.addBindValue(id);
    execute(sql);
    if (!sql.next())
        throw CollectionError("the collection holds no set " + std::to_string(id));
    // The voices are copied through set() by the stored name, so a slot holding a removed voice is
    // empty in the copy; makeSet then applies its own checks to the new name.
    const std::optional<VoiceSet> original = set(sql.value(0).toString());
    return makeSet(name, original->voices);
}

void VoiceCollection::removeSet(qint64 id)
{
    // Removing only flags the set, leaving its slots as they were, so restoreSet brings it back
    // whole.
    QSqlQuery sql = prepared(QStringLiteral("UPDATE voice_set SET removed = 1 WHERE id = ?"));
    sql.addBindValue(id);
    execute(sql);
}

void VoiceCollection::restoreSet(qint64 id)
{
    QSqlQuery sql = prepared(QStringLiteral("UPDATE voice_set SET removed = 0 WHERE id = ?"));
    sql.addBindValue(id);
    execute(sql);
}

std::optional<qint64> VoiceCollection::voiceWithSound(const QByteArray& dump) const
{
    // Finds a live voice with the same sound by the dump's content key, the lowest id when several
    // share it.
    return voiceWithKey(contentKey(dump));
}

}  // namespace velmora

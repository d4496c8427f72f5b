/*
 * Carries out commands on named five-voice sets against the collection that the CollectionFile
 * opens, and turns each one into a SetOutcome. The outcome is Nothing when there is no collection
 * or no usable name, Failed with the CollectionError's text, or Done with a status line and often
 * a set id. Commands that change the list emit changed only after the collection call succeeded.
 * Deletions go onto an undo list that undoRemove steps back through. Import reads a file and keeps
 * it through the same keep path as saveAs, then opens it into the slots.
 */
#include "kept_sets.h"

#include <QFileInfo>

#include "collection/collection_file.h"

#include "library/file_replace.h"

namespace velmora {
namespace {

QString whatFailed(const CollectionError& error)
{
    return QString::fromUtf8(error.what());
}

}  // namespace

KeptSets::KeptSets(CollectionFile* file, QObject* parent) : QObject(parent), file_(file)
{
}

VoiceCollection* KeptSets::openCollection() const
{
    // Without a CollectionFile there is no collection for the whole run, so every command returns
    // Nothing.
    return file_ ? file_->collection() : nullptr;
}

QList<VoiceSet> KeptSets::sets(QString* problem) const
{
    VoiceCollection* collection = openCollection();
    if (!collection)
        return {};
    try {
        return collection->sets();
    } catch (const CollectionError& error) {
        // problem may be null, in which case the reason is dropped.
        if (problem)
            *problem = whatFailed(error);
        return {};
    }
}

SetOutcome KeptSets::open(const QString& name, VoiceSlots& five) const
{
    VoiceCollection* collection = openCollection();
    if (!collection)
        return {};
    try {
        const std::optional<VoiceSet> set = collection->set(name);
        if (!set)
            return SetOutcome::failed(tr("There is no set named \"%1\"").arg(name));
        VoiceSlots::Voices voices;
        // A slot stays empty when the set has no voice there, or when that voice's row is no
        // longer in the collection.
        for (std::size_t slot = 0; slot < voices.size(); ++slot)
            if (const std::optional<qint64> id = set->voices[slot])
                if (const std::optional<VoiceRow> row = collection->row(*id))
                    voices[slot] = SlotVoice{collection->dump(*id), row->name, *id};
        five.putAll(voices, tr("Open the set \"%1\"").arg(set->name));
        return SetOutcome::done(tr("The set \"%1\" is in the slots").arg(set->name), set->id);
    } catch (const CollectionError& error) {
        return SetOutcome::failed(whatFailed(error));
    }
}

// Voices the collection holds are kept by reference, the others stored first.
SetOutcome KeptSets::saveAs(const QString& name, const VoiceSlots::Voices& voices)
{
    std::array<std::optional<SetVoice>, VoiceSet::kSlots> kept;
    for (std::size_t slot = 0; slot < kept.size(); ++slot)
        if (const std::optional<SlotVoice>& voice = voices[slot])
            kept[slot] = SetVoice{voice->dump, voice->name, {VoiceOrigin::kEdited}};
    return keep(name, kept, tr("Kept the set \"%1\" (%2 voices new to the collection)"));
}

SetOutcome KeptSets::keep(const QString& name, const std::array<std::optional<SetVoice>, VoiceSet::kSlots>& voices,
                          const QString& done)
{
    VoiceCollection* collection = openCollection();
    // A blank or whitespace-only name is no command: the outcome is Nothing and the collection is
    // not touched.
    if (!collection || name.trimmed().isEmpty())
        return {};
    try {
        const KeptSet kept = keepSet(*collection, name, voices);
        emit changed();
        // The trimmed name fills %1 and the stored count fills %2. For example, the name " Pads "
        // with 3 new voices gives: Kept the set "Pads" (3 voices new to the collection).
        return SetOutcome::done(done.arg(name.trimmed()).arg(kept.stored), kept.id);
    } catch (const CollectionError& error) {
        return SetOutcome::failed(tr("The set was not kept: %1").arg(whatFailed(error)));
    }
}

// A change that names a set: nothing for no name, else done (the set it
// returns shown) or why not.
SetOutcome KeptSets::named(const QString& name, const std::function<qint64(VoiceCollection&)>& change,
                           const QString& done, const QString& failed)
{
    VoiceCollection* collection = openCollection();
    if (!collection || name.trimmed().isEmpty())
        return {};
    try {
        const qint64 set = change(*collection);
        emit changed();
        return SetOutcome::done(done.arg(name.trimmed()), set);
    } catch (const CollectionError& error) {
        return SetOutcome::failed(failed.arg(whatFailed(error)));
    }
}

SetOutcome KeptSets::rename(qint64 set, const QString& name)
{
    // Renaming keeps the set's id, so that same id is returned for the list to select.
    return named(name, [&](VoiceCollection& collection) { collection.renameSet(set, name); return set; },
                 tr("Renamed the set to \"%1\""), tr("The set was not renamed: %1"));
}

SetOutcome KeptSets::duplicate(qint64 set, const QString& name)
{
    // A copy is a new set, so the id duplicateSet returns is the one shown.
    return named(name, [&](VoiceCollection& collection) { return collection.duplicateSet(set, name); },
                 tr("Made the set \"%1\""), tr("The set was not copied: %1"));
}

SetOutcome KeptSets::remove(qint64 set)
{
    VoiceCollection* collection = openCollection();
    if (!collection)
        return {};
    try {
        QString name;
        // The name is looked up before removal, because afterwards the set is no longer listed; an
        // id that is not found leaves the name empty.
        for (const VoiceSet& each : collection->sets())
            if (each.id == set)
                name = each.name;
        collection->removeSet(set);
        // The undo step is pushed only once removeSet has succeeded, so a throw leaves the undo
        // list as it was.
        removals_.push({tr("Delete the set \"%1\"").arg(name), set});
        emit changed();
        return SetOutcome::done(tr("Deleted the set \"%1\" (Undo Delete brings it back)").arg(name));
    } catch (const CollectionError& error) {
        return SetOutcome::failed(tr("The set was not deleted: %1").arg(whatFailed(error)));
    }
}

SetOutcome KeptSets::undoRemove()
{
    VoiceCollection* collection = openCollection();
    if (!collection || !removals_.canUndo())
        return {};
    // The step is taken back before restoring and stepped forward again if restoring throws, so
    // the set stays on the list of deletions.
    const Removal* removal = removals_.stepBack();
    try {
        collection->restoreSet(removal->set);
        emit changed();
        for (const VoiceSet& each : collection->sets())
            if (each.id == removal->set)
                return SetOutcome::done(tr("The set \"%1\" is back").arg(each.name), each.id);
        // A restored set that the list does not show still reports success, just without its name.
        return SetOutcome::done(tr("The set is back"), removal->set);
    } catch (const CollectionError& error) {
        removals_.stepForward();  // still deleted: Undo Delete may try again
        return SetOutcome::failed(tr("The set could not be brought back: %1").arg(whatFailed(error)));
    }
}

QString KeptSets::proposedName(const QString& path)
{
    // Only the last suffix is dropped, so /x/Pads.v2.syx is offered as Pads.v2.
    return QFileInfo(path).completeBaseName();
}

SetOutcome KeptSets::importFile(const QString& path, const QString& name, VoiceSlots& five)
{
    // The given name answers whatever name is proposed, so nobody is asked.
    return importFile(path, [&name](const QString&) { return std::optional<QString>(name); }, five);
}

// The file is read once and checked before a name is asked, so that a file
// that is no set is refused at once; no name given, nothing is kept.
SetOutcome KeptSets::importFile(const QString& path, const AskName& askName, VoiceSlots& five)
{
    if (!openCollection())
        return {};
    const SetFileRead read = readSetFile(path);
    if (!read.voices)
        return SetOutcome::failed(read.refusal);
    // The asker is offered the file's base name; a nullopt answer cancels, and nothing is kept.
    const std::optional<QString> name = askName(proposedName(path));
    if (!name)
        return {};
    SetOutcome kept = keep(*name, *read.voices, tr("Imported the set \"%1\" (%2 voices new to the collection)"));
    if (kept.kind == SetOutcome::Kind::Done)
        open(name->trimmed(), five);
    return kept;
}

std::optional<QString> KeptSets::notExportable(const VoiceSlots::Voices& voices)
{
    for (std::size_t slot = 0; slot < voices.size(); ++slot)
        if (!voices[slot])
            return tr("Slot %1 is empty: a set file holds five voices, nothing was written").arg(slot + 1);
    return std::nullopt;
}

// The file is replaced whole or left as it was: a failed write never leaves half a set.
SetOutcome KeptSets::exportFile(const QString& path, const VoiceSlots::Voices& voices)
{
    if (const std::optional<QString> problem = notExportable(voices))
        return SetOutcome::failed(*problem);
    std::array<QByteArray, VoiceSet::kSlots> dumps;
    for (std::size_t slot = 0; slot < dumps.size(); ++slot)
        dumps[slot] = voices[slot]->dump;
    // replaceFile gives a failure text, or nothing once the file is written; that text follows the
    // path directly in the message.
    if (const std::optional<std::string> failure = replaceFile(path.toStdString(), setFileBytes(dumps).toStdString()))
        return SetOutcome::failed(tr("Cannot write %1%2").arg(path, QString::fromStdString(*failure)));
    return SetOutcome::done(tr("Wrote the five voices to %1").arg(path));
}

}  // namespace velmora

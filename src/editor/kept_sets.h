#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QList>
#include <QObject>
#include <QString>

#include "collection/set_files.h"
#include "collection/voice_collection.h"
#include "core/undo_steps.h"
#include "voice_slots.h"

namespace velmora {

class CollectionFile;

// How a command on the kept sets ended: done, with a line for the status;
// refused or failed, with a sentence for a message; or nothing to do.
struct SetOutcome {
    enum class Kind { Done, Failed, Nothing };
    Kind kind = Kind::Nothing;
    QString text;
    // The set the command made, renamed or brought back, for the list to show.
    std::optional<qint64> set{};

    static SetOutcome done(QString text, std::optional<qint64> set = {}) { return {Kind::Done, std::move(text), set}; }
    static SetOutcome failed(QString text) { return {Kind::Failed, std::move(text)}; }
};

// The sets of five voices the collection keeps under names: opened into the
// slots, kept from them, renamed, copied, deleted with undo, and imported from
// and exported to five-voice .syx files. Every command says how it went.
class KeptSets : public QObject {
    Q_OBJECT

public:
    // `file`: the program's collection, opened at the first command; nothing for none in this run.
    explicit KeptSets(CollectionFile* file, QObject* parent = nullptr);

    // The collection can be opened, so sets can be listed and opened.
    bool available() const { return openCollection() != nullptr; }
    // Sets can be made, changed and deleted (the file is not open for reading alone).
    bool writable() const { return available() && !openCollection()->readOnly(); }
    // The sets by name; empty (and `problem` says why) when they cannot be read.
    QList<VoiceSet> sets(QString* problem = nullptr) const;

    SetOutcome open(const QString& name, VoiceSlots& five) const;
    SetOutcome saveAs(const QString& name, const VoiceSlots::Voices& voices);
    SetOutcome rename(qint64 set, const QString& name);
    SetOutcome duplicate(qint64 set, const QString& name);
    SetOutcome remove(qint64 set);
    // Deleting a set is a step that Undo Delete takes back, newest first.
    bool canUndoRemove() const { return removals_.canUndo(); }
    SetOutcome undoRemove();

    // A file of exactly five voice dumps kept as a set, then opened into the slots.
    SetOutcome importFile(const QString& path, const QString& name, VoiceSlots& five);
    // The same, asking for the name (the file's own proposed) once the file is known to be a set.
    using AskName = std::function<std::optional<QString>(const QString& proposed)>;
    SetOutcome importFile(const QString& path, const AskName& askName, VoiceSlots& five);
    // The five slots as one .syx, banks 1 to 5 in order; every slot must be filled.
    static SetOutcome exportFile(const QString& path, const VoiceSlots::Voices& voices);
    // Why the slots cannot be exported (one is empty), asked before a file is chosen.
    static std::optional<QString> notExportable(const VoiceSlots::Voices& voices);
    // The name a file's set is offered under.
    static QString proposedName(const QString& path);

signals:
    // The list of sets changed.
    void changed();

private:
    SetOutcome keep(const QString& name, const std::array<std::optional<SetVoice>, VoiceSet::kSlots>& voices,
                    const QString& done);

    struct Removal {
        QString what;
        qint64 set = 0;
    };

    VoiceCollection* openCollection() const;
    SetOutcome named(const QString& name, const std::function<qint64(VoiceCollection&)>& change, const QString& done,
                     const QString& failed);

    CollectionFile* file_;
    UndoSteps<Removal> removals_;
};

}  // namespace velmora

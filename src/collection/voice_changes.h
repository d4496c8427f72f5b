#pragma once

#include <optional>
#include <vector>

#include <QList>
#include <QString>

#include "core/undo_steps.h"

namespace velmora {

class VoiceCollection;

// What the owner thinks of a voice: its rating, its star, hidden or not.
struct VoiceMarks {
    int rating = 0;
    bool favourite = false;
    bool hidden = false;

    bool operator==(const VoiceMarks&) const = default;
};

// A change of marks given to several voices at once: only what it names changes.
struct MarksChange {
    std::optional<int> rating{};
    std::optional<bool> favourite{};
    std::optional<bool> hidden{};
};

// The changes the Voices window makes to the collection, with undo and
// redo: removing voices (hidden until they are purged) and marking them.
// Each step holds ids and values alone.
class VoiceChanges {
public:
    explicit VoiceChanges(VoiceCollection& collection) : collection_(collection) {}

    // Each returns why it failed, or nothing; a failed step changes nothing and is not kept.
    std::optional<QString> remove(const QList<qint64>& ids, const QString& what);
    std::optional<QString> mark(const QList<qint64>& ids, const MarksChange& change, const QString& what);
    // Whether every one of the voices has this mark (a star, hidden): a toggle then takes it back.
    bool allMarked(const QList<qint64>& ids, bool VoiceMarks::*mark) const;
    std::optional<QString> undo();
    std::optional<QString> redo();

    bool canUndo() const { return steps_.canUndo(); }
    bool canRedo() const { return steps_.canRedo(); }
    QString undoText() const { return steps_.undoText(); }

private:
    struct Step {
        QString what;
        QList<qint64> ids;
        // A marking: each voice's marks before, and the change made.
        std::optional<MarksChange> change{};
        std::vector<VoiceMarks> before{};
    };

    std::optional<QString> move(bool forward);
    VoiceMarks marksOf(qint64 id) const;
    void setMarks(qint64 id, const VoiceMarks& marks);
    void apply(const QList<qint64>& ids, const MarksChange& change);

    VoiceCollection& collection_;
    UndoSteps<Step> steps_;
};

}  // namespace velmora

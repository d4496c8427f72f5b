#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "core/undo_steps.h"

namespace velmora {

class VoiceCollection;

// Removing voices from the collection, with undo and redo: a removal hides
// the voices until they are purged, and each step holds their ids alone.
class VoiceRemovals {
public:
    explicit VoiceRemovals(VoiceCollection& collection) : collection_(collection) {}

    // Each returns why it failed, or nothing; a failed step changes nothing and is not kept.
    std::optional<QString> remove(const QList<qint64>& ids, const QString& what);
    std::optional<QString> undo();
    std::optional<QString> redo();

    bool canUndo() const { return steps_.canUndo(); }
    bool canRedo() const { return steps_.canRedo(); }
    QString undoText() const { return steps_.undoText(); }

private:
    struct Step {
        QString what;
        QList<qint64> ids;
    };

    std::optional<QString> move(bool forward);

    VoiceCollection& collection_;
    UndoSteps<Step> steps_;
};

}  // namespace velmora

/*
 * Records each removal of voices as an undo step and replays a step by removing or restoring the
 * same ids through the collection. remove and move change the collection first and alter the step
 * history only as the outcome allows.
 */
#include "voice_removals.h"

#include "voice_collection.h"

namespace velmora {

std::optional<QString> VoiceRemovals::remove(const QList<qint64>& ids, const QString& what)
{
    if (ids.isEmpty())
        return std::nullopt;
    try {
        collection_.remove(ids);
    } catch (const CollectionError& error) {
        return QString::fromUtf8(error.what());
    }
    steps_.push({what, ids});
    return std::nullopt;
}

std::optional<QString> VoiceRemovals::undo()
{
    return move(false);
}

std::optional<QString> VoiceRemovals::redo()
{
    return move(true);
}

// A step taken back or again; one the file refuses leaves the history where it was.
std::optional<QString> VoiceRemovals::move(bool forward)
{
    const Step* step = forward ? steps_.stepForward() : steps_.stepBack();
    if (!step)
        return std::nullopt;
    try {
        if (forward)
            collection_.remove(step->ids);
        else
            collection_.restore(step->ids);
    } catch (const CollectionError& error) {
        // Moves the history back over the step just taken, so the same undo or redo can be tried
        // again.
        forward ? steps_.stepBack() : steps_.stepForward();
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

}  // namespace velmora

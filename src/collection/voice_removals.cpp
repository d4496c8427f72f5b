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
    const Step* step = steps_.stepBack();
    if (!step)
        return std::nullopt;
    try {
        collection_.restore(step->ids);
    } catch (const CollectionError& error) {
        steps_.stepForward();  // still removed
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

std::optional<QString> VoiceRemovals::redo()
{
    const Step* step = steps_.stepForward();
    if (!step)
        return std::nullopt;
    try {
        collection_.remove(step->ids);
    } catch (const CollectionError& error) {
        steps_.stepBack();  // still there
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

}  // namespace velmora

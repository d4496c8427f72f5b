#include "collection_link.h"

#include "collection/voice_collection.h"
#include "core/dump_framing.h"

namespace velmora {
namespace {

bool isVoiceDump(const QByteArray& message)
{
    return isFramedVoiceDump({reinterpret_cast<const std::uint8_t*>(message.constData()),
                              static_cast<std::size_t>(message.size())});
}

QString notStored(std::size_t count, const QString& why)
{
    return QStringLiteral("%1 voices of this run were not kept in the collection: %2").arg(count).arg(why);
}

}  // namespace

CollectionLink::CollectionLink(std::optional<QString> path, QObject* parent) : QObject(parent), path_(std::move(path))
{
}

QString CollectionLink::filePath() const
{
    return path_ && !path_->isEmpty() ? *path_ : defaultCollectionPath();
}

void CollectionLink::noteRunVoice(const QByteArray& message, const QString& name, const QString& origin)
{
    if (enabled() && isVoiceDump(message))
        runVoices_.push_back({message, name, origin});
}

std::optional<QString> CollectionLink::keepRunVoices(bool keep)
{
    if (!keep || !enabled()) {
        runVoices_.clear();
        return std::nullopt;
    }
    if (runVoices_.empty())
        return std::nullopt;
    return storeThrough_ ? storeThroughWindow() : storeInFile();
}

// One at a time, so that what was stored before a failure is not stored twice.
std::optional<QString> CollectionLink::storeThroughWindow()
{
    while (!runVoices_.empty()) {
        if (!storeThrough_(runVoices_.front()))
            return notStored(runVoices_.size(), QStringLiteral("the collection refused them"));
        runVoices_.erase(runVoices_.begin());
    }
    return std::nullopt;
}

// All in one transaction: all of them are kept, or none and they stay here.
std::optional<QString> CollectionLink::storeInFile()
{
    VoiceCollection collection(filePath());
    if (const std::optional<CollectionProblem> problem = collection.open())
        return notStored(runVoices_.size(), problem->text);
    try {
        collection.begin();
        for (const RunVoice& voice : runVoices_)
            collection.add({voice.dump, voice.name, {voice.origin}});
        collection.commit();
    } catch (const CollectionError& error) {
        collection.rollback();
        return notStored(runVoices_.size(), QString::fromUtf8(error.what()));
    }
    runVoices_.clear();
    return std::nullopt;
}

}  // namespace velmora

/*
 * Collects the voice dumps a run produces and writes them to the collection file in a single
 * transaction. noteRunVoice filters and queues messages. keepRunVoices stores the queue or
 * discards it, and keeps it after a failure. store writes one voice straight away and never
 * touches the queue. Every failure comes back as a readable reason rather than an exception.
 */
#include "collection_link.h"

#include "collection/collection_file.h"
#include "collection/voice_collection.h"
#include "core/dump_framing.h"

namespace velmora {
namespace {

bool isVoiceDump(const QByteArray& message)
{
    // The QByteArray's bytes are viewed as unsigned bytes in place, with no copy.
    return isFramedVoiceDump({reinterpret_cast<const std::uint8_t*>(message.constData()),
                              static_cast<std::size_t>(message.size())});
}

QString notStored(std::size_t count, const QString& why)
{
    return QStringLiteral("%1 voices of this run were not kept in the collection: %2").arg(count).arg(why);
}

}  // namespace

CollectionLink::CollectionLink(CollectionFile& file, QObject* parent) : QObject(parent), file_(file)
{
}

bool CollectionLink::enabled() const
{
    return file_.enabled();
}

QString CollectionLink::filePath() const
{
    return file_.path();
}

void CollectionLink::noteRunVoice(const QByteArray& message, const QString& name, const QString& origin)
{
    // Messages noted while the collection is disabled are dropped, not held for later.
    if (enabled() && isVoiceDump(message))
        runVoices_.push_back({message, name, origin});
}

std::optional<QString> CollectionLink::keepRunVoices(bool keep)
{
    // With `keep` false, or no collection, the queue is cleared and no reason is returned.
    if (!keep || !enabled()) {
        runVoices_.clear();
        return std::nullopt;
    }
    if (runVoices_.empty())
        return std::nullopt;
    // On failure the queue stays intact for another try, and the reason states how many voices it
    // holds.
    if (std::optional<QString> failure = storeInFile(runVoices_))
        return notStored(runVoices_.size(), *failure);
    runVoices_.clear();
    return std::nullopt;
}

std::optional<QString> CollectionLink::store(const RunVoice& voice)
{
    if (!enabled())
        return QStringLiteral("there is no collection in this run");
    if (!isVoiceDump(voice.dump))
        return QStringLiteral("it is no voice dump");
    return storeInFile({voice});
}

// All in one transaction: all of them are kept, or none.
std::optional<QString> CollectionLink::storeInFile(const std::vector<RunVoice>& voices)
{
    VoiceCollection* collection = file_.collection();
    // With no open collection, the file's own problem text is preferred over the generic one.
    if (!collection)
        return file_.problem() ? file_.problem()->text : QStringLiteral("the collection could not be opened");
    try {
        collection->begin();
        for (const RunVoice& voice : voices)
            collection->add({voice.dump, voice.name, {voice.origin, voice.originFile}, {}, voice.made,
                             collection->parentsBySound(voice.parentDumps, voice.parentNames)});
        collection->commit();
    } catch (const CollectionError& error) {
        try {
            // Rollback can throw too. That error is swallowed so the original one is reported.
            collection->rollback();
        } catch (const CollectionError&) {
            // Nothing was begun (a file open for reading alone): nothing to take back.
        }
        return QString::fromUtf8(error.what());
    }
    // The change is announced only after a successful commit.
    file_.noteVoicesChanged();
    return std::nullopt;
}

}  // namespace velmora

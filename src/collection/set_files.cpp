/*
 * Moves sets of five voices between .syx files and the collection. voiceDumpsIn picks whole voice
 * dumps out of raw bytes. readSetFile and setVoicesOfFile turn a file of exactly five dumps into
 * named voices that record where they came from. keepSet stores such voices and the set in one
 * transaction, and setFileBytes writes five dumps back as one file, slot by slot.
 */
#include "set_files.h"

#include <QFileInfo>

#include "dump_identity.h"
#include "library/syx_file.h"
#include "library/syx_messages.h"

namespace velmora {

std::vector<QByteArray> voiceDumpsIn(std::span<const std::uint8_t> bytes)
{
    std::vector<QByteArray> dumps;
    forEachSyxMessage(bytes, [&](const SyxMessage& message) {
        // Other kinds of message in the bytes are passed over; each dump kept is copied out of the
        // span, so it outlives the bytes.
        if (message.kind == SyxMessage::Kind::VoiceDump)
            dumps.emplace_back(reinterpret_cast<const char*>(bytes.data() + message.offset),
                               static_cast<qsizetype>(message.length));
    });
    return dumps;
}

QByteArray setFileBytes(const std::array<QByteArray, VoiceSet::kSlots>& dumps)
{
    QByteArray bytes;
    for (int slot = 0; slot < VoiceSet::kSlots; ++slot)
        bytes += dumpForBank(dumps[static_cast<std::size_t>(slot)], slot + 1);
    return bytes;
}

KeptSet keepSet(VoiceCollection& collection, const QString& name,
                const std::array<std::optional<SetVoice>, VoiceSet::kSlots>& voices)
{
    KeptSet kept;
    collection.begin();
    try {
        std::array<std::optional<qint64>, VoiceSet::kSlots> ids;
        for (std::size_t slot = 0; slot < voices.size(); ++slot) {
            if (!voices[slot])
                continue;
            // A slot whose sound the collection holds already points at that voice and stores
            // nothing; only a new sound is added and counted in stored.
            ids[slot] = collection.voiceWithSound(voices[slot]->dump);
            if (!ids[slot]) {
                ids[slot] = collection.add({voices[slot]->dump, voices[slot]->name, voices[slot]->origin});
                ++kept.stored;
            }
        }
        kept.id = collection.makeSet(name, ids);
        collection.commit();
    } catch (...) {
        // Any failure, a taken name or a failed add, undoes the stores made for earlier slots
        // before the error goes on to the caller.
        collection.rollback();
        throw;
    }
    return kept;
}

std::optional<std::array<std::optional<SetVoice>, VoiceSet::kSlots>> setVoicesOfFile(
    const QString& path, std::span<const std::uint8_t> bytes)
{
    const std::vector<QByteArray> dumps = voiceDumpsIn(bytes);
    if (dumps.size() != VoiceSet::kSlots)
        return std::nullopt;
    const QFileInfo file(path);
    std::array<std::optional<SetVoice>, VoiceSet::kSlots> voices;
    for (std::size_t slot = 0; slot < dumps.size(); ++slot) {
        const int place = static_cast<int>(slot + 1);
        // From /x/pads.syx, the third dump is named "pads #3" and keeps place 3 and the file's
        // absolute path as its origin.
        voices[slot] = SetVoice{dumps[slot], QStringLiteral("%1 #%2").arg(file.completeBaseName()).arg(place),
                                {VoiceOrigin::kFile, file.absoluteFilePath(), place}};
    }
    return voices;
}

SetFileRead readSetFile(const QString& path)
{
    const SyxRead read = readSyxFile(path.toStdString(), kLargestSetFile);
    if (read.refusal)
        return {std::nullopt, QString::fromStdString(*read.refusal)};
    const QString name = QFileInfo(path).fileName();
    // The reader's own refusal comes first; a file larger than kLargestSetFile is refused before
    // its dumps are counted.
    if (read.tooLarge)
        return {std::nullopt, QStringLiteral("%1 is too large to be a set of five voices").arg(name)};
    auto voices = setVoicesOfFile(path, read.bytes);
    if (!voices)
        return {std::nullopt, QStringLiteral("%1 holds %2 voice dumps; a set is five, nothing was imported")
                                  .arg(name)
                                  .arg(voiceDumpsIn(read.bytes).size())};
    return {std::move(voices), {}};
}

}  // namespace velmora

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <QByteArray>
#include <QString>

#include "voice_collection.h"

namespace velmora {

// The whole voice dumps among a file's bytes, in file order.
std::vector<QByteArray> voiceDumpsIn(std::span<const std::uint8_t> bytes);

// A set as one .syx: banks 1 to 5 in order, each dump renumbered for its
// bank (bank byte and checksum), its data nibbles unchanged.
QByteArray setFileBytes(const std::array<QByteArray, VoiceSet::kSlots>& dumps);

// A voice of a set to be kept: one the collection holds already (the same
// sound) is taken by reference, any other is stored as it is given here.
struct SetVoice {
    QByteArray dump;
    QString name;
    VoiceOrigin origin;
};

struct KeptSet {
    qint64 id = 0;
    int stored = 0;  // voices new to the collection
};

// Makes the set, storing what it needs, in one transaction: all of it or
// nothing is kept. Throws CollectionError (a name in use, say).
KeptSet keepSet(VoiceCollection& collection, const QString& name,
                const std::array<std::optional<SetVoice>, VoiceSet::kSlots>& voices);

// The voices of a file of five voice dumps, named after the file and stored
// with their place in it; nothing when it holds another number of dumps.
std::optional<std::array<std::optional<SetVoice>, VoiceSet::kSlots>> setVoicesOfFile(
    const QString& path, std::span<const std::uint8_t> bytes);

// A set file as read from disk: its five voices, or why not, in one sentence
// that names the file. The file is read by the one reader of .syx files, so a
// FIFO, a device or a folder is refused before it is read and no more than
// kLargestSetFile bytes are ever read.
struct SetFileRead {
    std::optional<std::array<std::optional<SetVoice>, VoiceSet::kSlots>> voices;
    QString refusal;
};
constexpr std::size_t kLargestSetFile = std::size_t{1} << 20;
SetFileRead readSetFile(const QString& path);

}  // namespace velmora

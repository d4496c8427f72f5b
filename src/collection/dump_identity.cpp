/*
 * Derives a dump's identity and bank, and rewrites a dump for another bank with a matching
 * checksum.
 */
#include "dump_identity.h"

#include "core/voice_buffer.h"

namespace velmora {
namespace {

constexpr int kFirstDataSlot = 7;
constexpr int kLastDataSlot = 70;

// Slot n of the dump is byte n - 1 of the array.
constexpr qsizetype byteOfSlot(int slot)
{
    return slot - 1;
}

int slotValue(const QByteArray& dump, int slot)
{
    return static_cast<unsigned char>(dump.at(byteOfSlot(slot)));
}

}  // namespace

QByteArray contentKey(const QByteArray& dump)
{
    // Slots 7 to 70 are bytes 6 to 69, so the key is 64 bytes long.
    return dump.mid(byteOfSlot(kFirstDataSlot), kLastDataSlot - kFirstDataSlot + 1);
}

int bankOf(const QByteArray& dump)
{
    // For example, a slot 6 byte of 2 gives bank 3. A dump too short to reach slot 6 gives 0.
    return dump.size() > byteOfSlot(kBankSlot) ? slotValue(dump, kBankSlot) + 1 : 0;
}

QByteArray dumpForBank(const QByteArray& dump, int bank)
{
    VoiceBuffer voice{};
    for (int slot = 1; slot <= kDumpLength && byteOfSlot(slot) < dump.size(); ++slot)
        voice[slot] = static_cast<std::int16_t>(slotValue(dump, slot));
    voice[kBankSlot] = static_cast<std::int16_t>(bank - 1);
    voice[kChecksumSlot] = static_cast<std::int16_t>(voiceChecksum(voice));

    // The checksum is computed over the buffer with the new bank. Only the bank and checksum bytes
    // change, and they change in a copy.
    QByteArray renumbered = dump;
    renumbered[byteOfSlot(kBankSlot)] = static_cast<char>(voice[kBankSlot]);
    renumbered[byteOfSlot(kChecksumSlot)] = static_cast<char>(voice[kChecksumSlot]);
    return renumbered;
}

}  // namespace velmora

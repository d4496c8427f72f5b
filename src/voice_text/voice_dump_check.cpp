/*
 * Checks hex text as a voice dump in three steps, stopping at the first problem: every
 * blank-separated word must be a byte, the bytes must pass the framing check, and the stored
 * checksum must match the one computed from the slots.
 */
#include "voice_dump_check.h"

#include <cstdint>
#include <vector>

#include "core/dump_framing.h"
#include "core/voice_buffer.h"
#include "library/hex_text.h"

namespace velmora {
namespace {

std::optional<std::string> checksumProblem(const std::vector<std::uint8_t>& bytes)
{
    VoiceBuffer voice{};
    // The bytes fill slots from 1, bytes[0] going to slot 1. The framing check runs before this,
    // so the length has already been confirmed.
    for (int slot = 1; slot <= kDumpLength; ++slot)
        voice[slot] = bytes[slot - 1];
    const int expected = voiceChecksum(voice);
    if (voice[kChecksumSlot] == expected)
        return std::nullopt;
    return "its checksum is " + std::to_string(voice[kChecksumSlot]) + " where its slots call for " +
           std::to_string(expected);
}

}  // namespace

std::optional<std::string> voiceDumpProblem(std::string_view hexText)
{
    const std::vector<std::uint8_t> bytes = HexTextToBytes(hexText);
    // A word that yields no byte makes the byte count fall short of the word count.
    if (bytes.size() != splitAtBlanks(hexText).size())
        return "its hex text holds words that are no bytes";
    if (auto problem = voiceDumpFramingProblem(bytes))
        return problem;
    return checksumProblem(bytes);
}

}  // namespace velmora

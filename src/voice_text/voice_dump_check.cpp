#include "voice_dump_check.h"

#include <cstdint>
#include <vector>

#include "core/voice_buffer.h"
#include "library/hex_text.h"

namespace velmora {
namespace {

std::optional<std::string> framingProblem(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() != kDumpLength)
        return std::to_string(bytes.size()) + " bytes where a voice dump has " + std::to_string(kDumpLength);
    if (bytes[0] != kSysexStart || bytes[1] != kYamahaId || bytes[2] != kVoiceDumpId)
        return "it does not start with F0 43 76";
    if (bytes[kDumpLength - 1] != kSysexEnd)
        return "it ends with " + hexToken(bytes[kDumpLength - 1]) + ", not F7";
    return std::nullopt;
}

std::optional<std::string> checksumProblem(const std::vector<std::uint8_t>& bytes)
{
    VoiceBuffer voice{};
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
    if (bytes.size() != splitAtBlanks(hexText).size())
        return "its hex text holds words that are no bytes";
    if (auto problem = framingProblem(bytes))
        return problem;
    return checksumProblem(bytes);
}

}  // namespace velmora

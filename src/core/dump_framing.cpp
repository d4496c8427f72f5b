/*
 * Checks the framing of a voice dump and reports the first problem as readable text, testing
 * length, then header, then the closing byte.
 */
#include "dump_framing.h"

#include "voice_buffer.h"

namespace velmora {

bool hasVoiceDumpHeader(std::span<const std::uint8_t> message)
{
    return message.size() >= 3 && message[0] == kSysexStart && message[1] == kYamahaId &&
           message[2] == kVoiceDumpId;
}

std::optional<std::string> voiceDumpFramingProblem(std::span<const std::uint8_t> bytes)
{
    // Length is checked first, so the span holds 72 bytes before back() reads its last one.
    if (bytes.size() != static_cast<std::size_t>(kDumpLength))
        return std::to_string(bytes.size()) + " bytes where a voice dump has " + std::to_string(kDumpLength);
    if (!hasVoiceDumpHeader(bytes))
        return "it does not start with F0 43 76";
    if (bytes.back() != kSysexEnd)
        return "it ends with " + hexToken(bytes.back()) + ", not F7";
    return std::nullopt;
}

}  // namespace velmora

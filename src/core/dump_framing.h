#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace velmora {

// The one check of a voice dump's framing: 72 bytes, F0 43 76 ... F7.
// Why these bytes are not framed so, or nothing when they are.
std::optional<std::string> voiceDumpFramingProblem(std::span<const std::uint8_t> bytes);

inline bool isFramedVoiceDump(std::span<const std::uint8_t> bytes)
{
    return !voiceDumpFramingProblem(bytes);
}

// Whether a message begins as a voice dump does: F0 43 76.
bool hasVoiceDumpHeader(std::span<const std::uint8_t> message);

}  // namespace velmora

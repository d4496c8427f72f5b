#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velmora::midi {

// Cuts a run of MIDI bytes into the complete messages it holds, in order:
// a system exclusive message from F0 to its F7, a channel or system message
// with its data bytes, a real-time byte alone. Running-status data and stray
// data bytes stay together as they are. The pieces joined are the bytes given.
std::vector<std::span<const std::uint8_t>> splitMessages(std::span<const std::uint8_t> bytes);

}  // namespace velmora::midi

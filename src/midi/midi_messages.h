#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velmora::midi {

constexpr std::uint8_t kSysexStart = 0xF0;
constexpr std::uint8_t kSysexEnd = 0xF7;

constexpr bool isStatus(std::uint8_t byte)
{
    return byte >= 0x80;
}

// Timing clock, start, stop, active sensing...: one byte each, and allowed
// anywhere, even inside a system exclusive message.
constexpr bool isRealTime(std::uint8_t byte)
{
    return byte >= 0xF8;
}

// Data bytes that follow a status byte; -1 for system exclusive, which runs to its F7.
constexpr int dataLength(std::uint8_t status)
{
    if (status < 0xF0) {
        const int kind = status & 0xF0;
        return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
    }
    switch (status) {
    case kSysexStart: return -1;
    case 0xF1:
    case 0xF3: return 1;
    case 0xF2: return 2;
    default: return 0;
    }
}

// Channel messages set the running status; system common messages cancel it.
constexpr bool setsRunningStatus(std::uint8_t status)
{
    return status < 0xF0;
}

// Cuts a run of MIDI bytes into the complete messages it holds, in order:
// a system exclusive message from F0 to its F7, a channel or system message
// with its data bytes, a real-time byte alone. Running-status data and stray
// data bytes stay together as they are. The pieces joined are the bytes given.
std::vector<std::span<const std::uint8_t>> splitMessages(std::span<const std::uint8_t> bytes);

}  // namespace velmora::midi

#include "midi_messages.h"

namespace velmora::midi {
namespace {

// Length of the system exclusive message at the front: through its F7, or up
// to the status byte that cuts it short, or to the end.
std::size_t sysexLength(std::span<const std::uint8_t> bytes)
{
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        if (bytes[i] == kSysexEnd)
            return i + 1;
        if (isStatus(bytes[i]) && !isRealTime(bytes[i]))
            return i;
    }
    return bytes.size();
}

std::size_t dataRun(std::span<const std::uint8_t> bytes, std::size_t limit)
{
    std::size_t n = 0;
    while (n < bytes.size() && n < limit && !isStatus(bytes[n]))
        ++n;
    return n;
}

}  // namespace

std::vector<std::span<const std::uint8_t>> splitMessages(std::span<const std::uint8_t> bytes)
{
    std::vector<std::span<const std::uint8_t>> messages;
    int runningLength = 0;  // data bytes of the last channel message, for running status
    while (!bytes.empty()) {
        std::size_t length = 0;
        if (!isStatus(bytes[0])) {
            length = dataRun(bytes, runningLength > 0 ? static_cast<std::size_t>(runningLength) : bytes.size());
        } else if (const int data = dataLength(bytes[0]); data < 0) {
            length = sysexLength(bytes);
            runningLength = 0;
        } else {
            length = 1 + dataRun(bytes.subspan(1), static_cast<std::size_t>(data));
            if (setsRunningStatus(bytes[0]))
                runningLength = data;
            else if (!isRealTime(bytes[0]))
                runningLength = 0;
        }
        messages.push_back(bytes.first(length));
        bytes = bytes.subspan(length);
    }
    return messages;
}

}  // namespace velmora::midi

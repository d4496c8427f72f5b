#include "syx_messages.h"

#include <algorithm>

#include "core/dump_framing.h"
#include "core/voice_buffer.h"

namespace velmora {
namespace {

constexpr std::uint8_t kFirstStatus = 0x80;

bool isStatus(std::uint8_t byte)
{
    return byte >= kFirstStatus;
}

std::string byteCount(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// The end of the sysex starting at `start`: one past its F7, or the first
// status byte that cuts it short (the file's end when none does).
std::size_t sysexEnd(std::span<const std::uint8_t> bytes, std::size_t start, bool& whole)
{
    const auto next = std::find_if(bytes.begin() + static_cast<std::ptrdiff_t>(start) + 1, bytes.end(), isStatus);
    whole = next != bytes.end() && *next == kSysexEnd;
    const auto end = static_cast<std::size_t>(next - bytes.begin());
    return whole ? end + 1 : end;
}

// Bytes outside a sysex run to the next status byte.
std::size_t otherEnd(std::span<const std::uint8_t> bytes, std::size_t start)
{
    const auto next = std::find_if(bytes.begin() + static_cast<std::ptrdiff_t>(start) + 1, bytes.end(), isStatus);
    return static_cast<std::size_t>(next - bytes.begin());
}

SyxMessage broken(std::string_view kind, std::string problem, bool keepable = false)
{
    return {.kind = SyxMessage::Kind::BrokenDump, .problem = std::move(problem), .brokenKind = kind, .keepable = keepable};
}

// What a sysex is: a voice dump, a broken one, or some other message. A
// Yamaha sysex of a dump's length counts as a dump whatever its third byte
// says; another maker's message of that length is just another message.
SyxMessage classifySysex(std::span<const std::uint8_t> message, bool whole)
{
    const bool dumpLength = message.size() == static_cast<std::size_t>(kDumpLength);
    const bool yamaha = message.size() >= 2 && message[1] == kYamahaId;
    if (!hasVoiceDumpHeader(message) && !(whole && dumpLength && yamaha))
        return {};
    if (!whole)
        return broken("cut short", "cut short after " + byteCount(message.size()));
    if (!dumpLength)
        return broken("of another length",
                      byteCount(message.size()) + " where a voice dump has " + std::to_string(kDumpLength));
    if (!hasVoiceDumpHeader(message))
        return broken("with another header", "it does not start with F0 43 76");
    if (auto problem = checksumProblem(message))
        return broken("with a wrong checksum", std::move(*problem), true);
    return {.kind = SyxMessage::Kind::VoiceDump};
}

}  // namespace

std::optional<std::string> checksumProblem(std::span<const std::uint8_t> dump)
{
    VoiceBuffer voice{};
    std::copy_n(dump.begin(), std::min(dump.size(), static_cast<std::size_t>(kDumpLength)), voice.begin() + 1);
    const int expected = voiceChecksum(voice);
    if (voice[kChecksumSlot] == expected)
        return std::nullopt;
    return "its checksum is " + hexToken(voice[kChecksumSlot]) + " where its slots call for " + hexToken(expected);
}

std::vector<SyxMessage> splitSyxMessages(std::span<const std::uint8_t> bytes)
{
    std::vector<SyxMessage> messages;
    forEachSyxMessage(bytes, [&messages](const SyxMessage& message) { messages.push_back(message); });
    return messages;
}

void forEachSyxMessage(std::span<const std::uint8_t> bytes, const std::function<void(const SyxMessage&)>& take)
{
    std::size_t start = 0;
    while (start < bytes.size()) {
        SyxMessage message;
        std::size_t end = 0;
        if (bytes[start] == kSysexStart) {
            bool whole = false;
            end = sysexEnd(bytes, start, whole);
            message = classifySysex(bytes.subspan(start, end - start), whole);
        } else {
            end = otherEnd(bytes, start);
        }
        message.offset = start;
        message.length = end - start;
        take(message);
        start = end;
    }
}

}  // namespace velmora

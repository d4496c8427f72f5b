#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One message of a file of MIDI bytes, as the file holds it.
struct SyxMessage {
    enum class Kind {
        VoiceDump,   // a whole voice dump with a matching checksum
        BrokenDump,  // meant as a voice dump, but of the wrong length, header or checksum
        Other,       // any other message, or stray bytes
    };

    Kind kind = Kind::Other;
    std::size_t offset = 0;  // where it starts in the file, from 0
    std::size_t length = 0;
    std::string problem{};   // a broken dump: what is wrong with it
    // A broken dump, in a few words that many share: "cut short", "with a wrong checksum".
    std::string_view brokenKind{};
    // A broken dump framed as a voice (only its checksum wrong) can still be kept when the user asks.
    bool keepable = false;
};

// Splits the bytes of a .syx file into its messages, in file order. A sysex
// runs from F0 to its F7; one that another status byte (or the file's end)
// cuts short is a message of its own. Bytes outside any sysex make one
// message from each status byte to the next, stray leading data bytes one.
std::vector<SyxMessage> splitSyxMessages(std::span<const std::uint8_t> bytes);
// The same, one message at a time: nothing of a file's messages is kept.
void forEachSyxMessage(std::span<const std::uint8_t> bytes, const std::function<void(const SyxMessage&)>& take);

// Why 72 bytes that start F0 43 76 and end F7 are no voice dump (their
// checksum does not match their slots), or nothing when they are one.
std::optional<std::string> checksumProblem(std::span<const std::uint8_t> dump);

}  // namespace velmora

/*
 * Supplies the checksum over slots 5 to 69 and the hex text, hex digit and blank-splitting helpers
 * that decoding and packing use.
 */
#include "voice_buffer.h"

#include <algorithm>

namespace velmora {

int voiceChecksum(const VoiceBuffer& voice)
{
    int sum = 0;
    for (int slot = 5; slot <= 69; ++slot)
        sum += voice[slot];
    // For example, a sum of 300 has low bits 44 and gives 84, and 300 + 84 = 384, a multiple of
    // 128.
    return (128 - (sum & 127)) & 127;
}

std::string hexToken(int value)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // The cast maps -1 to 0xFFFF, written "FFFF". The do-while still writes "0" for zero.
    auto bits = static_cast<std::uint16_t>(value);
    std::string reversed;
    do {
        reversed.push_back(kDigits[bits & 0xF]);
        bits >>= 4;
    } while (bits != 0);
    return {reversed.rbegin(), reversed.rend()};
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::vector<std::string> splitAtBlanks(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t position = 0;
    while ((position = text.find_first_not_of(' ', position)) != std::string_view::npos) {
        // For the last word, find returns npos, which min turns into the text's end.
        const std::size_t end = std::min(text.find(' ', position), text.size());
        words.emplace_back(text.substr(position, end - position));
        position = end;
    }
    return words;
}

}  // namespace velmora

/*
 * Turns bytes into blank-separated hex words and back; HexTextToBytes keeps each word that
 * byteValue reads as one or two hex digits and silently drops the rest.
 */
#include "hex_text.h"

#include "core/voice_buffer.h"

namespace velmora {
namespace {

// A byte is one or two hexadecimal digits; anything else is no byte.
int byteValue(std::string_view word)
{
    // Longer words are refused even when they start with zeros, so a value never exceeds FF, 255.
    if (word.empty() || word.size() > 2)
        return -1;
    int value = 0;
    for (const char c : word) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

std::string BytesToHexText(std::span<const std::uint8_t> bytes)
{
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t byte : bytes) {
        // The blank goes before every token but the first, so the text never ends in a blank.
        if (!text.empty())
            text += ' ';
        text += hexToken(byte);
    }
    return text;
}

std::vector<std::uint8_t> HexTextToBytes(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    for (const std::string& word : splitAtBlanks(text)) {
        const int value = byteValue(word);
        if (value >= 0)
            bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

}  // namespace velmora

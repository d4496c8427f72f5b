#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The library keeps every message as hex text: its bytes in order, each in
// upper-case hexadecimal without leading zeros, separated by single blanks.
std::string BytesToHexText(std::span<const std::uint8_t> bytes);

// The bytes a hex text was made from. The text is read by splitting at
// blanks, so a trailing blank or a one-digit first number loses nothing; a
// word that is not one or two hexadecimal digits is no byte and is skipped.
std::vector<std::uint8_t> HexTextToBytes(std::string_view text);

}  // namespace velmora

#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "panel.h"
#include "voice_buffer.h"

namespace velmora {

// The numbers of the last decoded text, entry k holding "&H" and the k-th
// number's digits. Entries are never cleared: a shorter text leaves the later
// entries as an earlier decode wrote them, so their values carry over.
constexpr int kTokenBufferEntries = 201;
using TokenBuffer = std::array<std::string, kTokenBufferEntries>;

// The numbers of a library text, split at blanks. A text with no number at
// all still gives one empty number, as the first number of a text is its
// first two characters.
std::vector<std::string> libraryTextNumbers(std::string_view text);

// The value of a TokenBuffer entry: "&H" and hex digits read as hexadecimal,
// capped at the largest slot value; an empty entry, "&H" alone, or digits
// that are not hexadecimal read as 0.
std::int16_t tokenValue(std::string_view token);

struct DecodedVoice {
    PanelSnapshot panel;  // every control's new value
    int checksum;         // the checksum the decoded slots call for
};

// Spreads a library text over TokenBuffer, VoiceBuffer and the panel, as a
// click on its library entry does. Values outside a control's range are
// clamped to it; a bank number with no list item gives the bank box an empty
// text. The text's own checksum byte is neither read nor compared.
DecodedVoice decodeLibraryText(std::string_view text, TokenBuffer& tokens, VoiceBuffer& voice);

// The panel a voice dump's bytes put on, as a click on an entry holding them would.
PanelSnapshot panelOfDump(std::span<const std::uint8_t> dump);

}  // namespace velmora

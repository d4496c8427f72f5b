/*
 * Turns a library text into voice buffer slots and a panel. The text is split at blanks, and
 * number k, with "&H" in front, goes into TokenBuffer entry k. Each entry is then read as hex into
 * the VoiceBuffer slot with the same index. The panel is built from those slots through the dump
 * field table, and the checksum is computed from them. panelOfDump writes bytes out as such a text
 * and runs it through the same path with fresh buffers.
 */
#include "unpack.h"

#include <algorithm>
#include <limits>

#include "dump_fields.h"

namespace velmora {
namespace {

constexpr std::string_view kHexPrefix = "&H";

// A position with no list item gives the combo box an empty text.
std::string comboText(std::span<const std::string_view> items, int position)
{
    // Position -1, or any position past the last item, gives an empty text rather than an error.
    return position >= 0 && position < static_cast<int>(items.size()) ? std::string(items[position]) : std::string();
}

// Every field's value comes from the slots alone, so fields that share a
// slot or a control's two slots never see a half-set panel.
PanelSnapshot panelFromSlots(const VoiceBuffer& voice)
{
    PanelSnapshot panel;
    for (const DumpField& field : dumpFields()) {
        const ControlSpec& control = controlOf(field);
        // A combo box takes the coded value as its list position. Every other control converts it
        // through valueFromCode and is clamped to its own min and max before narrowing.
        const int coded = codedValueInSlots(field, voice);
        if (control.kind == ControlKind::ComboBox) {
            textOf(panel, control) = comboText(control.items, coded);
        } else {
            const int value = valueFromCode(field.code, coded);
            numberOf(panel, control) = static_cast<std::int16_t>(std::clamp(value, control.min, control.max));
        }
    }
    return panel;
}

}  // namespace

std::vector<std::string> libraryTextNumbers(std::string_view text)
{
    std::vector<std::string> numbers = splitAtBlanks(text);
    // An empty or all-blank text still fills entry 1 with "&H" alone, which reads as 0.
    if (numbers.empty())
        numbers.emplace_back();
    return numbers;
}

std::int16_t tokenValue(std::string_view token)
{
    if (token.starts_with(kHexPrefix))
        token.remove_prefix(kHexPrefix.size());
    constexpr int kLargest = std::numeric_limits<std::int16_t>::max();
    int value = 0;
    for (const char c : token) {
        const int digit = hexDigitValue(c);
        // Only one "&H" is removed, so "&H&H1" stops at '&' and the whole token reads 0.
        if (digit < 0)
            return 0;
        // The value is at most 32767 before each step, so value * 16 + 15 stays well inside int.
        // For example, "&H8000" reaches 2048, then 32768, which is capped to 32767.
        value = std::min(kLargest, value * 16 + digit);
    }
    return static_cast<std::int16_t>(value);
}

DecodedVoice decodeLibraryText(std::string_view text, TokenBuffer& tokens, VoiceBuffer& voice)
{
    const std::vector<std::string> numbers = libraryTextNumbers(text);
    // Entry 0 is unused, so at most 200 numbers are taken and any beyond that are dropped.
    const std::size_t filled = std::min(numbers.size(), tokens.size() - 1);
    for (std::size_t k = 1; k <= filled; ++k)
        tokens[k] = std::string(kHexPrefix) + numbers[k - 1];
    // Every slot from 1 to 200 is re-read, including entries this text did not write, so their
    // earlier values carry into the voice.
    for (std::size_t k = 1; k < tokens.size(); ++k)
        voice[k] = tokenValue(tokens[k]);
    return {panelFromSlots(voice), voiceChecksum(voice)};
}

PanelSnapshot panelOfDump(std::span<const std::uint8_t> dump)
{
    std::string text;
    // The trailing blank after the last byte is skipped by splitAtBlanks.
    for (const std::uint8_t byte : dump)
        text += hexToken(byte) + ' ';
    TokenBuffer tokens;
    VoiceBuffer voice{};
    return decodeLibraryText(text, tokens, voice).panel;
}

}  // namespace velmora

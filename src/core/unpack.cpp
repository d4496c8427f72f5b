#include "unpack.h"

#include <algorithm>
#include <limits>

namespace velmora {
namespace {

constexpr std::string_view kHexPrefix = "&H";

const ControlSpec& sliderSpec(int n)
{
    const auto controls = panelControls();
    return *std::ranges::find_if(controls, [n](const ControlSpec& control) {
        return control.kind == ControlKind::Slider && control.index == n;
    });
}

void setSlider(PanelSnapshot& panel, int n, int value)
{
    const ControlSpec& control = sliderSpec(n);
    panel.sliders[n] = static_cast<std::int16_t>(std::clamp(value, control.min, control.max));
}

int bit(int value, int mask)
{
    return (value & mask) != 0 ? 1 : 0;
}

// Fine detune is sign and magnitude; a set sign bit with magnitude 0 is plain 0.
int fineDetune(int nibble)
{
    const int magnitude = nibble & 7;
    return (nibble & 8) != 0 ? -magnitude : magnitude;
}

// A six-bit rate: bits 4-5 from the high nibble's low two bits.
int rate(int high, int low)
{
    return 16 * (high & 3) + low;
}

int totalLevel(int high, int low)
{
    return std::max(0, 99 - (16 * (high & 7) + low));
}

std::string comboText(std::span<const std::string_view> items, int position)
{
    return position >= 0 && position < static_cast<int>(items.size()) ? std::string(items[position]) : std::string();
}

PanelSnapshot panelFromSlots(const VoiceBuffer& voice)
{
    const auto s = [&voice](int slot) { return static_cast<int>(voice[slot]); };
    PanelSnapshot panel;
    panel.combos[kBankCombo] = comboText(kBankItems, s(kBankSlot));
    setSlider(panel, 1, fineDetune(s(7)));
    setSlider(panel, 3, s(8));
    setSlider(panel, 2, fineDetune(s(9)));
    setSlider(panel, 4, s(10));
    // Both total levels come from the slots before either slider is set.
    const int modulatorLevel = totalLevel(s(11), s(12));
    const int carrierLevel = totalLevel(s(13), s(14));
    setSlider(panel, 24, modulatorLevel);
    setSlider(panel, 25, carrierLevel);
    setSlider(panel, 5, s(15));
    setSlider(panel, 7, s(16));
    setSlider(panel, 6, s(17));
    setSlider(panel, 8, s(18));
    setSlider(panel, 9, (s(19) & 12) / 4);
    setSlider(panel, 11, rate(s(19), s(20)));
    setSlider(panel, 10, (s(21) & 12) / 4);
    setSlider(panel, 12, rate(s(21), s(22)));
    panel.checks[3] = static_cast<std::int16_t>(bit(s(23), 8));
    panel.checks[1] = static_cast<std::int16_t>(bit(s(23), 4));
    setSlider(panel, 13, rate(s(23), s(24)));
    panel.checks[4] = static_cast<std::int16_t>(bit(s(25), 8));
    panel.checks[2] = static_cast<std::int16_t>(bit(s(25), 4));
    setSlider(panel, 14, rate(s(25), s(26)));
    panel.combos[kModulatorWaveCombo] = comboText(kWaveItems, (s(27) & 12) / 4);
    panel.combos[kCarrierWaveCombo] = comboText(kWaveItems, (s(29) & 12) / 4);
    setSlider(panel, 15, rate(s(27), s(28)));
    setSlider(panel, 16, rate(s(29), s(30)));
    setSlider(panel, 17, s(31));
    setSlider(panel, 19, s(32));
    setSlider(panel, 18, s(33));
    setSlider(panel, 20, s(34));
    setSlider(panel, 26, 2 * (s(35) & 3) + (s(36) & 8) / 8);
    setSlider(panel, 27, s(37) & 7);
    setSlider(panel, 28, s(38) & 3);
    setSlider(panel, 23, 16 * (s(49) & 7) + s(50));
    setSlider(panel, 21, s(46));
    setSlider(panel, 22, s(48));
    setSlider(panel, 29, s(39));
    setSlider(panel, 30, s(41));
    setSlider(panel, 31, s(43));
    setSlider(panel, 32, s(40));
    setSlider(panel, 33, s(42));
    setSlider(panel, 34, s(44));
    setSlider(panel, 35, s(45));
    setSlider(panel, 36, s(47));
    setSlider(panel, 37, s(52));
    panel.checks[7] = static_cast<std::int16_t>(bit(s(35), 4));
    panel.checks[8] = static_cast<std::int16_t>(bit(s(38), 8));
    panel.checks[5] = static_cast<std::int16_t>(bit(s(53), 8));
    panel.checks[6] = static_cast<std::int16_t>(bit(s(53), 4));
    return panel;
}

}  // namespace

std::vector<std::string> libraryTextNumbers(std::string_view text)
{
    std::vector<std::string> numbers = splitAtBlanks(text);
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
        if (digit < 0)
            return 0;
        value = std::min(kLargest, value * 16 + digit);
    }
    return static_cast<std::int16_t>(value);
}

DecodedVoice decodeLibraryText(std::string_view text, TokenBuffer& tokens, VoiceBuffer& voice)
{
    const std::vector<std::string> numbers = libraryTextNumbers(text);
    const std::size_t filled = std::min(numbers.size(), tokens.size() - 1);
    for (std::size_t k = 1; k <= filled; ++k)
        tokens[k] = std::string(kHexPrefix) + numbers[k - 1];
    for (std::size_t k = 1; k < tokens.size(); ++k)
        voice[k] = tokenValue(tokens[k]);
    return {panelFromSlots(voice), voiceChecksum(voice)};
}

}  // namespace velmora

#include "control_names.h"

#include <algorithm>
#include <array>

namespace velmora {
namespace {

constexpr std::array<ControlName, 48> kNames{{
    {"combobank", "global.bank"},
    {"HScroll1", "modulator.fine_detune"},
    {"HScroll2", "carrier.fine_detune"},
    {"Check1", "modulator.coarse_detune"},
    {"Check2", "carrier.coarse_detune"},
    {"HScroll3", "modulator.frequency_multiple"},
    {"HScroll4", "carrier.frequency_multiple"},
    {"HScroll5", "modulator.level_key_scaling_high"},
    {"HScroll6", "carrier.level_key_scaling_high"},
    {"HScroll7", "modulator.level_key_scaling_low"},
    {"HScroll8", "carrier.level_key_scaling_low"},
    {"HScroll9", "modulator.rate_key_scaling"},
    {"HScroll10", "carrier.rate_key_scaling"},
    {"Check3", "modulator.amplitude_modulation"},
    {"Check4", "carrier.amplitude_modulation"},
    {"HScroll24", "modulator.total_level"},
    {"HScroll25", "carrier.total_level"},
    {"Combo2", "modulator.wave"},
    {"Combo3", "carrier.wave"},
    {"HScroll11", "modulator.attack_rate"},
    {"HScroll12", "carrier.attack_rate"},
    {"HScroll13", "modulator.first_decay_rate"},
    {"HScroll14", "carrier.first_decay_rate"},
    {"HScroll17", "modulator.first_decay_level"},
    {"HScroll18", "carrier.first_decay_level"},
    {"HScroll15", "modulator.second_decay_rate"},
    {"HScroll16", "carrier.second_decay_rate"},
    {"HScroll19", "modulator.release_rate"},
    {"HScroll20", "carrier.release_rate"},
    {"HScroll21", "modulator.sustain_release_rate"},
    {"HScroll22", "carrier.sustain_release_rate"},
    {"HScroll26", "modulator.feedback"},
    {"Check5", "global.vibrato"},
    {"Check6", "global.sustain"},
    {"HScroll23", "global.vibrato_delay"},
    {"HScroll27", "global.pitch_modulation_sensitivity"},
    {"HScroll28", "global.amplitude_modulation_sensitivity"},
    {"HScroll29", "unknown.d17_high"},
    {"HScroll32", "unknown.d17_low"},
    {"HScroll37", "unknown.d23_low"},
    {"HScroll30", "unknown.d18_high"},
    {"HScroll33", "unknown.d18_low"},
    {"Check7", "unknown.d15_high_bit2"},
    {"HScroll31", "unknown.d19_high"},
    {"HScroll34", "unknown.d19_low"},
    {"Check8", "unknown.d16_low_bit3"},
    {"HScroll35", "unknown.d20_high"},
    {"HScroll36", "unknown.d21_high"},
}};

char lowered(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return lowered(x) == lowered(y); });
}

}  // namespace

std::span<const ControlName> controlNames()
{
    return kNames;
}

std::string_view readableName(const ControlSpec& control)
{
    const auto found = std::ranges::find(kNames, control.name, &ControlName::control);
    return found == kNames.end() ? std::string_view{} : found->readable;
}

const ControlSpec* findControlByAnyName(std::string_view name)
{
    const auto found = std::ranges::find(kNames, name, &ControlName::readable);
    return findControl(found == kNames.end() ? name : found->control);
}

std::optional<int> itemIndexIgnoringCase(std::span<const std::string_view> items, std::string_view text)
{
    const auto found = std::ranges::find_if(items, [text](std::string_view item) { return equalIgnoringCase(item, text); });
    if (found == items.end())
        return std::nullopt;
    return static_cast<int>(found - items.begin());
}

std::string itemsInWords(std::span<const std::string_view> items)
{
    std::string words;
    for (const std::string_view item : items)
        words += (words.empty() ? "" : ", ") + std::string(item);
    return words;
}

}  // namespace velmora

/*
 * Compares two panel snapshots control by control as the text a user reads, and copies single
 * controls or named groups of controls from one snapshot onto another. A group is decided from a
 * control's readable name: by prefix for the modulator, carrier and global groups, and by suffix
 * for the envelope group. Because of this, one control can belong to two groups.
 */
#include "voice_compare.h"

#include <algorithm>
#include <array>

namespace velmora {
namespace {

// A check box reads "on" for any nonzero number. A kind outside the switch gives an empty text.
std::string valueText(const PanelSnapshot& panel, const ControlSpec& control)
{
    switch (control.kind) {
    case ControlKind::Slider:
        return std::to_string(numberOf(panel, control));
    case ControlKind::CheckBox:
        return numberOf(panel, control) != 0 ? "on" : "off";
    case ControlKind::ComboBox:
        return textOf(panel, control);
    }
    return {};
}

// The envelope's parameters, by the end of their readable names.
constexpr std::array<std::string_view, 6> kEnvelopeParts{".attack_rate",       ".first_decay_rate",
                                                          ".first_decay_level", ".second_decay_rate",
                                                          ".release_rate",      ".sustain_release_rate"};

struct GroupName {
    std::string_view name;
    ParameterGroup group;
};

constexpr std::array kGroupNames{
    GroupName{"modulator", ParameterGroup::Modulator},
    GroupName{"carrier", ParameterGroup::Carrier},
    GroupName{"envelopes", ParameterGroup::Envelopes},
    GroupName{"global", ParameterGroup::Global},
};

}  // namespace

std::vector<ComparedParameter> compareVoices(const PanelSnapshot& first, const PanelSnapshot& second)
{
    std::vector<ComparedParameter> rows;
    for (const ControlSpec& control : panelControls()) {
        std::string a = valueText(first, control);
        std::string b = valueText(second, control);
        // Rows differ only when their texts differ, so check box values 1 and 2 both read "on" and
        // count as equal.
        const bool differs = a != b;
        rows.push_back({&control, std::move(a), std::move(b), differs});
    }
    return rows;
}

std::optional<ParameterGroup> parameterGroupNamed(std::string_view name)
{
    // The search matches on each entry's name. "all" and any unknown name give nothing, so All is
    // reachable only as the enum value.
    const auto found = std::ranges::find(kGroupNames, name, &GroupName::name);
    return found == kGroupNames.end() ? std::nullopt : std::optional<ParameterGroup>(found->group);
}

bool inGroup(const ControlSpec& control, ParameterGroup group)
{
    const std::string_view name = control.readable;
    switch (group) {
    case ParameterGroup::Modulator:
        return name.starts_with("modulator.");
    case ParameterGroup::Carrier:
        return name.starts_with("carrier.");
    case ParameterGroup::Envelopes:
        // Matching is by suffix, so "modulator.attack_rate" is in both Modulator and Envelopes.
        return std::ranges::any_of(kEnvelopeParts, [name](std::string_view part) { return name.ends_with(part); });
    case ParameterGroup::Global:
        return name.starts_with("global.");
    case ParameterGroup::All:
        return true;
    }
    return false;
}

PanelSnapshot withControlFrom(PanelSnapshot onto, const PanelSnapshot& from, const ControlSpec& control)
{
    // A combo box is copied as its text, and every other kind as its number.
    if (control.kind == ControlKind::ComboBox)
        textOf(onto, control) = textOf(from, control);
    else
        numberOf(onto, control) = numberOf(from, control);
    // `onto` is a by-value copy, so the caller's snapshot is left unchanged.
    return onto;
}

PanelSnapshot withGroupFrom(PanelSnapshot onto, const PanelSnapshot& from, ParameterGroup group)
{
    for (const ControlSpec& control : panelControls())
        if (inGroup(control, group) && control.readable != "global.bank")
            onto = withControlFrom(std::move(onto), from, control);
    return onto;
}

}  // namespace velmora

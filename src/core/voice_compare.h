#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panel.h"

namespace velmora {

// One control of two voices side by side: its values as a user reads them.
struct ComparedParameter {
    const ControlSpec* control;
    std::string first;
    std::string second;
    bool differs;
};

// Every control of the panel, in the panel's order, for voices `first` and `second`.
std::vector<ComparedParameter> compareVoices(const PanelSnapshot& first, const PanelSnapshot& second);

// The groups of parameters a lock may name or a copy may take, by their
// readable names: "modulator.*", "carrier.*", the rates and decay levels of
// both envelopes, "global.*", and all of them (which no lock names).
enum class ParameterGroup { Modulator, Carrier, Envelopes, Global, All };

// "modulator", "carrier", "envelopes" or "global".
std::optional<ParameterGroup> parameterGroupNamed(std::string_view name);
bool inGroup(const ControlSpec& control, ParameterGroup group);

// `onto` with the controls of `group` (or the one control) taken from
// `from`. The bank is where a voice goes rather than how it sounds: no
// group carries it, only a copy of that one control.
PanelSnapshot withGroupFrom(PanelSnapshot onto, const PanelSnapshot& from, ParameterGroup group);
PanelSnapshot withControlFrom(PanelSnapshot onto, const PanelSnapshot& from, const ControlSpec& control);

}  // namespace velmora

#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/panel.h"
#include "core/voice_compare.h"

namespace velmora {


// The controls a variation changes: every sound parameter; the bank and the
// unknown parameters stay as they are.
bool isSoundParameter(const ControlSpec& control);

// Each unlocked sound parameter moved by at most `amount` (0 to 1) of its
// range, in either direction, one draw (0 <= r < 1) a control in the
// panel's order; a list moves by whole items, a switch flips only when the
// amount reaches half its range.
PanelSnapshot mutatedPanel(const PanelSnapshot& panel, double amount,
                           const std::function<bool(const ControlSpec&)>& locked, const std::function<double()>& draw);

// What the user keeps from change: whole groups and single controls.
struct ParameterLocks {
    std::vector<ParameterGroup> groups;
    std::vector<const ControlSpec*> controls;

    bool locked(const ControlSpec& control) const;
    bool empty() const { return groups.empty() && controls.empty(); }
};

// `changed` with every locked control given back its value in `before`.
PanelSnapshot keepingLocked(const PanelSnapshot& before, PanelSnapshot changed, const ParameterLocks& locks);

// A child of two parents: each unlocked sound parameter from one or the other
// by a draw (0 <= r < 1: A's below one half); locked ones and all others A's.
PanelSnapshot crossedPanel(const PanelSnapshot& a, const PanelSnapshot& b,
                           const std::function<bool(const ControlSpec&)>& locked, const std::function<double()>& draw);

// Between A (at 0) and B (at 1): numbers in proportion, rounded; lists and
// switches A's below the middle and B's from it on.
PanelSnapshot morphedPanel(const PanelSnapshot& a, const PanelSnapshot& b, double at);

}  // namespace velmora

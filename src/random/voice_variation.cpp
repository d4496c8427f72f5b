/*
 * Derives new panel snapshots from existing ones: a random mutation of one panel, a random cross
 * of two, a linear morph between two, and the return of locked controls after any change. Each
 * walks panelControls() in order, reading lists as text and other controls as numbers. The random
 * ones take one draw for each unlocked sound parameter, so the same draw sequence gives the same
 * result.
 */
#include "voice_variation.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora {
namespace {

bool isList(const ControlSpec& control)
{
    return !control.items.empty();
}

// Where a list's text stands in it, its first item for a text that is none of them.
int listPosition(const PanelSnapshot& panel, const ControlSpec& control)
{
    return std::max(0, itemIndex(control.items, textOf(panel, control)));
}

}  // namespace

bool isSoundParameter(const ControlSpec& control)
{
    return !control.readable.starts_with("unknown.") && control.readable != "global.bank";
}

PanelSnapshot mutatedPanel(const PanelSnapshot& panel, double amount,
                           const std::function<bool(const ControlSpec&)>& locked, const std::function<double()>& draw)
{
    PanelSnapshot mutated = panel;
    const double share = std::clamp(amount, 0.0, 1.0);
    for (const ControlSpec& control : panelControls()) {
        if (!isSoundParameter(control) || locked(control))
            continue;
        // With amount 0.2 and a draw of 0.9 the offset is 0.16; on a 0 to 15 slider that is
        // lround(2.4) = 2 steps up, then clamped to the range.
        const double offset = (2.0 * draw() - 1.0) * share;  // -share .. share of the range
        if (isList(control)) {
            const int last = static_cast<int>(control.items.size()) - 1;
            // A list's offset is scaled by its last index: with four items, an offset of 0.4 moves
            // lround(1.2) = 1 item from the original panel's position.
            const int moved = std::clamp(listPosition(panel, control) + static_cast<int>(std::lround(offset * last)), 0, last);
            textOf(mutated, control) = std::string(control.items[static_cast<std::size_t>(moved)]);
            continue;
        }
        const int range = control.max - control.min;
        const long moved = numberOf(panel, control) + std::lround(offset * range);
        numberOf(mutated, control) = static_cast<std::int16_t>(std::clamp<long>(moved, control.min, control.max));
    }
    return mutated;
}

namespace {

// One control's value, list text or number, from one panel to another.
void copyControl(const PanelSnapshot& from, PanelSnapshot& to, const ControlSpec& control)
{
    if (isList(control))
        textOf(to, control) = textOf(from, control);
    else
        numberOf(to, control) = numberOf(from, control);
}

}  // namespace

bool ParameterLocks::locked(const ControlSpec& control) const
{
    // Single controls match by address, so a lock must point at the entry panelControls() holds,
    // not at a copy of it.
    return std::ranges::find(controls, &control) != controls.end() ||
           std::ranges::any_of(groups, [&](ParameterGroup group) { return inGroup(control, group); });
}

PanelSnapshot keepingLocked(const PanelSnapshot& before, PanelSnapshot changed, const ParameterLocks& locks)
{
    for (const ControlSpec& control : panelControls())
        if (locks.locked(control))
            copyControl(before, changed, control);
    return changed;
}

PanelSnapshot crossedPanel(const PanelSnapshot& a, const PanelSnapshot& b,
                           const std::function<bool(const ControlSpec&)>& locked, const std::function<double()>& draw)
{
    PanelSnapshot child = a;
    for (const ControlSpec& control : panelControls()) {
        // The draw comes last, so locked controls and controls that are not sound parameters
        // consume no draw.
        if (isSoundParameter(control) && !locked(control) && draw() >= 0.5)
            copyControl(b, child, control);
    }
    return child;
}

PanelSnapshot morphedPanel(const PanelSnapshot& a, const PanelSnapshot& b, double at)
{
    const double t = std::clamp(at, 0.0, 1.0);
    // Starting from the nearer parent gives lists and switches the value from their side of the
    // middle; at exactly 0.5 that is B.
    const PanelSnapshot& nearer = t < 0.5 ? a : b;
    PanelSnapshot morphed = nearer;
    for (const ControlSpec& control : panelControls()) {
        // Switches (a range of one) and lists change over at the middle; levels and rates glide.
        if (isList(control) || control.max - control.min <= 1)
            continue;
        // For 10 and 20 at 0.25 this is 12.5, which lround takes to 13.
        const double between = numberOf(a, control) + (numberOf(b, control) - numberOf(a, control)) * t;
        numberOf(morphed, control) = static_cast<std::int16_t>(std::lround(between));
    }
    return morphed;
}

}  // namespace velmora

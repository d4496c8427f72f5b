/*
 * Finds panel controls and list items by name and joins list items into words. A control is looked
 * up by its readable name first, matched exactly, and otherwise through findControl; a list item
 * matches text with only the letters A to Z compared without case, so every other byte must match
 * exactly.
 */
#include "control_names.h"

#include <algorithm>

namespace velmora {
namespace {

char lowered(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return lowered(x) == lowered(y); });
}

}  // namespace

const ControlSpec* findControlByAnyName(std::string_view name)
{
    const auto controls = panelControls();
    const auto found = std::ranges::find(controls, name, &ControlSpec::readable);
    return found == controls.end() ? findControl(name) : &*found;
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

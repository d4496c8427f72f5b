/*
 * Prints a line for each control of the panel: its object name and its readable name, each padded
 * to the widest of its kind with two spaces after, then the values it takes. The widths are found
 * in a first pass over panelControls and the lines printed in a second.
 */
#include "names_command.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "command_line.h"
#include "core/control_names.h"
#include "voice_tool.h"

namespace velmora {
namespace {

constexpr std::string_view kHelp = R"(Usage: velmora-voice names

names   Prints every control of the panel on a line of its own: its object
        name (as decode writes it), its readable name (as decode --readable
        writes it) and the values it takes. encode takes either name.
)";

// "-7 to 7", "0 or 1", or a list's items.
std::string valuesTaken(const ControlSpec& control)
{
    // A check box takes 0 or 1, a slider its range, and any other kind the words of its items
    // list.
    if (control.kind == ControlKind::CheckBox)
        return "0 or 1";
    if (control.kind == ControlKind::Slider)
        return std::to_string(control.min) + " to " + std::to_string(control.max);
    return itemsInWords(control.items);
}

// Pads with spaces and never cuts: text longer than width is returned whole.
std::string padded(std::string_view text, std::size_t width)
{
    std::string cell(text);
    cell.resize(std::max(width, text.size()), ' ');
    return cell;
}

int printNames(std::span<const std::string> args, std::istream&, std::ostream& out, std::ostream&)
{
    // Any argument at all is refused, the first one named.
    if (!args.empty())
        throw UsageError("names takes no arguments, not \"" + args.front() + "\"");
    // Widths are measured before anything is printed: with object names "op1" and "carrierLevel"
    // the width is 12, and "op1" gets nine spaces before the gap.
    std::size_t objectWidth = 0;
    std::size_t readableWidth = 0;
    for (const ControlSpec& control : panelControls()) {
        objectWidth = std::max(objectWidth, control.name.size());
        readableWidth = std::max(readableWidth, readableName(control).size());
    }
    for (const ControlSpec& control : panelControls())
        out << padded(control.name, objectWidth) << "  " << padded(readableName(control), readableWidth) << "  "
            << valuesTaken(control) << '\n';
    return kExitSuccess;
}

}  // namespace

ToolCommand namesCommand()
{
    return {"names", printNames, kHelp};
}

}  // namespace velmora

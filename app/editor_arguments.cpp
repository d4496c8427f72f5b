/*
 * Reads the editor's command line in two steps. withoutToolkitOptions first drops Qt's own
 * options, then parseEditorArguments splits what is left into a request, the files and the first
 * unknown option. In both steps "--" ends the options. editorHelp and editorVersion give the texts
 * for --help and --version, and the build must define VELMORA_VERSION.
 */
#include "editor_arguments.h"

#include <algorithm>
#include <array>
#include <string_view>

#ifndef VELMORA_VERSION
#error "VELMORA_VERSION must name the project's version"
#endif

namespace velmora {
namespace {

constexpr std::string_view kEndOfOptions = "--";

// Matches whole words only, so "--help=1" does not ask for help.
bool asksFor(std::span<const std::string> args, std::initializer_list<std::string_view> options)
{
    return std::ranges::any_of(args, [options](const std::string& arg) {
        return std::ranges::find(options, std::string_view(arg)) != options.end();
    });
}

// "-" alone would be standard input, which the editor cannot open: it counts as an option.
bool isOption(const std::string& arg)
{
    return arg.starts_with('-');
}

}  // namespace

// {"a.syx", "-x", "-y", "--", "--help"} gives the files a.syx and --help, and the unknown option
// "-x". Help and version are looked for only before "--".
EditorArguments parseEditorArguments(std::span<const std::string> args)
{
    // Everything after "--" is a file, even a file named "--help".
    const auto end = std::ranges::find(args, kEndOfOptions);
    const std::span<const std::string> options(args.begin(), end);
    // Help is tested first, so "--version --help" prints the help.
    if (asksFor(options, {"--help", "-h"}))
        return {.request = EditorArguments::Request::Help};
    if (asksFor(options, {"--version"}))
        return {.request = EditorArguments::Request::Version};

    EditorArguments arguments;
    for (const std::string& arg : options) {
        if (!isOption(arg))
            arguments.files.push_back(arg);
        else if (!arguments.unknownOption)
            arguments.unknownOption = arg;
    }
    if (end != args.end())
        arguments.files.insert(arguments.files.end(), end + 1, args.end());
    return arguments;
}

// {"-style", "fusion", "a.syx"} gives {"a.syx"}. "--style=fusion" goes as one word, and so does
// "-reverse". "-" alone is kept and later counts as unknown.
std::vector<std::string> withoutToolkitOptions(std::span<const std::string> args)
{
    // Qt's own options of QApplication and QGuiApplication, with one or two dashes.
    static const std::array<std::string_view, 14> withValue{
        "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry", "qwindowtitle",
        "title", "qwindowicon", "icon", "style", "stylesheet", "display", "session"};
    static const std::array<std::string_view, 6> alone{"reverse", "widgetcount", "nograb", "dograb", "sync",
                                                       "testability"};
    std::vector<std::string> left;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // "--" and all after it are kept, so that parseEditorArguments still sees where the
            // files start.
            left.insert(left.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        std::string_view name(arg);
        if (name.starts_with("--"))
            name.remove_prefix(2);
        else if (name.starts_with('-'))
            name.remove_prefix(1);
        else {
            left.push_back(arg);
            continue;
        }
        const std::string_view bare = name.substr(0, name.find('='));
        if (std::ranges::find(withValue, bare) != withValue.end()) {
            // With no "=value", the next word is the value and is skipped. If the option is the
            // last word, i passes the end and the loop stops.
            if (bare.size() == name.size())
                ++i;  // its value follows as the next word
            continue;
        }
        // Compared on the whole name, so "-sync=1" is kept.
        if (std::ranges::find(alone, name) == alone.end())
            left.push_back(arg);
    }
    return left;
}

std::string editorHelp()
{
    return R"(Usage: velmora [FILE.syx...]
       velmora --help | --version

VELMORA edits the user voices of the Yamaha PSS-480, PSS-580, PSS-680 and
PSS-780 keyboards: a panel of sliders, a library of System Exclusive
messages, and sending and receiving voices over MIDI.

Each FILE is opened into the library after start-up, as "Open SysEx" opens
it. A FILE whose name starts with "-" follows "--".

Options:
  -h, --help     print this help and exit
  --version      print the version and exit

Qt's own options, such as -platform or -style, are understood as well.
velmora-voice reads and writes voices as text on the command line.
)";
}

std::string editorVersion()
{
    // Ends in a newline, as it is printed with fputs.
    return std::string("velmora ") + VELMORA_VERSION + "\n";
}

}  // namespace velmora

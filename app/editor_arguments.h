#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmora {

// What the editor's command line asks for.
struct EditorArguments {
    enum class Request { Run, Help, Version };

    Request request = Request::Run;
    std::vector<std::string> files{};         // .syx files to open into the list, in order
    std::optional<std::string> unknownOption{};  // the first option the editor does not know
};

// Reads the arguments after the program's name. --help and --version win over
// anything else, so both answer before a display is looked for; the toolkit's
// own options (-platform ...) are to be taken out before the files are read.
EditorArguments parseEditorArguments(std::span<const std::string> args);

// The arguments with the toolkit's own options (and their values) taken
// out, as the toolkit itself takes them: so that the command line can be
// judged before a display is looked for.
std::vector<std::string> withoutToolkitOptions(std::span<const std::string> args);

// What velmora --help and --version print.
std::string editorHelp();
std::string editorVersion();

}  // namespace velmora

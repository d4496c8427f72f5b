/*
 * Turns the velmora-voice argument list into a VoiceToolCommand and supplies the help text shown
 * for it. Help and version requests are looked for anywhere in the arguments before anything else
 * is checked. The first word then picks the action. The remaining words are read in order as
 * flags, "-o" with its value, and input names. Last, combinations that make no sense together are
 * refused with a UsageError.
 */
#include "command_line.h"

#include <algorithm>
#include <string_view>

#include "tool_commands.h"

namespace velmora {
namespace {

using Action = VoiceToolCommand::Action;

// A plain scan over every argument, so "--help" is found even after a command or in the place of
// -o's value.
bool asksFor(std::span<const std::string> args, std::string_view option)
{
    return std::ranges::find(args, option) != args.end();
}

// Only "decode" and "encode" are commands here; any other first word throws a UsageError that
// lists the known commands.
Action actionNamed(const std::string& name)
{
    if (name == "decode")
        return Action::Decode;
    if (name == "encode")
        return Action::Encode;
    throw UsageError("unknown command \"" + name + "\"; the commands are " + commandsInWords());
}

// "-" alone names standard input; any other word starting with '-' is an option.
bool isOption(const std::string& arg)
{
    return arg.size() > 1 && arg.starts_with('-');
}

}  // namespace

VoiceToolCommand parseVoiceToolCommand(std::span<const std::string> args)
{
    // Tested before the empty check and before the command word is read, so "decode --help" and a
    // bare "--help" both give help, and help wins over --version.
    if (asksFor(args, "--help") || asksFor(args, "-h"))
        return {.action = Action::Help};
    if (asksFor(args, "--version"))
        return {.action = Action::Version};
    if (args.empty())
        throw UsageError("no command given; the commands are " + commandsInWords());

    VoiceToolCommand command{.action = actionNamed(args[0])};
    // --strict and --readable are only matched when decoding; under encode they fall through to
    // isOption and are refused as unknown options.
    const bool decoding = command.action == Action::Decode;
    bool inputNamed = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--hex") {
            command.hex = true;
        } else if (arg == "--strict" && decoding) {
            command.strict = true;
        } else if (arg == "--readable" && decoding) {
            command.readable = true;
        } else if (arg == "-o") {
            // The pre-increment moves past "-o" onto its value, which is taken as given even if it
            // starts with '-'. When "-o" is the last word this throws. A repeated -o keeps the
            // last value.
            if (++i == args.size())
                throw UsageError("-o needs the name of the file to write");
            command.output = args[i];
        } else if (isOption(arg)) {
            throw UsageError("unknown option \"" + arg + "\" for " + args[0]);
        } else if (inputNamed) {
            command.moreInputs.push_back(arg);
        } else {
            command.input = arg;
            inputNamed = true;
        }
    }
    const bool several = !command.moreInputs.empty();
    // For decode, -o names a folder, so it is refused unless there are at least two inputs.
    if (decoding && command.output && !several)
        throw UsageError("decode prints its voice; -o names a folder only for several inputs");
    // With several inputs, "-" for standard input is refused whether it is the first input or a
    // later one.
    if (several && (command.input == "-" || std::ranges::count(command.moreInputs, std::string("-")) > 0))
        throw UsageError("several inputs are files: standard input (\"-\") is for one");
    return command;
}

std::string voiceToolHelp()
{
    // A raw string literal, so the quotes and line breaks in the text come out exactly as written.
    return R"(Usage: velmora-voice decode [--hex] [--strict] [--readable] [FILE|-]
       velmora-voice decode [--hex] [--strict] [--readable] [-o FOLDER] FILE FILE...
       velmora-voice encode [--hex] [-o FILE] [FILE|-]
       velmora-voice encode [--hex] [-o FOLDER] FILE FILE...
       velmora-voice --help | --version

Reads and writes the voices of the VELMORA editor as text.

decode  Reads a voice dump, as the raw bytes of a .syx file or with --hex as
        one line of hex text ("F0 43 76 ..."), and decodes it as the editor
        does when a library entry holding it is clicked right after start-up.
        Prints one JSON object:
          "controls"  every control of the panel by name: "combobank",
                      "Combo2" and "Combo3" as texts, HScroll1 to HScroll37
                      and Check1 to Check8 as whole numbers;
          "checksum"  the checksum the editor shows after "CheckSumm = ";
          "slots"     an array of the 72 slot values, slot 1 first.
        --readable names the controls in words, as "modulator.total_level"
        for HScroll24 (velmora-voice names prints them all).
        A message that is not a voice dump (not 72 bytes, not F0 43 76 ... F7,
        or a wrong checksum) is decoded all the same with a warning; --strict
        refuses it. A message of 200 or more characters of hex text is always
        refused, as the editor refuses it.

encode  Reads a JSON object of the same shape and packs it as "Editor to
        Message" does. Controls may be named either way, but each only once.
        A list text must be one of its list's items, in any case ("bank 2"
        is "BANK 2"); any other text is refused. Controls left out keep their
        start-up values, which pack as 0 and as each list's first item.
        "checksum" is ignored. "slots", when given, is an array of 72 values
        of which only the carried slots (4, 5, 51 and 54 to 70) are read,
        each 0 to 255; packing rebuilds the others.
        Writes the 72 bytes raw, or with --hex as hex text and a newline, to
        standard output or with -o to FILE. FILE is replaced only once the
        whole voice is written; until then it keeps what it held.

The input is standard input when FILE is "-" or left out.

Several FILEs are read in one run, each on its own: with -o FOLDER each
gives a file there named after it (decode: NAME.json; encode: NAME.syx, or
NAME.hex with --hex); without -o, decode prints each voice as one line of
JSON and encode writes each voice in turn. A refused input is said on
standard error with its name, and the others go on (exit status 1).

Exit status: 0 on success; 1 when the input is refused (a message too long to
be a voice, with --strict one that is no voice dump, JSON that does not parse
or is longer than 1 MiB, an unknown key or control, a control given twice, a
value outside its range, a text that is none of its list's items, a file or
standard output that cannot be read or written); 2 for a command line
velmora-voice does not understand.
)";
}

// Moves i onto the option's value and returns that value by reference into args. The caller's loop
// increment then steps past it. If the option is the last argument, this throws a UsageError
// naming the option.
const std::string& optionValue(std::span<const std::string> args, std::size_t& i)
{
    const std::string& option = args[i];
    if (++i == args.size())
        throw UsageError(option + " needs a value");
    return args[i];
}

}  // namespace velmora

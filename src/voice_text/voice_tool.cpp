#include "voice_tool.h"


#include <cerrno>
#include <filesystem>
#include <set>
#include <sstream>
#include <cstdint>
#include <fstream>
#include <istream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "command_line.h"
#include "core/pack.h"
#include "core/unpack.h"
#include "library/file_replace.h"
#include "library/hex_text.h"
#include "tool_commands.h"
#include "voice_dump_check.h"
#include "voice_json.h"

#ifndef VELMORA_VERSION
#error "VELMORA_VERSION must name the project's version"
#endif

namespace velmora {
namespace {

constexpr std::string_view kProgram = "velmora-voice";
constexpr std::string_view kStandardStream = "-";

std::string inQuotes(const std::string& text)
{
    return '"' + text + '"';
}

// The most of an input that can make a voice. Reading stops one byte beyond it
// and refuses, so a huge file or an endless pipe costs no more than a voice.
struct InputLimit {
    std::size_t bytes;
    std::string refusal;  // why more is refused
};

// A raw dump: its hex text gives every byte at least a digit and a blank, so
// one of more bytes than this is longer than the editor decodes.
InputLimit rawDumpLimit()
{
    constexpr std::size_t kLongestDump = (kLongestDecodableText + 1) / 2;
    return {kLongestDump, "the message is too long to be a voice: it has more than " + std::to_string(kLongestDump) +
                              " bytes, so its hex text would have " + std::to_string(kLongestDecodableText + 1) +
                              " characters or more"};
}

// One line of hex text that can decode, and its line break ("\r\n" at most).
InputLimit hexTextLimit()
{
    constexpr std::size_t kLongestLineBreak = 2;
    return {kLongestDecodableText + kLongestLineBreak,
            "the message is too long to be a voice: the input has more than " +
                std::to_string(kLongestDecodableText) + " characters of hex text and a line break"};
}

// A voice as JSON takes under 2 KiB; this leaves room for any layout.
InputLimit jsonLimit()
{
    constexpr std::size_t kLargestJson = std::size_t{1} << 20;
    return {kLargestJson, "the input is too long to be a voice: it has more than " + std::to_string(kLargestJson) +
                              " bytes"};
}

// At most `limit` bytes and one more, which shows that there is more.
std::string readAtMost(std::istream& stream, std::size_t limit, const std::string& streamName)
{
    std::string input(limit + 1, '\0');
    errno = 0;
    stream.read(input.data(), static_cast<std::streamsize>(input.size()));
    if (stream.bad())  // a folder, or a failing disk
        throw Refusal("cannot read " + streamName + systemReason());
    input.resize(static_cast<std::size_t>(stream.gcount()));
    return input;
}

std::string readInput(const std::string& name, std::istream& in, const InputLimit& limit)
{
    std::string input;
    if (name == kStandardStream) {
        input = readAtMost(in, limit.bytes, "standard input");
    } else {
        errno = 0;
        std::ifstream file(name, std::ios::binary);
        if (!file)
            throw Refusal("cannot read " + inQuotes(name) + systemReason());
        input = readAtMost(file, limit.bytes, inQuotes(name));
    }
    if (input.size() > limit.bytes)
        throw Refusal(limit.refusal);
    return input;
}

[[noreturn]] void refuseWriting(const std::string& name)
{
    throw Refusal("cannot write " + name + systemReason());
}

// Nothing is written until the whole output is ready, so a refused input leaves no file behind.
void writeOutput(const std::optional<std::string>& name, const std::string& bytes, std::ostream& out)
{
    if (name) {
        if (const std::optional<std::string> failure = replaceFile(*name, bytes))
            throw Refusal("cannot write " + inQuotes(*name) + *failure);
    }
    else
        out << bytes;  // checked once the run is over, as every output is
}

// Standard output may be a full disk: what it could not take is a refusal.
void refuseUnwritten(std::ostream& out)
{
    errno = 0;
    if (!out.flush())
        refuseWriting("standard output");
}

// --hex takes one line; its line break is no part of the text.
std::string singleLine(std::string input)
{
    while (!input.empty() && (input.back() == '\n' || input.back() == '\r'))
        input.pop_back();
    if (input.find('\n') != std::string::npos)
        throw Refusal("--hex reads one line of hex text, and the input has more");
    return input;
}

// The library text a .syx file's bytes become when the editor opens it.
std::string libraryTextOfBytes(const std::string& raw)
{
    const std::vector<std::uint8_t> bytes(raw.begin(), raw.end());
    return BytesToHexText(bytes);
}

void refuseTooLong(const std::string& text)
{
    if (text.size() > kLongestDecodableText)
        throw Refusal("the message is too long to be a voice: its hex text has " + std::to_string(text.size()) +
                      " characters, and the editor decodes only fewer than " +
                      std::to_string(kLongestDecodableText + 1));
}

// The voice's JSON: indented by two, or on one line for a run of several inputs.
std::string decodedJson(const VoiceToolCommand& command, std::istream& in, std::ostream& err, int indent)
{
    const std::string input = readInput(command.input, in, command.hex ? hexTextLimit() : rawDumpLimit());
    const std::string text = command.hex ? singleLine(input) : libraryTextOfBytes(input);
    refuseTooLong(text);
    if (const auto problem = voiceDumpProblem(text)) {
        if (command.strict)
            throw Refusal("not a voice dump: " + *problem);
        err << kProgram << ": warning: not a voice dump: " << *problem << "; decoded all the same\n";
    }
    // As in a freshly started editor: nothing decoded before.
    TokenBuffer tokens;
    VoiceBuffer voice{};
    const DecodedVoice decoded = decodeLibraryText(text, tokens, voice);
    const ControlNaming naming = command.readable ? ControlNaming::Readable : ControlNaming::ObjectNames;
    return voiceJson(decoded, voice, naming).dump(indent) + '\n';
}

int decode(const VoiceToolCommand& command, std::istream& in, std::ostream& out, std::ostream& err)
{
    out << decodedJson(command, in, err, 2);
    return kExitSuccess;
}

std::string rawBytes(const VoiceBuffer& voice)
{
    const std::vector<std::uint8_t> bytes = dumpBytes(voice);
    return {bytes.begin(), bytes.end()};
}

std::string encodedBytes(const VoiceToolCommand& command, std::istream& in)
{
    VoiceToPack voice;
    try {
        voice = voiceFromJsonText(readInput(command.input, in, jsonLimit()));
    } catch (const VoiceJsonError& error) {
        throw Refusal(error.what());
    }
    packVoice(voice.panel, voice.voice);
    return command.hex ? dumpHexText(voice.voice) + '\n' : rawBytes(voice.voice);
}

int encode(const VoiceToolCommand& command, std::istream& in, std::ostream& out)
{
    writeOutput(command.output, encodedBytes(command, in), out);
    return kExitSuccess;
}

// Where an input's output goes in the folder -o names: its name, another ending.
std::string outputIn(const std::string& folder, const std::string& input, const char* ending)
{
    return (std::filesystem::path(folder) / std::filesystem::path(input).stem()).string() + ending;
}

// Several inputs, one at a time: a refused one is said with its name, and the rest go on.
int runEach(const VoiceToolCommand& command, std::istream& in, std::ostream& out, std::ostream& err)
{
    const bool decoding = command.action == VoiceToolCommand::Action::Decode;
    const char* ending = decoding ? ".json" : command.hex ? ".hex" : ".syx";
    if (command.output && !std::filesystem::is_directory(*command.output))
        throw Refusal("-o " + inQuotes(*command.output) + " is no folder: several inputs write a file each into one");
    std::vector<std::string> inputs{command.input};
    inputs.insert(inputs.end(), command.moreInputs.begin(), command.moreInputs.end());
    std::set<std::string> written;
    int status = kExitSuccess;
    for (const std::string& input : inputs) {
        VoiceToolCommand one = command;
        one.input = input;
        one.moreInputs.clear();
        try {
            std::ostringstream warnings;
            const std::string bytes = decoding ? decodedJson(one, in, warnings, command.output ? 2 : -1) : encodedBytes(one, in);
            // A warning names its input, as a refusal does.
            if (const std::string warning = warnings.str(); !warning.empty())
                err << kProgram << ": " << input << ": " << warning.substr(kProgram.size() + 2);
            if (!command.output) {
                out << bytes;
                continue;
            }
            const std::string name = outputIn(*command.output, input, ending);
            if (!written.insert(name).second)
                throw Refusal("its output " + inQuotes(name) + " is an earlier input's: nothing written");
            writeOutput(name, bytes, out);
        } catch (const Refusal& refusal) {
            err << kProgram << ": " << input << ": " << refusal.what() << '\n';
            status = kExitRefused;
        }
    }
    return status;
}

// Every command answers --help with its own paragraph.
bool asksForHelp(std::span<const std::string> args)
{
    return std::ranges::any_of(args, [](const std::string& arg) { return arg == "--help" || arg == "-h"; });
}

int run(const VoiceToolCommand& command, std::istream& in, std::ostream& out, std::ostream& err)
{
    switch (command.action) {
    case VoiceToolCommand::Action::Help:
        out << voiceToolHelp();
        for (const ToolCommand& more : toolCommands())
            out << '\n' << more.help;
        return kExitSuccess;
    case VoiceToolCommand::Action::Version:
        out << kProgram << ' ' << VELMORA_VERSION << '\n';
        return kExitSuccess;
    case VoiceToolCommand::Action::Decode:
        return command.moreInputs.empty() ? decode(command, in, out, err) : runEach(command, in, out, err);
    case VoiceToolCommand::Action::Encode:
        return command.moreInputs.empty() ? encode(command, in, out) : runEach(command, in, out, err);
    }
    return kExitUsage;
}

}  // namespace

VoiceRead readVoice(const std::string& input, bool hex, std::istream& in)
{
    const std::string bytes = readInput(input, in, hex ? hexTextLimit() : rawDumpLimit());
    const std::string text = hex ? singleLine(bytes) : libraryTextOfBytes(bytes);
    refuseTooLong(text);
    if (const auto problem = voiceDumpProblem(text))
        throw Refusal((input == kStandardStream ? std::string("standard input") : inQuotes(input)) +
                      " is not a voice dump: " + *problem);
    TokenBuffer tokens;
    VoiceRead read{};
    read.panel = decodeLibraryText(text, tokens, read.voice).panel;
    return read;
}

std::string packedVoiceOutput(VoiceRead read, const PanelSnapshot& panel, bool hex)
{
    packVoice(panel, read.voice);
    return hex ? dumpHexText(read.voice) + '\n' : rawBytes(read.voice);
}

int runVoiceToolWith(std::span<const ToolCommand> commands, std::span<const std::string> args, std::istream& in,
                     std::ostream& out, std::ostream& err)
{
    const ToolCommandsInUse inUse(commands);
    try {
        const ToolCommand* more = args.empty() ? nullptr : findToolCommand(args.front());
        if (more && asksForHelp(args.subspan(1))) {
            out << more->help;
            refuseUnwritten(out);
            return kExitSuccess;
        }
        const int status = more ? more->run(args.subspan(1), in, out, err) : run(parseVoiceToolCommand(args), in, out, err);
        refuseUnwritten(out);
        return status;
    } catch (const UsageError& error) {
        err << kProgram << ": " << error.what() << " (see " << kProgram << " --help)\n";
        return kExitUsage;
    } catch (const Refusal& error) {
        err << kProgram << ": " << error.what() << '\n';
        return kExitRefused;
    } catch (const std::exception& error) {
        // Not expected, as running out of memory; still one line and no abort.
        err << kProgram << ": " << error.what() << '\n';
        return kExitRefused;
    }
}

}  // namespace velmora

#include "voice_tool.h"


#include <cerrno>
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

int decode(const VoiceToolCommand& command, std::istream& in, std::ostream& out, std::ostream& err)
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
    out << voiceJson(decoded, voice, naming).dump(2) << '\n';
    return kExitSuccess;
}

std::string rawBytes(const VoiceBuffer& voice)
{
    const std::vector<std::uint8_t> bytes = dumpBytes(voice);
    return {bytes.begin(), bytes.end()};
}

int encode(const VoiceToolCommand& command, std::istream& in, std::ostream& out)
{
    VoiceToPack voice;
    try {
        voice = voiceFromJsonText(readInput(command.input, in, jsonLimit()));
    } catch (const VoiceJsonError& error) {
        throw Refusal(error.what());
    }
    packVoice(voice.panel, voice.voice);
    writeOutput(command.output, command.hex ? dumpHexText(voice.voice) + '\n' : rawBytes(voice.voice), out);
    return kExitSuccess;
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
        return decode(command, in, out, err);
    case VoiceToolCommand::Action::Encode:
        return encode(command, in, out);
    }
    return kExitUsage;
}

}  // namespace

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

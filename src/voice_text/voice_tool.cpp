#include "voice_tool.h"

#include <cstdint>
#include <fstream>
#include <istream>
#include <iterator>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "core/pack.h"
#include "core/unpack.h"
#include "library/hex_text.h"
#include "voice_dump_check.h"
#include "voice_json.h"

#ifndef VELMORA_VERSION
#error "VELMORA_VERSION must name the project's version"
#endif

namespace velmora {
namespace {

constexpr std::string_view kProgram = "velmora-voice";
constexpr std::string_view kStandardStream = "-";

// Input or output refused: one line on standard error, exit status 1.
class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string wholeStream(std::istream& stream)
{
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

std::string readInput(const std::string& name, std::istream& in)
{
    if (name == kStandardStream)
        return wholeStream(in);
    std::ifstream file(name, std::ios::binary);
    if (!file)
        throw Refusal("cannot read \"" + name + "\"");
    return wholeStream(file);
}

// Nothing is written until the whole output is ready, so a refused input leaves no file behind.
void writeOutput(const std::optional<std::string>& name, const std::string& bytes, std::ostream& out)
{
    if (!name) {
        out << bytes;
        return;
    }
    std::ofstream file(*name, std::ios::binary | std::ios::trunc);
    if (!(file << bytes) || !file.flush())
        throw Refusal("cannot write \"" + *name + "\"");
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
    const std::string input = readInput(command.input, in);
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
    out << voiceJson(decoded, voice).dump(2) << '\n';
    return kExitSuccess;
}

std::string rawBytes(const VoiceBuffer& voice)
{
    std::string bytes;
    for (int slot = 1; slot <= kDumpLength; ++slot)
        bytes.push_back(static_cast<char>(voice[slot]));
    return bytes;
}

int encode(const VoiceToolCommand& command, std::istream& in, std::ostream& out)
{
    VoiceToPack voice;
    try {
        voice = voiceFromJsonText(readInput(command.input, in));
    } catch (const VoiceJsonError& error) {
        throw Refusal(error.what());
    }
    packVoice(voice.panel, voice.voice);
    writeOutput(command.output, command.hex ? dumpHexText(voice.voice) + '\n' : rawBytes(voice.voice), out);
    return kExitSuccess;
}

int run(const VoiceToolCommand& command, std::istream& in, std::ostream& out, std::ostream& err)
{
    switch (command.action) {
    case VoiceToolCommand::Action::Help:
        out << voiceToolHelp();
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

int runVoiceTool(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err)
{
    try {
        return run(parseVoiceToolCommand(args), in, out, err);
    } catch (const UsageError& error) {
        err << kProgram << ": " << error.what() << " (see " << kProgram << " --help)\n";
        return kExitUsage;
    } catch (const Refusal& error) {
        err << kProgram << ": " << error.what() << '\n';
        return kExitRefused;
    }
}

}  // namespace velmora

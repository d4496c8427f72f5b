#include "voice_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>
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

std::string inQuotes(const std::string& text)
{
    return '"' + text + '"';
}

// Why the last system call failed, as ": No space left on device", or nothing
// when no call said.
std::string systemReason()
{
    if (errno == 0)
        return {};
    return ": " + std::generic_category().message(errno);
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

bool writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A new file beside the one it is to replace. It is removed again unless it
// has been renamed over that file, so a failed write leaves nothing behind.
class FileBeside {
public:
    explicit FileBeside(const std::filesystem::path& target)
    {
        // A name is taken only by a killed run of the same process id, so a few tries will do.
        constexpr int kTries = 16;
        const std::string stem = "." + target.filename().string() + ".velmora-" + std::to_string(::getpid()) + "-";
        for (int attempt = 0; attempt < kTries && descriptor_ < 0; ++attempt) {
            const std::filesystem::path path = target.parent_path() / (stem + std::to_string(attempt));
            descriptor_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor_ >= 0)
                path_ = path;
            else if (errno != EEXIST)
                break;
        }
    }
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;
    ~FileBeside()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        if (!path_.empty())
            ::unlink(path_.c_str());
    }

    bool isOpen() const { return descriptor_ >= 0; }

    // Writes `bytes` and has them on the disk before the file is closed.
    bool writeAndSync(std::string_view bytes, std::optional<mode_t> mode)
    {
        const bool written = (!mode || ::fchmod(descriptor_, *mode) == 0) && writeAll(descriptor_, bytes) &&
                             ::fsync(descriptor_) == 0;
        // Closing can report a write that failed late.
        return ::close(std::exchange(descriptor_, -1)) == 0 && written;
    }

    bool renameOver(const std::filesystem::path& target)
    {
        if (::rename(path_.c_str(), target.c_str()) != 0)
            return false;
        path_.clear();
        return true;
    }

private:
    std::filesystem::path path_;  // empty while there is no file to remove
    int descriptor_ = -1;
};

// A device or a pipe has no contents to keep: it is written as it is.
void writeInPlace(const std::string& name, std::string_view bytes)
{
    const int descriptor = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0)
        refuseWriting(inQuotes(name));
    const bool written = writeAll(descriptor, bytes);
    if (::close(descriptor) != 0 || !written)
        refuseWriting(inQuotes(name));
}

// The file `name` holds `bytes` afterwards, or, when they cannot all be
// written, what it held before: they go to a new file that replaces it only
// once they are all on the disk.
void replaceFile(const std::string& name, std::string_view bytes)
{
    struct stat existing {};
    const bool exists = ::stat(name.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        writeInPlace(name, bytes);
        return;
    }
    // Through a link, the file it names is replaced, as writing to it would change that file.
    std::error_code noPath;
    std::filesystem::path target = exists ? std::filesystem::canonical(name, noPath) : std::filesystem::path(name);
    if (noPath)
        target = name;
    errno = 0;
    FileBeside file(target);
    const std::optional<mode_t> keptMode = exists ? std::optional<mode_t>(existing.st_mode & 07777) : std::nullopt;
    if (!file.isOpen() || !file.writeAndSync(bytes, keptMode) || !file.renameOver(target))
        refuseWriting(inQuotes(name));
}

// Nothing is written until the whole output is ready, so a refused input leaves no file behind.
void writeOutput(const std::optional<std::string>& name, const std::string& bytes, std::ostream& out)
{
    if (name)
        replaceFile(*name, bytes);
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
        voice = voiceFromJsonText(readInput(command.input, in, jsonLimit()));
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
        const int status = run(parseVoiceToolCommand(args), in, out, err);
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

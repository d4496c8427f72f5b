/*
 * Reads the render options, then the whole voice input up to the most a voice can hold, turned
 * into the library's hex text (raw bytes are converted; with --hex one line is taken as it is). A
 * text that is not a voice dump draws a warning but is played all the same; it is decoded from a
 * fresh token buffer into a panel, and renderChord plays the notes. libsndfile writes the WAV into
 * a MemoryFile through virtual I/O, and replaceFile puts those bytes in place only once they are
 * complete.
 */
#include "render_command.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "command_line.h"
#include "core/unpack.h"
#include "library/file_replace.h"
#include "library/hex_text.h"
#include "synth/note_pictures.h"
#include "synth/voice_model.h"
#include "voice_dump_check.h"
#include "heavy_command_help.h"
#include "voice_tool.h"

namespace velmora {
namespace {



// Counts every --note and every word of --notes together.
constexpr std::size_t kMostNotes = 32;

// Its defaults are the ones the render help promises: velocity 127, hold 1 second, tail 1 second,
// rate 48000.
struct RenderRequest {
    std::string input = "-";
    bool hex = false;
    std::vector<int> notes;
    double staggerSeconds = 0.0;
    int velocity = 127;
    double holdSeconds = 1.0;
    double tailSeconds = 1.0;
    int rate = 48000;
    std::optional<std::string> output;
};

// "60,64,67" as its words; an empty word is kept, so that it is refused as a number.
std::vector<std::string> splitOnCommas(const std::string& list)
{
    // Starting with one empty word means each comma opens the next: "60,64" gives "60" and "64",
    // "60,,64" gives "60", "" and "64", and "" gives a single empty word.
    std::vector<std::string> words(1);
    for (char c : list) {
        if (c == ',')
            words.emplace_back();
        else
            words.back() += c;
    }
    return words;
}

RenderRequest parseRender(std::span<const std::string> args)
{
    RenderRequest request;
    // Becomes true at the first word that is not an option; std::exchange hands back the old
    // value, so a second input is refused.
    bool inputNamed = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string& { return optionValue(args, i); };
        if (arg == "--hex")
            request.hex = true;
        else if (arg == "--note")
            request.notes.push_back(numberIn(arg, value(), 0, 127));
        else if (arg == "--notes")
            for (const std::string& word : splitOnCommas(value()))
                request.notes.push_back(numberIn(arg, word, 0, 127));
        else if (arg == "--stagger")
            request.staggerSeconds = numberIn(arg, value(), 0.0, 10.0);
        else if (arg == "--velocity")
            request.velocity = numberIn(arg, value(), 1, 127);
        else if (arg == "--hold")
            request.holdSeconds = numberIn(arg, value(), 0.0, 30.0);
        else if (arg == "--tail")
            request.tailSeconds = numberIn(arg, value(), 0.0, 30.0);
        else if (arg == "--rate")
            request.rate = numberIn(arg, value(), 8000, 192000);
        else if (arg == "-o")
            request.output = value();
        else if (arg.size() > 1 && arg.starts_with('-'))
            throw UsageError("unknown option \"" + arg + "\" for render");
        else if (std::exchange(inputNamed, true))
            throw UsageError("more than one input: \"" + request.input + "\" and \"" + arg + "\"");
        else
            request.input = arg;
    }
    // Checked after the loop, so the options may come in any order.
    if (request.notes.empty())
        throw UsageError("render needs --note N");
    if (request.notes.size() > kMostNotes)
        throw UsageError("render plays at most " + std::to_string(kMostNotes) + " notes");
    if (!request.output)
        throw UsageError("render needs -o OUT.wav");
    return request;
}

// The whole input, refused when it holds more than a voice can.
std::string readVoiceInput(const RenderRequest& request, std::istream& in)
{
    std::ifstream file;
    if (request.input != "-") {
        // Set to zero so that only this open can leave a value in it for the reason given.
        errno = 0;
        file.open(request.input, std::ios::binary);
        if (!file)
            throw Refusal("cannot read \"" + request.input + "\"" + systemReason());
    }
    std::istream& stream = request.input == "-" ? in : file;
    // A raw dump's hex text takes at least two characters a byte.
    const std::size_t limit = request.hex ? kLongestDecodableText + 2 : (kLongestDecodableText + 1) / 2;
    // One character more than the limit is asked for, so that an input longer than the limit shows
    // itself without all of it being read.
    std::string input(limit + 1, '\0');
    stream.read(input.data(), static_cast<std::streamsize>(input.size()));
    // Only bad() counts: a read stopped by the end of the input sets eof and fail, which is
    // expected here.
    if (stream.bad())
        throw Refusal("cannot read the input" + systemReason());
    // gcount is what was read, so the string keeps only the input's own characters.
    input.resize(static_cast<std::size_t>(stream.gcount()));
    if (input.size() > limit)
        throw Refusal("the input is too long to be a voice");
    return input;
}

std::string libraryText(const RenderRequest& request, std::string input)
{
    if (!request.hex)
        return BytesToHexText(std::vector<std::uint8_t>(input.begin(), input.end()));
    // Any mix of trailing CR and LF is removed, so a line ended by "\n" or "\r\n" passes; a
    // newline left inside means a second line.
    while (!input.empty() && (input.back() == '\n' || input.back() == '\r'))
        input.pop_back();
    if (input.find('\n') != std::string::npos)
        throw Refusal("--hex reads one line of hex text, and the input has more");
    return input;
}

// libsndfile writes the WAV into memory, so that the file is replaced only once it is whole.
struct MemoryFile {
    // Where the next read or write starts; a seek may put it past the end of bytes.
    std::string bytes;
    sf_count_t position = 0;
};

SF_VIRTUAL_IO memoryIo()
{
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* file) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(file)->bytes.size()); };
    io.seek = [](sf_count_t offset, int whence, void* data) {
        auto* file = static_cast<MemoryFile*>(data);
        // SEEK_SET counts from 0, SEEK_CUR from the current position, and anything else from the
        // end of the bytes.
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file->position
                                                                             : static_cast<sf_count_t>(file->bytes.size());
        file->position = base + offset;
        return file->position;
    };
    io.read = [](void* to, sf_count_t count, void* data) {
        auto* file = static_cast<MemoryFile*>(data);
        const auto size = static_cast<sf_count_t>(file->bytes.size());
        // Gives only what lies between the position and the end: at or past the end nothing is
        // copied and 0 is returned.
        const sf_count_t available = std::max<sf_count_t>(0, std::min(count, size - file->position));
        std::memcpy(to, file->bytes.data() + file->position, static_cast<std::size_t>(available));
        file->position += available;
        return available;
    };
    io.write = [](const void* from, sf_count_t count, void* data) {
        auto* file = static_cast<MemoryFile*>(data);
        // A write reaching past the end grows the string first, filling any gap with zero bytes:
        // with 40 bytes, position 44 and count 8, it grows to 52.
        const auto end = static_cast<std::size_t>(file->position + count);
        if (file->bytes.size() < end)
            file->bytes.resize(end);
        std::memcpy(file->bytes.data() + file->position, from, static_cast<std::size_t>(count));
        file->position += count;
        return count;
    };
    io.tell = [](void* file) { return static_cast<MemoryFile*>(file)->position; };
    return io;
}

// Mono, 32-bit float, at the requested rate; &file is the user data every callback of memoryIo
// receives.
std::string wavBytes(const std::vector<float>& samples, int rate)
{
    MemoryFile file;
    SF_VIRTUAL_IO io = memoryIo();
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* wav = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    // Passing no handle gives the error left by the failed open.
    if (!wav)
        throw Refusal(std::string("cannot make the WAV file: ") + sf_strerror(nullptr));
    const auto frames = static_cast<sf_count_t>(samples.size());
    // A short write counts as failure, so a WAV with missing samples is never handed on.
    const bool whole = sf_writef_float(wav, samples.data(), frames) == frames;
    // Closed before the bytes are taken, since libsndfile completes the WAV header when it closes.
    sf_close(wav);
    if (!whole)
        throw Refusal("cannot make the WAV file");
    return file.bytes;
}

int render(std::span<const std::string> args, std::istream& in, std::ostream&, std::ostream& err)
{
    const RenderRequest request = parseRender(args);
    const std::string text = libraryText(request, readVoiceInput(request, in));
    // Checked on the text itself, whichever way libraryText made it.
    if (text.size() > kLongestDecodableText)
        throw Refusal("the message is too long to be a voice");
    // A text that is not a voice dump is only warned of; rendering goes on.
    if (const auto problem = voiceDumpProblem(text))
        err << "velmora-voice: warning: not a voice dump: " << *problem << "; rendered all the same\n";
    TokenBuffer tokens;  // as in a freshly started editor: nothing decoded before
    VoiceBuffer voice{};
    // decodeLibraryText fills tokens and voice as well, but only the panel it returns is played.
    const synth::SynthVoice synthVoice = synth::synthVoiceFromPanel(decodeLibraryText(text, tokens, voice).panel);
    // The notes, times and rate were already held to their ranges by parseRender.
    const std::vector<float> samples = synth::renderChord(
        synthVoice, {.notes = request.notes,
                     .velocity = request.velocity,
                     .holdSeconds = request.holdSeconds,
                     .tailSeconds = request.tailSeconds,
                     .staggerSeconds = request.staggerSeconds,
                     .sampleRate = static_cast<double>(request.rate)});
    // The WAV is built whole before replaceFile is called, so a failure in making it leaves any
    // earlier OUT.wav as it was.
    if (const std::optional<std::string> failure = replaceFile(*request.output, wavBytes(samples, request.rate)))
        throw Refusal("cannot write \"" + *request.output + "\"" + *failure);
    return kExitSuccess;
}

}  // namespace

ToolCommand renderCommand()
{
    return {"render", render, renderHelp()};
}

}  // namespace velmora

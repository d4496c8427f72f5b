// A .syx file read back with a small limit: its first bytes, never more than
// one past the limit, and the library entry the editor makes of a file that fits.

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "fuzz_target.h"
#include "library/hex_text.h"
#include "library/syx_file.h"

namespace {

namespace fs = std::filesystem;
using velmora::fuzz::requireThat;

// One file for this process, written anew for every input.
const fs::path& inputFile()
{
    static const fs::path path =
        fs::temp_directory_path() / ("velmora-syx-fuzz-" + std::to_string(::getpid()) + ".syx");
    return path;
}

void writeInputFile(std::span<const std::uint8_t> bytes)
{
    std::ofstream file(inputFile(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    requireThat(!file.fail(), "the input is written to its file");
}

// The line names the file and says the text's length after " Len =".
void checkEntryLine(const std::string& path, std::size_t textLength)
{
    const std::string line = velmora::loadedEntryLine(path, textLength);
    constexpr std::string_view kLength = " Len =";
    requireThat(line.starts_with(path + std::string(kLength)), "the entry line names the file");
    const char* const digits = line.data() + path.size() + kLength.size();
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(digits, line.data() + line.size(), length);
    requireThat(error == std::errc{} && end == line.data() + line.size() && length == textLength,
                "the entry line ends in the text's length");
}

// Saving keeps the bytes up to the first F7 after the first byte.
void checkSavedBytes(const std::vector<std::uint8_t>& bytes, const std::string& text)
{
    const std::vector<std::uint8_t> saved = velmora::syxBytesToSave(text);
    requireThat(saved.size() <= bytes.size() && std::equal(saved.begin(), saved.end(), bytes.begin()),
                "saving writes the entry's first bytes");
    if (saved.size() > 1)
        requireThat(std::find(saved.begin() + 1, saved.end() - 1, 0xF7) == saved.end() - 1,
                    "saving stops at no F7 but the first after the first byte");
    if (saved.size() < bytes.size())
        requireThat(saved.size() > 1 && saved.back() == 0xF7, "saving drops only what follows an F7");
}

void checkLoadedEntry(const std::vector<std::uint8_t>& bytes)
{
    const std::string text = velmora::BytesToHexText(bytes);
    requireThat(velmora::HexTextToBytes(text) == bytes, "the entry's text holds the file's bytes");
    checkEntryLine(inputFile().string(), text.size());
    checkSavedBytes(bytes, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
    // The first byte picks the limit, so that files both fit and overflow.
    const std::size_t limit = input.empty() ? 0 : input.front();
    writeInputFile(input);
    const velmora::SyxRead read = velmora::readSyxFile(inputFile(), limit);
    fs::remove(inputFile());

    requireThat(!read.refusal, "a regular file is read");
    requireThat(read.tooLarge == (size > limit), "a file is too large exactly when it holds more than the limit");
    requireThat(read.bytes.size() == std::min(size, limit + 1), "the file is read up to one byte past the limit");
    requireThat(std::ranges::equal(read.bytes, input.first(read.bytes.size())), "the file's bytes are read in order");
    if (!read.tooLarge)
        checkLoadedEntry(read.bytes);
    return 0;
}

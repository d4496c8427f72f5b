#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sysex_library.h"

namespace velmora {

// A .syx file is raw System Exclusive bytes with nothing around them.

// What saving an entry writes: its bytes up to and including the first F7
// after the first byte; whatever follows that F7 in the entry stays behind.
std::vector<std::uint8_t> syxBytesToSave(std::string_view hexText);

// The library takes a file as one entry only while its hex text has at most
// kLongestLibraryText characters, which a file of more than 100 bytes can
// never have: it is refused without being read whole.
constexpr std::int64_t kLargestLoadableFile = 100;

// What reading a .syx file gave: its bytes, or why it could not be read.
struct SyxRead {
    // The file's bytes; of a file larger than the limit only the first limit + 1.
    std::vector<std::uint8_t> bytes;
    // The file holds more bytes than the limit.
    bool tooLarge = false;
    // Why nothing was read, in one line that names the file.
    std::optional<std::string> refusal;
};

// Reads a .syx file without ever waiting on it or reading more than
// limit + 1 bytes: a FIFO, a device or a folder is refused as no regular file.
SyxRead readSyxFile(const std::filesystem::path& path,
                    std::size_t limit = static_cast<std::size_t>(kLargestLoadableFile));

// The messages of a .syx file read one at a time, split as
// forEachSyxMessage splits them, holding no more of the file than one chunk
// and the message being read: a file of any size is sent in flat memory. It
// refuses what readSyxFile refuses, a file larger than `largestFile`, and a
// single message longer than kLongestMessage.
class SyxStream {
public:
    static constexpr std::size_t kLongestMessage = std::size_t{1} << 20;

    SyxStream(const std::filesystem::path& path, std::size_t largestFile);
    ~SyxStream();
    SyxStream(const SyxStream&) = delete;
    SyxStream& operator=(const SyxStream&) = delete;

    // The next message; nothing at the file's end, or once refusal() says why not.
    std::optional<std::vector<std::uint8_t>> next();
    const std::optional<std::string>& refusal() const { return refusal_; }
    // The bytes held now, read but not handed out, and of the message being read.
    std::size_t held() const { return chunk_.capacity() + message_.capacity(); }

private:
    bool fill();
    void refuse(std::string_view why);

    std::filesystem::path path_;
    std::size_t largestFile_;
    int fd_ = -1;
    std::size_t readSoFar_ = 0;
    std::vector<std::uint8_t> chunk_;
    std::size_t at_ = 0;
    std::vector<std::uint8_t> message_;
    bool ended_ = false;
    std::optional<std::string> refusal_;
};

// How many messages a .syx file holds, read as SyxStream reads it; nothing
// and the reason when it is refused.
std::optional<std::size_t> countSyxMessages(const std::filesystem::path& path, std::size_t largestFile,
                                            std::string& refusal);

// The list line of a loaded file: its path, " Len =" and the text's length.
std::string loadedEntryLine(std::string_view path, std::size_t textLength);

}  // namespace velmora

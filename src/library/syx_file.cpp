#include "syx_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>
#include <utility>

#include "hex_text.h"

namespace velmora {
namespace {

// Opening never waits: O_NONBLOCK lets a FIFO with no writer open at once,
// and the descriptor is closed when this goes.
class OpenFile {
public:
    explicit OpenFile(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~OpenFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
};

std::string errorText(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

SyxRead refused(std::string_view failed, const std::filesystem::path& path, std::string_view reason)
{
    SyxRead read;
    read.refusal = "Could not " + std::string(failed) + " " + path.string() + ": " + std::string(reason);
    return read;
}

// Appends at most `most` bytes of the file to `bytes`, fewer only at its
// end. Returns 0, or the errno of a failed read.
int readAtMost(int fd, std::size_t most, std::vector<std::uint8_t>& bytes)
{
    constexpr std::size_t kChunk = 4096;
    while (bytes.size() < most) {
        const std::size_t before = bytes.size();
        bytes.resize(before + std::min(kChunk, most - before));
        const ssize_t got = ::read(fd, bytes.data() + before, bytes.size() - before);
        bytes.resize(before + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got == 0)
            break;
        if (got < 0 && errno != EINTR)
            return errno;
    }
    return 0;
}

constexpr std::uint8_t kFirstStatus = 0x80;
constexpr std::uint8_t kSysexStart = 0xF0;
constexpr std::uint8_t kSysexEnd = 0xF7;
constexpr std::size_t kStreamChunk = 64 * 1024;

}  // namespace

SyxRead readSyxFile(const std::filesystem::path& path, std::size_t limit)
{
    const OpenFile file(path);
    if (file.fd() < 0)
        return refused("open", path, errorText(errno));
    // The check is made on the open file itself, so nothing can be swapped in after it.
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0)
        return refused("read", path, errorText(errno));
    if (!S_ISREG(status.st_mode))
        return refused("open", path, "it is not a regular file");

    // One byte past the limit tells a file that is too large from one that fits.
    const std::size_t most = limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
    SyxRead read;
    if (const int error = readAtMost(file.fd(), most, read.bytes); error != 0)
        return refused("read", path, errorText(error));
    read.tooLarge = read.bytes.size() > limit;
    return read;
}

SyxStream::SyxStream(const std::filesystem::path& path, std::size_t largestFile)
    : path_(path), largestFile_(largestFile), fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
{
    if (fd_ < 0) {
        refusal_ = refused("open", path, errorText(errno)).refusal;
        return;
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0)
        refusal_ = refused("read", path, errorText(errno)).refusal;
    else if (!S_ISREG(status.st_mode))
        refusal_ = refused("open", path, "it is not a regular file").refusal;
    else if (static_cast<std::uintmax_t>(status.st_size) > largestFile_)
        refuse("it is larger than " + std::to_string(largestFile_) + " bytes");
}

SyxStream::~SyxStream()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void SyxStream::refuse(std::string_view why)
{
    refusal_ = refused("read", path_, why).refusal;
    message_ = {};
    chunk_ = {};
}

// Reads the next chunk; false at the end or on a failure.
bool SyxStream::fill()
{
    chunk_.resize(kStreamChunk);
    at_ = 0;
    ssize_t got = 0;
    do
        got = ::read(fd_, chunk_.data(), chunk_.size());
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        refuse(errorText(errno));
        return false;
    }
    chunk_.resize(static_cast<std::size_t>(got));
    readSoFar_ += static_cast<std::size_t>(got);
    // The file grew while it was read: what was checked no longer holds.
    if (readSoFar_ > largestFile_) {
        refuse("it is larger than " + std::to_string(largestFile_) + " bytes");
        return false;
    }
    return got > 0;
}

// A message ends before the next status byte, a sysex after its own F7.
std::optional<std::vector<std::uint8_t>> SyxStream::next()
{
    while (!refusal_ && !ended_) {
        if (at_ == chunk_.size() && !fill()) {
            ended_ = true;
            break;
        }
        const std::uint8_t byte = chunk_[at_];
        if (byte >= kFirstStatus && !message_.empty()) {
            if (message_.front() == kSysexStart && byte == kSysexEnd) {
                ++at_;
                message_.push_back(byte);
            }
            return std::exchange(message_, {});
        }
        ++at_;
        message_.push_back(byte);
        if (message_.size() > kLongestMessage)
            refuse("a message in it is longer than " + std::to_string(kLongestMessage) + " bytes");
    }
    if (refusal_ || message_.empty())
        return std::nullopt;
    return std::exchange(message_, {});
}

std::optional<std::size_t> countSyxMessages(const std::filesystem::path& path, std::size_t largestFile,
                                            std::string& refusal)
{
    SyxStream stream(path, largestFile);
    std::size_t count = 0;
    while (stream.next())
        ++count;
    if (stream.refusal()) {
        refusal = *stream.refusal();
        return std::nullopt;
    }
    return count;
}

std::vector<std::uint8_t> syxBytesToSave(std::string_view hexText)
{
    std::vector<std::uint8_t> bytes = HexTextToBytes(hexText);
    if (bytes.size() > 1) {
        const auto end = std::find(bytes.begin() + 1, bytes.end(), std::uint8_t{0xF7});
        if (end != bytes.end())
            bytes.erase(end + 1, bytes.end());
    }
    return bytes;
}

std::string loadedEntryLine(std::string_view path, std::size_t textLength)
{
    return std::string(path) + " Len =" + std::to_string(textLength);
}

}  // namespace velmora

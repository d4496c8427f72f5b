#include "file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace velmora {
namespace {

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
        // Appended piece by piece: GCC 12 at -O2 warns falsely (-Wrestrict) of "." + a string.
        std::string stem = ".";
        stem.append(target.filename().string()).append(".velmora-").append(std::to_string(::getpid())).append("-");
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
std::optional<std::string> writeInPlace(const std::string& name, std::string_view bytes)
{
    errno = 0;
    const int descriptor = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0)
        return systemReason();
    const bool written = writeAll(descriptor, bytes);
    if (::close(descriptor) != 0 || !written)
        return systemReason();
    return std::nullopt;
}

}  // namespace

std::string systemReason()
{
    if (errno == 0)
        return {};
    return ": " + std::generic_category().message(errno);
}

std::optional<std::string> replaceFile(const std::string& name, std::string_view bytes)
{
    struct stat existing {};
    const bool exists = ::stat(name.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return writeInPlace(name, bytes);
    // Through a link, the file it names is replaced, as writing to it would change that file.
    std::error_code noPath;
    std::filesystem::path target = exists ? std::filesystem::canonical(name, noPath) : std::filesystem::path(name);
    if (noPath)
        target = name;
    errno = 0;
    FileBeside file(target);
    const std::optional<mode_t> keptMode = exists ? std::optional<mode_t>(existing.st_mode & 07777) : std::nullopt;
    if (!file.isOpen() || !file.writeAndSync(bytes, keptMode) || !file.renameOver(target))
        return systemReason();
    return std::nullopt;
}

}  // namespace velmora

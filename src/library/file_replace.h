#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Why the last system call failed, as ": No space left on device", or
// nothing when no call said (errno is 0).
std::string systemReason();

// Puts `bytes` in the file `name`. The file holds them afterwards, or, when
// they cannot all be written (a full disk, say), what it held before: they go
// to a new file beside it that replaces it only once they are all on the disk,
// and that is removed again on any failure. A device or a pipe is written as
// it is. Returns nothing on success, else the reason, as ": No space left on
// device" (empty when the system gave none).
std::optional<std::string> replaceFile(const std::string& name, std::string_view bytes);

}  // namespace velmora

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "library/sysex_library.h"

namespace velmora {

// Why a hex text is not a voice dump (72 bytes, F0 43 76 ... F7, a checksum
// that matches its slots), or nothing when it is one.
std::optional<std::string> voiceDumpProblem(std::string_view hexText);

}  // namespace velmora

#include "syx_file.h"

#include <algorithm>

#include "hex_text.h"

namespace velmora {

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

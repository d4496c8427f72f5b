/*
 * Runs velmora-voice in process on string streams and gives the tests small helpers. These read
 * golden files whole, turn hex text into raw bytes, count lines, list the slots that packing
 * leaves alone, and make temporary names for each process.
 */
#include "tool_run.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "library/hex_text.h"
#include "voice_text/voice_tool.h"

namespace velmora {

ToolRun runTool(const std::vector<std::string>& args, std::string_view in)
{
    std::istringstream input{std::string(in)};
    std::ostringstream out;
    std::ostringstream err;
    const int status = runVoiceTool(args, input, out, err);
    return {status, out.str(), err.str()};
}

std::string goldenFile(std::string_view name)
{
    const std::filesystem::path path = std::filesystem::path(VELMORA_CLI_GOLDEN_DIR) / name;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("no golden file " + path.string());
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string bytesOfHexText(std::string_view text)
{
    // Drops one trailing '\n', so a golden .hex file, which ends in a line break, parses as hex.
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    const std::vector<std::uint8_t> bytes = HexTextToBytes(text);
    return {bytes.begin(), bytes.end()};
}

long lineCount(std::string_view text)
{
    return std::ranges::count(text, '\n');
}

bool isCarried(int slot)
{
    return slot == 4 || slot == 5 || slot == 51 || (slot >= 54 && slot <= 70);
}

std::string temporaryPath(std::string_view name)
{
    // The process id keeps test programs that run at once from sharing a path.
    const std::string unique = "velmora-cli-" + std::to_string(::getpid()) + "-" + std::string(name);
    return (std::filesystem::temp_directory_path() / unique).string();
}

}  // namespace velmora

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// What one run of velmora-voice left behind.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Runs velmora-voice with `args` (after the program's name) and `in` as standard input.
ToolRun runTool(const std::vector<std::string>& args, std::string_view in = {});

// A file of tests/cli/golden, whole.
std::string goldenFile(std::string_view name);

// Raw bytes, as a .syx file holds them, of a hex text with or without its line break.
std::string bytesOfHexText(std::string_view text);

// The number of lines of a text that ends each line with '\n'.
long lineCount(std::string_view text);

// The slots no control drives, which packing leaves as they are: 4, 5, 51 and 54 to 70.
// Written out here rather than taken from the code under test.
bool isCarried(int slot);

// A file name in the temporary folder, unique to this test program and `name`; no file is made.
std::string temporaryPath(std::string_view name);

}  // namespace velmora

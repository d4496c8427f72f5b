// Replays saved fuzz inputs through a target as a plain test: every file in
// the folders named on the command line, in name order. A folder that is not
// there holds nothing; a replay that finds no input at all fails, as it would
// have checked nothing.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "fuzz_target.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputFiles(int folderCount, char** folders)
{
    std::vector<fs::path> files;
    for (int i = 0; i < folderCount; ++i) {
        if (!fs::is_directory(folders[i])) {
            std::cout << "no folder " << folders[i] << ", nothing to replay there\n";
            continue;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(folders[i]))
            if (entry.is_regular_file())
                files.push_back(entry.path());
    }
    std::ranges::sort(files);
    return files;
}

std::vector<std::uint8_t> contentOf(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<fs::path> files = inputFiles(argc - 1, argv + 1);
    if (files.empty()) {
        std::cerr << "no input to replay\n";
        return 1;
    }
    for (const fs::path& file : files) {
        std::cout << file.string() << std::endl;  // flushed: a crash names its input
        const std::vector<std::uint8_t> bytes = contentOf(file);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::cout << "replayed " << files.size() << " inputs\n";
    return 0;
}

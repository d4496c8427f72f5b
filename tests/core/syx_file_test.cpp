#include "library/syx_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Bytes that differ from their neighbours, so a shifted or repeated read shows.
Bytes countingBytes(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

class ReadSyxFile : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "velmora-syx-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path fileHolding(const Bytes& bytes) const
    {
        const fs::path path = folder_ / ("file-" + std::to_string(bytes.size()) + ".syx");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    fs::path folder_;
};

TEST_F(ReadSyxFile, ReadsARegularFileAndAtMostOneBytePastTheLimit)
{
    struct Case {
        std::size_t size, limit;
        bool tooLarge;
        std::size_t bytesRead;
    };
    const Case cases[] = {
        {72, 100, false, 72},     // a voice dump
        {0, 100, false, 0},       // an empty file is no refusal
        {100, 100, false, 100},   // just fits
        {101, 100, true, 101},    // one byte too many
        {5000, 100, true, 101},   // far too large: the rest is never read
        {9000, 8192, true, 8193}, // more than one read's worth
        {1, 0, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, limit " << c.limit);
        const Bytes written = countingBytes(c.size);
        const SyxRead read = readSyxFile(fileHolding(written), c.limit);
        EXPECT_FALSE(read.refusal) << read.refusal.value_or("");
        EXPECT_EQ(read.tooLarge, c.tooLarge);
        EXPECT_EQ(read.bytes, Bytes(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(c.bytesRead)));
    }
}

TEST_F(ReadSyxFile, TheEditorTakesFilesOfAHundredBytes)
{
    EXPECT_FALSE(readSyxFile(fileHolding(countingBytes(100))).tooLarge);
    EXPECT_TRUE(readSyxFile(fileHolding(countingBytes(101))).tooLarge);
}

// None of these may block or be read: a FIFO with no writer would wait for
// one, and /dev/zero never ends.
TEST_F(ReadSyxFile, RefusesWhatIsNoRegularFileNamingItAndWhy)
{
    const fs::path fifo = folder_ / "fifo.syx";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path missing = folder_ / "missing.syx";
    struct Case {
        std::string_view what;
        fs::path path;
        std::string_view reason;
    };
    const Case cases[] = {
        {"a folder", folder_, "it is not a regular file"},
        {"a FIFO", fifo, "it is not a regular file"},
        {"an endless device", "/dev/zero", "it is not a regular file"},
        {"a missing file", missing, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SyxRead read = readSyxFile(c.path);
        ASSERT_TRUE(read.refusal);
        EXPECT_EQ(*read.refusal, "Could not open " + c.path.string() + ": " + std::string(c.reason));
        EXPECT_TRUE(read.bytes.empty());
        EXPECT_FALSE(read.tooLarge);
    }
}

}  // namespace
}  // namespace velmora

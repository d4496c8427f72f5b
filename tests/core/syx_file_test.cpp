#include "library/syx_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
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
        const std::string refusal = "Could not open " + c.path.string() + ": " + std::string(c.reason);
        const SyxRead read = readSyxFile(c.path);
        ASSERT_TRUE(read.refusal);
        EXPECT_EQ(*read.refusal, refusal);
        EXPECT_TRUE(read.bytes.empty());
        EXPECT_FALSE(read.tooLarge);
        // Read as a stream (a file sent message by message), the same refusal before any byte.
        SyxStream stream(c.path, std::size_t{16} << 20);
        EXPECT_FALSE(stream.next().has_value());
        ASSERT_TRUE(stream.refusal());
        EXPECT_EQ(*stream.refusal(), refusal);
    }
}

// A stream splits a file where a whole read splits it: a sysex to its F7,
// one cut short by a status byte, stray data bytes, running messages.
TEST_F(ReadSyxFile, AStreamGivesTheMessagesOfAWholeRead)
{
    const Bytes file{0x05, 0x06,                    // stray data bytes: one message
                     0xF0, 0x43, 0x76, 0x00, 0xF7,  // a whole sysex
                     0x90, 0x3C, 0x64, 0x3E, 0x64,  // a note on and its running status
                     0xF0, 0x41, 0x10,              // a sysex cut short by...
                     0xF8,                          // ...a clock
                     0xF7, 0x01,                    // an end with nothing open
                     0xF0, 0x7E};                   // cut short by the file's end
    const std::vector<Bytes> expected{{0x05, 0x06}, {0xF0, 0x43, 0x76, 0x00, 0xF7}, {0x90, 0x3C, 0x64, 0x3E, 0x64},
                                      {0xF0, 0x41, 0x10}, {0xF8}, {0xF7, 0x01}, {0xF0, 0x7E}};
    SyxStream stream(fileHolding(file), 1000);
    std::vector<Bytes> read;
    while (std::optional<Bytes> message = stream.next())
        read.push_back(*message);
    EXPECT_FALSE(stream.refusal());
    EXPECT_EQ(read, expected);
}

// Sending a file of 16 MiB of clock bytes built every message before the
// first went (1.6 GB); a stream holds one chunk and one message whatever the size.
TEST_F(ReadSyxFile, AStreamHoldsLittleHoweverLargeTheFile)
{
    const fs::path clocks = fileHolding(Bytes(std::size_t{2} << 20, 0xF8));
    SyxStream stream(clocks, std::size_t{16} << 20);
    std::size_t messages = 0;
    std::size_t mostHeld = 0;
    while (stream.next()) {
        ++messages;
        mostHeld = std::max(mostHeld, stream.held());
    }
    EXPECT_EQ(messages, std::size_t{2} << 20);
    EXPECT_LE(mostHeld, std::size_t{128} << 10);

    std::string refusal;
    EXPECT_FALSE(countSyxMessages(clocks, 1 << 20, refusal).has_value()) << "larger than it may be";
    EXPECT_NE(refusal.find("it is larger than 1048576 bytes"), std::string::npos) << refusal;
    const fs::path oneLong = fileHolding(Bytes(SyxStream::kLongestMessage + 2, 0x01));
    EXPECT_FALSE(countSyxMessages(oneLong, std::size_t{16} << 20, refusal).has_value());
    EXPECT_NE(refusal.find("a message in it is longer than"), std::string::npos) << refusal;
}

}  // namespace
}  // namespace velmora

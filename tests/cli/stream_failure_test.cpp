#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tool_run.h"
#include "voice_text/voice_tool.h"

namespace velmora {
namespace {

// Standard input that does not end, as `yes` or /dev/zero: it repeats `pattern`
// one character at a time and counts how many characters it handed out. It
// stops at 8 MiB all the same, so a reader that takes everything fails the
// test rather than hanging it.
class EndlessInput : public std::streambuf {
public:
    explicit EndlessInput(std::string pattern) : pattern_(std::move(pattern)) {}

    std::size_t handedOut() const { return handedOut_; }

protected:
    int_type underflow() override
    {
        constexpr std::size_t kGivesUpAfter = std::size_t{8} << 20;
        if (handedOut_ == kGivesUpAfter)
            return traits_type::eof();
        current_ = pattern_[handedOut_++ % pattern_.size()];
        setg(&current_, &current_, &current_ + 1);
        return traits_type::to_int_type(current_);
    }

private:
    std::string pattern_;
    char current_ = 0;
    std::size_t handedOut_ = 0;
};

// Standard input whose reading fails, as on a failing disk.
class FailingInput : public std::streambuf {
protected:
    int_type underflow() override { throw std::runtime_error("input/output error"); }
};

// Standard output on a full disk: it takes nothing.
class FullOutput : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// Runs velmora-voice on streams of the test's making; what reaches standard output is not kept.
ToolRun runOnStreams(const std::vector<std::string>& args, std::streambuf& in, std::streambuf& out)
{
    std::istream input(&in);
    std::ostream output(&out);
    std::ostringstream err;
    const int status = runVoiceTool(args, input, output, err);
    return {status, "", err.str()};
}

void expectOneLineRefusal(const ToolRun& run, std::string_view named)
{
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
}

TEST(VoiceStreams, EndlessInputIsRefusedOnceMoreWasReadThanCanMakeAVoice)
{
    struct Case {
        std::vector<std::string> args;
        std::string pattern;
        std::size_t mostRead;  // the longest input that can make a voice, and one character more
        std::string_view named;
    };
    // 100 bytes of at least one digit and a blank make 199 characters of hex text;
    // --hex takes 199 characters and a line break of up to two; JSON up to 1 MiB.
    const Case cases[] = {
        {{"decode"}, std::string(1, '\0'), 101, "more than 100 bytes"},
        {{"decode", "--strict"}, "\xF0\x43\x76", 101, "more than 100 bytes"},
        {{"decode", "--hex"}, "y\n", 202, "more than 199 characters"},
        {{"decode", "--hex"}, "0 ", 202, "more than 199 characters"},
        {{"encode"}, " ", 1'048'577, "more than 1048576 bytes"},
        {{"encode", "--hex"}, "[", 1'048'577, "more than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + " reading " + testing::PrintToString(c.pattern));
        EndlessInput in(c.pattern);
        std::stringbuf out;
        const ToolRun run = runOnStreams(c.args, in, out);
        expectOneLineRefusal(run, c.named);
        EXPECT_LE(in.handedOut(), c.mostRead);
        EXPECT_EQ(out.str(), "");
    }
}

TEST(VoiceStreams, HugeFilesAreRefusedAsTooLong)
{
    const std::string huge = temporaryPath("huge.syx");
    std::ofstream{huge};
    std::filesystem::resize_file(huge, std::uintmax_t{1} << 30);  // sparse: 1 GiB that takes no room
    const std::vector<std::string> cases[] = {
        {"decode", huge},
        {"decode", "--hex", huge},
        {"encode", huge},
        {"decode", "/dev/zero"},
        {"encode", "--hex", "/dev/zero"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ToolRun run = runTool(args);
        expectOneLineRefusal(run, "too long to be a voice");
        EXPECT_EQ(run.out, "");
    }
    std::filesystem::remove(huge);
}

TEST(VoiceStreams, InputThatFailsToReadIsRefused)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{"decode"}, {"decode", "--hex"}, {"encode"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        FailingInput in;
        std::stringbuf out;
        expectOneLineRefusal(runOnStreams(args, in, out), "cannot read standard input");
        EXPECT_EQ(out.str(), "");
    }
}

TEST(VoiceStreams, FullStandardOutputIsRefused)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--help"}, ""},
        {{"--version"}, ""},
        {{"decode", "--hex"}, goldenFile("start_up.hex")},
        {{"encode"}, goldenFile("start_up.json")},
        {{"encode", "--hex"}, goldenFile("start_up.json")},
    };
    for (const auto& [args, input] : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        std::stringbuf in(input);
        FullOutput out;
        expectOneLineRefusal(runOnStreams(args, in, out), "cannot write standard output");
    }
}

}  // namespace
}  // namespace velmora

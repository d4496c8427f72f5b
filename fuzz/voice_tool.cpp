// velmora-voice as a whole: the first byte picks the command line, the rest
// is standard input. Every run ends in a known exit status, and a refused
// run writes nothing to standard output but says why on standard error.

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "voice_text/voice_tool.h"

namespace {

using velmora::fuzz::requireThat;

struct CommandLine {
    std::vector<std::string> args;
    bool writesOneDump;  // success writes the 72 raw bytes of one voice dump
};

const std::array<CommandLine, 5> kCommandLines{{
    {{"encode"}, true},
    {{"encode", "--hex"}, false},
    {{"decode"}, false},
    {{"decode", "--hex"}, false},
    {{"decode", "--strict"}, false},
}};

bool isExitStatus(int status)
{
    return status == velmora::kExitSuccess || status == velmora::kExitRefused || status == velmora::kExitUsage;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const CommandLine& commandLine = kCommandLines[data[0] % kCommandLines.size()];
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    std::ostringstream out;
    std::ostringstream err;

    const int status = velmora::runVoiceTool(commandLine.args, in, out, err);
    requireThat(isExitStatus(status), "velmora-voice exits with 0, 1 or 2");
    if (status != velmora::kExitSuccess)
        requireThat(out.str().empty() && !err.str().empty(), "a refused run writes nothing and says why");
    if (status == velmora::kExitSuccess && commandLine.writesOneDump)
        requireThat(out.str().size() == 72, "encode writes one 72-byte dump");
    return 0;
}

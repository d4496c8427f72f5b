// The quick velmora-voice: decode, encode and names run here, on the core
// alone; collection, set, render and match, which need Qt SQL and libsndfile, hand the
// whole run to the full program beside it, so that the plain commands never
// load those libraries.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "voice_text/heavy_command_help.h"
#include "voice_text/features_command.h"
#include "voice_text/names_command.h"
#include "voice_text/variation_commands.h"
#include "voice_text/tool_commands.h"
#include "voice_text/voice_tool.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFullProgram = "velmora-voice-full";

// Beside this program in the build, or where the package puts it.
fs::path fullProgram()
{
    std::error_code error;
    const fs::path here = fs::read_symlink("/proc/self/exe", error).parent_path();
    for (const fs::path& candidate : {here / kFullProgram, here / ".." / "libexec" / "velmora" / kFullProgram}) {
        if (fs::exists(candidate, error))
            return candidate;
    }
    return here / kFullProgram;
}

[[noreturn]] void runFullProgram(const std::string& command, std::span<const std::string> args)
{
    std::cout.flush();
    const std::string program = fullProgram().string();
    std::vector<std::string> words{"velmora-voice", command};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    throw velmora::Refusal("cannot run " + program + ": " + std::strerror(errno));
}

int runCollection(std::span<const std::string> args, std::istream&, std::ostream&, std::ostream&)
{
    runFullProgram("collection", args);
}

int runSet(std::span<const std::string> args, std::istream&, std::ostream&, std::ostream&)
{
    runFullProgram("set", args);
}

int runRender(std::span<const std::string> args, std::istream&, std::ostream&, std::ostream&)
{
    runFullProgram("render", args);
}

int runMatch(std::span<const std::string> args, std::istream&, std::ostream&, std::ostream&)
{
    runFullProgram("match", args);
}

}  // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::vector<velmora::ToolCommand> commands{
        velmora::namesCommand(),
        velmora::mutateCommand(),
        velmora::morphCommand(),
        velmora::featuresCommand(),
        {"collection", runCollection, velmora::collectionHelp()},
        {"set", runSet, velmora::setHelp()},
        {"render", runRender, velmora::renderHelp()},
        {"match", runMatch, velmora::matchHelp()},
    };
    return velmora::runVoiceToolWith(commands, args, std::cin, std::cout, std::cerr);
}

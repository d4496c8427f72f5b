/*
 * Checks how the command line is read. parseVoiceToolCommand is given argument lists directly, and
 * each of its fields is compared with an expected command. Refusals, help and version go through
 * runTool instead, whose status, standard output and standard error show what a whole run does. A
 * usage error must give status 2, nothing on standard output and a single line on standard error.
 * Help and version must go to standard output with status 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tool_run.h"
#include "voice_text/command_line.h"

namespace velmora {
namespace {

using Action = VoiceToolCommand::Action;
using Args = std::vector<std::string>;

TEST(VoiceCommandLine, ReadsCommandsOptionsAndInput)
{
    struct Case {
        Args args;
        VoiceToolCommand command;
    };
    // Fields a case leaves unset keep their defaults. So "decode" alone and "decode -" must give
    // the same command, and an input named after -o still counts as the input. The first file name
    // becomes the input and the later ones go to moreInputs. In the last case -h wins over the
    // unknown option before it.
    const Case cases[] = {
        {{"decode"}, {.action = Action::Decode}},
        {{"decode", "-"}, {.action = Action::Decode}},
        {{"decode", "--strict", "voice.syx", "--hex"},
         {.action = Action::Decode, .hex = true, .strict = true, .input = "voice.syx"}},
        {{"decode", "--readable", "--hex"}, {.action = Action::Decode, .hex = true, .readable = true}},
        {{"encode", "-o", "out.syx", "--hex", "voice.json"},
         {.action = Action::Encode, .hex = true, .input = "voice.json", .output = "out.syx"}},
        {{"encode", "-o", "-"}, {.action = Action::Encode, .output = "-"}},
        {{"decode", "a.syx", "-o", "out", "b.syx", "c.syx"},
         {.action = Action::Decode, .input = "a.syx", .output = "out", .moreInputs = {"b.syx", "c.syx"}}},
        {{"--version"}, {.action = Action::Version}},
        {{"--help"}, {.action = Action::Help}},
        {{"encode", "--bogus", "-h"}, {.action = Action::Help}},
    };
    // Each field is compared on its own, so a failing case names the field that differs.
    for (const auto& [args, expected] : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const VoiceToolCommand command = parseVoiceToolCommand(args);
        EXPECT_EQ(command.action, expected.action);
        EXPECT_EQ(command.hex, expected.hex);
        EXPECT_EQ(command.strict, expected.strict);
        EXPECT_EQ(command.readable, expected.readable);
        EXPECT_EQ(command.input, expected.input);
        EXPECT_EQ(command.output, expected.output);
        EXPECT_EQ(command.moreInputs, expected.moreInputs);
    }
}

TEST(VoiceCommandLine, RefusesWhatItDoesNotUnderstandWithStatusTwo)
{
    // Each run gets "{}" as input, a JSON object encode could read, so any refusal here must come
    // from the command line itself. A single decode with -o is refused because -o names a folder
    // only for several inputs.
    const std::pair<Args, std::string_view> cases[] = {
        {{}, "no command given"},
        {{"play"}, "unknown command \"play\"; the commands are decode, encode, names, mutate, morph, features, collection, set, render and match"},
        {{"decode", "--loud"}, "unknown option \"--loud\" for decode"},
        {{"decode", "-o", "out.json"}, "-o names a folder only for several inputs"},
        {{"encode", "--strict"}, "unknown option \"--strict\" for encode"},
        {{"encode", "--readable"}, "unknown option \"--readable\" for encode"},
        {{"encode", "-o"}, "-o needs the name of the file to write"},
        {{"decode", "a.syx", "-"}, "standard input (\"-\") is for one"},
        {{"encode", "-", "b.json"}, "standard input (\"-\") is for one"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ToolRun run = runTool(args, "{}");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        // The usage message and its pointer to --help share that one line.
        EXPECT_EQ(lineCount(run.err), 1);
    }
}

TEST(VoiceCommandLine, HelpAndVersionGoToStandardOutput)
{
    const ToolRun help = runTool({"--help"});
    EXPECT_EQ(help.status, 0);
    // The voice tool's help begins with the decode usage; each further command's paragraph follows
    // it.
    EXPECT_TRUE(help.out.starts_with("Usage: velmora-voice decode [--hex] [--strict] [--readable] [FILE|-]\n")) << help.out;
    EXPECT_EQ(help.err, "");

    // Every command answers --help with its own usage, whatever else is on the line.
    for (const std::string command : {"names", "render", "collection"}) {
        // "--note 60" comes before --help, yet the run must still end with status 0 and that
        // command's usage, because runVoiceToolWith looks for --help among a named command's
        // arguments before running it.
        const ToolRun own = runTool({command, "--note", "60", "--help"});
        EXPECT_EQ(own.status, 0) << command << own.err;
        EXPECT_TRUE(own.out.starts_with("Usage: velmora-voice " + command)) << own.out;
    }

    const ToolRun version = runTool({"--version"});
    EXPECT_EQ(version.status, 0);
    // The version line is the program's name, a blank and VELMORA_VERSION, the macro the build
    // must define.
    EXPECT_EQ(version.out, "velmora-voice " VELMORA_VERSION "\n");
}

}  // namespace
}  // namespace velmora

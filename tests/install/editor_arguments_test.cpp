/*
 * Tests the command-line parsing of the editor program: what `parseEditorArguments` decides to do,
 * which files it keeps and which unknown option it reports. It also tests how
 * `withoutToolkitOptions` strips the toolkit's own options first, and checks the help and version
 * texts. A lone "--" ends option handling, so every later word is taken as a file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor_arguments.h"

namespace velmora {
namespace {

using Request = EditorArguments::Request;
using Words = std::vector<std::string>;

TEST(EditorArguments, HelpAndVersionWinOverEverythingBeforeTheEndOfOptions)
{
    // Help and version count anywhere before "--", even after a file or an unknown option, but
    // only as whole words: "--helpful" is no help.
    const std::pair<Words, Request> cases[] = {
        {{"--help"}, Request::Help},
        {{"-h"}, Request::Help},
        {{"voice.syx", "--help"}, Request::Help},
        {{"--bogus", "-h"}, Request::Help},
        {{"--version"}, Request::Version},
        {{"voice.syx", "--version", "other.syx"}, Request::Version},
        {{"-platform", "offscreen", "--version"}, Request::Version},
        {{"--", "--help"}, Request::Run},
        {{"--", "--version"}, Request::Run},
        {{"--helpful"}, Request::Run},
    };
    for (const auto& [args, request] : cases) {
        // Prints the argument list, so a failing expectation names its case.
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(parseEditorArguments(args).request, request);
    }
}

TEST(EditorArguments, FilesAreKeptInOrderAndTheFirstUnknownOptionIsNamed)
{
    struct Case {
        Words args;
        Words files;
        std::optional<std::string> unknown;
    };
    // Order and duplicates are kept. Only the first "--" is consumed, so later ones are files. A
    // lone "-" counts as an unknown option.
    const Case cases[] = {
        {{}, {}, std::nullopt},
        {{"a.syx"}, {"a.syx"}, std::nullopt},
        {{"b.syx", "a.syx", "b.syx"}, {"b.syx", "a.syx", "b.syx"}, std::nullopt},
        {{"/home/me/Voices/brass lead.syx"}, {"/home/me/Voices/brass lead.syx"}, std::nullopt},
        {{"a.syx", "--", "-b.syx", "--"}, {"a.syx", "-b.syx", "--"}, std::nullopt},
        {{"--bogus", "a.syx", "-x"}, {"a.syx"}, "--bogus"},
        {{"-"}, {}, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const EditorArguments arguments = parseEditorArguments(c.args);
        EXPECT_EQ(arguments.request, Request::Run);
        EXPECT_EQ(arguments.files, c.files);
        EXPECT_EQ(arguments.unknownOption, c.unknown);
    }
}

// Judged before there is a display, the toolkit's own options are no unknown options.
TEST(EditorArguments, TheToolkitsOptionsAreTakenOutBeforeTheLineIsJudged)
{
    // An option written apart from its value takes the next word with it; the "=" form is one
    // word. Nothing after "--" is removed.
    const std::pair<Words, Words> cases[] = {
        {{"-platform", "offscreen", "a.syx"}, {"a.syx"}},
        {{"--style=Fusion", "-reverse", "--bogus"}, {"--bogus"}},
        {{"-style", "Fusion", "--", "-platform"}, {"--", "-platform"}},
        {{"-geometry", "800x600+0+0", "-x"}, {"-x"}},
    };
    for (const auto& [args, left] : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(withoutToolkitOptions(args), left);
    }
}

TEST(EditorArguments, HelpAndVersionTexts)
{
    // The macro is joined to the literals at compile time, so it must expand to a string literal.
    EXPECT_EQ(editorVersion(), "velmora " VELMORA_VERSION "\n");
    EXPECT_THAT(editorHelp(), testing::StartsWith("Usage: velmora [FILE.syx...]\n"));
    EXPECT_THAT(editorHelp(), testing::HasSubstr("--version"));
}

}  // namespace
}  // namespace velmora

// velmora-voice render, through the tool's run function: the WAV file it
// writes, read back with libsndfile, and the command lines it refuses.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <array>
#include <filesystem>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "harmonic_analysis.h"
#include "voice_text/voice_tool.h"

namespace velmora::synth::testing {
namespace {

// What one run of the tool leaves behind: its exit status and the text it wrote to each stream,
// kept so a test can check the messages as well as the file.
struct ToolResult {
    int status;
    std::string out;
    std::string err;
};

// Runs the tool in process: standard input and both outputs are string streams, and the status is
// what runVoiceTool returns.
ToolResult runTool(std::vector<std::string> args, const std::string& input = {})
{
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = runVoiceTool(args, in, out, err);
    return {status, out.str(), err.str()};
}

// A carrier-only sine at full level, packed by velmora-voice encode.
std::string sineVoiceHex()
{
    // The JSON goes in as the encoder's standard input; with --hex the packed voice comes back as
    // text on standard output, which the render tests feed to render --hex.
    const ToolResult encoded = runTool({"encode", "--hex"}, R"({"controls": {
        "HScroll3": 1, "HScroll4": 1, "HScroll24": 0, "HScroll25": 99, "HScroll11": 63, "HScroll12": 63,
        "HScroll19": 15, "HScroll20": 15, "Combo2": "Sine", "Combo3": "Sine"}})");
    // EXPECT rather than ASSERT, because gtest's ASSERT can only be used in a function returning
    // void; a failed encode still returns its output, and the render that uses it then fails too.
    EXPECT_EQ(encoded.status, 0) << encoded.err;
    return encoded.out;
}

// The header libsndfile reports (rate, channels, format, frame count) and every sample as a float,
// interleaved if there is more than one channel.
struct Wav {
    SF_INFO info{};
    std::vector<float> samples;
};

// A file that cannot be opened gives a Wav with a zeroed header and no samples, so the checks that
// follow fail on their values.
Wav readWav(const std::string& name)
{
    Wav wav;
    SNDFILE* file = sf_open(name.c_str(), SFM_READ, &wav.info);
    if (!file)
        return wav;
    // sf_readf_float counts in frames of one sample per channel, so the buffer holds frames times
    // channels floats.
    wav.samples.resize(static_cast<std::size_t>(wav.info.frames * wav.info.channels));
    sf_readf_float(file, wav.samples.data(), wav.info.frames);
    sf_close(file);
    return wav;
}

class RenderCommandTest : public ::testing::Test {
protected:
    // One file name for the whole test, in the temporary directory; the process id keeps two runs
    // of the suite at once from writing over each other's file.
    const std::string wavName = (std::filesystem::temp_directory_path() /
                                 ("velmora-render-" + std::to_string(::getpid()) + ".wav")).string();
    // Removing the file after each test lets the refusal tests check that no file exists.
    ~RenderCommandTest() override { std::filesystem::remove(wavName); }
};

TEST_F(RenderCommandTest, WritesOneNoteAsMonoFloatWav)
{
    // With --hex and no file the voice is read from standard input; 0.5 s held plus 0.25 s of tail
    // at the default 48 kHz gives the 36000 frames checked below.
    const ToolResult run = runTool({"render", "--hex", "--note", "69", "--hold", "0.5", "--tail", "0.25", "-o", wavName},
                            sineVoiceHex());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Wav wav = readWav(wavName);
    EXPECT_EQ(wav.info.channels, 1);
    EXPECT_EQ(wav.info.samplerate, 48000);
    EXPECT_EQ(wav.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(wav.info.frames, 36000);  // 0.75 s
    // The first 24000 frames are the held half second; 2.2 Hz is half a percent of 440.
    EXPECT_NEAR(pitchOf(std::span(wav.samples).first(24000), 48000.0), 440.0, 2.2);
    // The fastest release has ended well within the tail.
    EXPECT_LT(peakDbfs(std::span(wav.samples).last(6000)), -90.0);
}

TEST_F(RenderCommandTest, TheRateAndTheNoteAreThoseAskedFor)
{
    // Note 57 is A3, 220 Hz; 0.5 s at 22050 Hz with no tail is the 11025 frames checked below.
    const ToolResult run = runTool({"render", "--hex", "-", "--note", "57", "--rate", "22050", "--hold", "0.5", "--tail",
                             "0", "--velocity", "64", "-o", wavName},
                            sineVoiceHex());
    ASSERT_EQ(run.status, 0) << run.err;
    const Wav wav = readWav(wavName);
    EXPECT_EQ(wav.info.samplerate, 22050);
    EXPECT_EQ(wav.info.frames, 11025);
    EXPECT_NEAR(pitchOf(wav.samples, 22050.0), 220.0, 1.1);
    EXPECT_NEAR(peakDbfs(wav.samples), -24.08, 0.3);  // half velocity: 6 dB below a note's -18.06 dBFS
}

// A chord, given note by note or as a list: its three pitches sound alike.
TEST_F(RenderCommandTest, AChordIsGivenNoteByNoteOrAsAList)
{
    // A C major triad, MIDI 60, 64 and 67 (about 261.63, 329.63 and 392 Hz), each note given with
    // its own --note.
    const ToolResult byNote = runTool({"render", "--hex", "--note", "60", "--note", "64", "--note", "67", "--hold", "0.5",
                                       "--tail", "0", "-o", wavName},
                                      sineVoiceHex());
    ASSERT_EQ(byNote.status, 0) << byNote.err;
    const Wav chord = readWav(wavName);
    // Written to the same file, so the first render is read into chord before this run writes over
    // it.
    const ToolResult asList =
        runTool({"render", "--hex", "--notes", "60,64,67", "--hold", "0.5", "--tail", "0", "-o", wavName}, sineVoiceHex());
    ASSERT_EQ(asList.status, 0) << asList.err;
    // The two ways of giving the notes must produce identical samples, not merely similar ones.
    EXPECT_EQ(readWav(wavName).samples, chord.samples);
    // Skipping the first 4800 frames (0.1 s at 48 kHz) keeps the attack out of the spectrum.
    const Spectrum spectrum = spectrumOf(std::span(chord.samples).subspan(4800), 48000.0);
    // Each upper note's magnitude against C's, in dB: within 1 dB of 0 means the three sound
    // equally loud.
    for (double hz : {329.63, 392.0})
        EXPECT_NEAR(decibels(spectrum.magnitudeNear(hz) / spectrum.magnitudeNear(261.63)), 0.0, 1.0) << hz;
}

// --stagger starts each note later: nine notes 0.1 s apart last 0.8 s more
// than their hold, and the ninth, taking the first one's place, ends it.
TEST_F(RenderCommandTest, StaggeredNotesStartOneAfterAnother)
{
    const ToolResult run = runTool({"render", "--hex", "--notes", "48,50,52,53,55,57,59,60,62", "--stagger", "0.1",
                                    "--hold", "0.5", "--tail", "0", "-o", wavName},
                                   sineVoiceHex());
    ASSERT_EQ(run.status, 0) << run.err;
    const Wav wav = readWav(wavName);
    EXPECT_EQ(wav.info.frames, 62400);  // 8 x 0.1 s, then 0.5 s
    EXPECT_NEAR(peakDbfs(std::span(wav.samples).first(4800)), -18.06, 0.3) << "one note alone for 0.1 s";
    // 16384 frames from 0.85 s, a time when the ninth note (62, D4, 293.66 Hz) sounds; C3 (48,
    // 130.81 Hz) must be at least 40 dB below it.
    const Spectrum last = spectrumOf(std::span(wav.samples).subspan(40800, 16384), 48000.0);
    EXPECT_LT(decibels(last.magnitudeNear(130.81) / last.magnitudeNear(293.66)), -40.0) << "C3 was stolen";
}

TEST_F(RenderCommandTest, AVoiceWhoseCarrierLevelIsZeroRendersSilence)
{
    // The worked example's carrier level is 0 (see its golden JSON).
    const std::string workedExample = "F0 43 76 0 0 2 B 1 2 2 4 5 6 3 5 6 7 8 6 8 3 F 9 4 6 1 7 2 8 5 C 9 3 F 2 8 3 A "
                                      "1 2 3 4 5 6 7 A 8 B 6 4 0 9 8 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 66 F7\n";
    // With no --hold or --tail the defaults apply; the file is written at full length even though
    // nothing sounds.
    const ToolResult run = runTool({"render", "--hex", "--note", "60", "-o", wavName}, workedExample);
    ASSERT_EQ(run.status, 0) << run.err;
    const Wav wav = readWav(wavName);
    EXPECT_EQ(wav.info.frames, 96000);  // one second held and one of tail, by default
    EXPECT_LT(peakDbfs(wav.samples), -90.0);
}

TEST_F(RenderCommandTest, RawBytesRenderAsTheirHexTextDoes)
{
    // The same voice twice: first as hex text through --hex, then as the raw bytes that encode
    // writes without --hex.
    const ToolResult fromHex = runTool({"render", "--hex", "--note", "64", "--hold", "0.1", "--tail", "0", "-o", wavName},
                                sineVoiceHex());
    const Wav hex = readWav(wavName);
    // The same controls as sineVoiceHex lists, in another order; without --hex the output is
    // packed bytes, passed straight to render as its input.
    const ToolResult encoded = runTool({"encode"}, R"({"controls": {"HScroll4": 1, "HScroll25": 99, "HScroll12": 63,
        "HScroll3": 1, "HScroll11": 63, "HScroll19": 15, "HScroll20": 15, "Combo2": "Sine", "Combo3": "Sine"}})");
    const ToolResult fromRaw = runTool({"render", "--note", "64", "--hold", "0.1", "--tail", "0", "-o", wavName}, encoded.out);
    ASSERT_EQ(fromRaw.status, 0) << fromRaw.err;
    // The two renders must match sample for sample.
    EXPECT_EQ(readWav(wavName).samples, hex.samples);
}

TEST_F(RenderCommandTest, RefusesCommandLinesItDoesNotUnderstand)
{
    // Each of these is a usage error: the tool must exit with status 2 and write no file.
    const std::vector<std::vector<std::string>> commandLines{{
        {"render", "-o", wavName},                            // no note
        {"render", "--note", "69"},                           // no output
        {"render", "--note", "128", "-o", wavName},
        {"render", "--note", "sixty", "-o", wavName},
        {"render", "--note", "69", "--velocity", "0", "-o", wavName},
        {"render", "--note", "69", "--rate", "100", "-o", wavName},
        {"render", "--note", "69", "--hold", "-1", "-o", wavName},
        {"render", "--note", "69", "--loud", "-o", wavName},
        {"render", "a.syx", "b.syx", "--note", "69", "-o", wavName},
        // Numbers that are no lengths of time: NaN passes every comparison.
        {"render", "--note", "69", "--hold", "nan", "-o", wavName},
        {"render", "--note", "69", "--tail", "NaN", "-o", wavName},
        {"render", "--note", "69", "--hold", "inf", "-o", wavName},
        {"render", "--note", "69", "--tail", "-infinity", "-o", wavName},
        {"render", "--notes", "60,,67", "-o", wavName},
        {"render", "--notes", "60,64,", "-o", wavName},
        {"render", "--notes", "60,200", "-o", wavName},
        {"render", "--note", "60", "--stagger", "11", "-o", wavName},
        {"render", "--notes", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33",
         "-o", wavName},
    }};
    // Every command line gets the same valid voice on standard input, so only the words themselves
    // can be refused.
    for (const std::vector<std::string>& args : commandLines) {
        const ToolResult run = runTool(args, sineVoiceHex());
        // The word count tells which command line failed, since the words themselves are not
        // printed.
        EXPECT_EQ(run.status, 2) << args.size() << " words: " << run.err;
        // Checked after each command line, because the fixture removes the file only when the test
        // ends.
        EXPECT_FALSE(std::filesystem::exists(wavName));
    }
}

TEST_F(RenderCommandTest, AnInputThatCannotBeReadIsRefused)
{
    // The voice is named by path rather than given on standard input; status 1, not the usage
    // error's 2, marks a file that cannot be read.
    const ToolResult run = runTool({"render", "/nonexistent/voice.syx", "--note", "69", "-o", wavName});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot read"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(wavName));
}

TEST_F(RenderCommandTest, HelpTellsOfRender)
{
    const ToolResult run = runTool({"--help"});
    // Help goes to standard output and must show the render synopsis word for word.
    EXPECT_NE(run.out.find("velmora-voice render [--hex] [FILE|-] --note N"), std::string::npos);
}

}  // namespace
}  // namespace velmora::synth::testing

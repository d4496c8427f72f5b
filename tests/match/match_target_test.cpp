#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "match/match_target.h"
#include "match/sound_measure.h"
#include "match/voice_search.h"
#include "synth/test_voices.h"

namespace velmora::match {
namespace {

using synth::testing::sinePanel;
using synth::testing::with;

// Sine of peak `level`; the sample count truncates seconds times rate.
std::vector<float> tone(double hz, double seconds, double rate, double level = 0.3)
{
    std::vector<float> samples(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(level * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return samples;
}

// Root mean square; for a sine of peak A it is A/√2, so about 0.212 for the default 0.3.
double rmsOf(std::span<const float> samples)
{
    double sum = 0;
    for (float s : samples)
        sum += double{s} * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

TEST(MatchTargetTest, ResamplingKeepsWhatBothRatesCarryAndDropsWhatOneCannot)
{
    // Half a second at 48 kHz becomes 16000 samples, which puts the matching rate at 32 kHz.
    const std::vector<float> kept = resampled(tone(1000.0, 0.5, 48000.0), 48000.0, kMatchRate);
    EXPECT_EQ(kept.size(), 16000u);
    // Skips 2000 samples at each end (2000 + 12000 + 2000 = 16000), so the resampler's edges don't
    // count.
    EXPECT_NEAR(rmsOf(std::span(kept).subspan(2000, 12000)), 0.3 / std::numbers::sqrt2, 0.003);
    EXPECT_NEAR(*pitchOf(kept, kMatchRate), 1000.0, 2.0);
    // 20 kHz is above the new rate's Nyquist frequency (16 kHz): it would fold to 12 kHz.
    const std::vector<float> dropped = resampled(tone(20000.0, 0.5, 48000.0), 48000.0, kMatchRate);
    // Under 1% of the original 0.3 peak means the tone was filtered out, not folded down.
    EXPECT_LT(rmsOf(std::span(dropped).subspan(2000, 12000)), 0.3 * 0.01);
}

TEST(MatchTargetTest, ThePitchOfAToneOrAVoiceIsFoundAndNoiseHasNone)
{
    EXPECT_NEAR(*pitchOf(tone(110.0, 0.5, kMatchRate), kMatchRate), 110.0, 0.3);
    EXPECT_NEAR(*pitchOf(tone(987.77, 0.5, kMatchRate), kMatchRate), 987.77, 2.0);
    // A bright FM voice at A3: its fundamental, not a partial.
    const MatchTarget shape{.note = 57, .holdSeconds = 0.5, .lengthSeconds = 0.5};
    // Rendered at note 57 (A3, 220 Hz); a bright setting puts strong partials above it.
    const std::vector<float> voice = renderLikeTarget(with(sinePanel(), {{"HScroll24", 85}}), shape);
    EXPECT_NEAR(*pitchOf(voice, kMatchRate), 220.0, 1.5);
    // A fixed seed makes the noise the same on every run.
    std::mt19937 engine(7);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    std::vector<float> hiss(16000);
    for (float& s : hiss)
        s = noise(engine);
    EXPECT_FALSE(pitchOf(hiss, kMatchRate));
}

TEST(MatchTargetTest, ANoteIsTrimmedToItsSoundItsKeyOffFoundAndItsLevelSetToThePreviews)
{
    // Held 0.6 s, then a release of about a tenth of a second, after a quarter second of silence.
    const MatchTarget shape{.note = 64, .holdSeconds = 0.6, .lengthSeconds = 1.0};
    // 8000 zeros are a quarter second at 32 kHz.
    std::vector<float> recording(8000, 0.0f);
    for (float s : renderLikeTarget(with(sinePanel(), {{"HScroll24", 60}, {"HScroll20", 9}}), shape))
        recording.push_back(0.5f * s);
    // No options given, so note, pitch, hold and length are all found from the sound.
    const MatchTarget target = targetFromSamples(recording, kMatchRate, {});
    EXPECT_EQ(target.note, 64);
    // E4, MIDI note 64, is 329.63 Hz.
    EXPECT_NEAR(target.pitchHz, 329.63, 1.5);
    EXPECT_NEAR(target.holdSeconds, 0.6, 0.03);
    // Longer than the hold, shorter than the render: the quiet tail is cut.
    EXPECT_GT(target.lengthSeconds, 0.65);
    EXPECT_LT(target.lengthSeconds, 1.0);
    // Its loudest 10 ms as loud as a full-level sine of the preview: an eighth of full scale.
    double loudest = 0;
    // 320 samples are 10 ms at 32 kHz; any last partial window is skipped.
    for (std::size_t at = 0; at + 320 <= target.samples.size(); at += 320)
        loudest = std::max(loudest, rmsOf(std::span(target.samples).subspan(at, 320)));
    // About 0.0884, the RMS of a sine of peak 0.125, whatever the recording's 0.5 scale.
    EXPECT_NEAR(loudest, 0.125 / std::numbers::sqrt2, 0.005);

    // A note and hold given in the options replace the ones that would be found.
    const MatchTarget given = targetFromSamples(recording, kMatchRate, {.note = 52, .holdSeconds = 0.3});
    EXPECT_EQ(given.note, 52);
    EXPECT_DOUBLE_EQ(given.holdSeconds, 0.3);
}

// Files to refuse or take, written as a recorder might.
class TargetFiles : public ::testing::Test {
protected:
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("velmora-targets-" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Copies each mono sample to every channel, so `mono.size()` is the frame count; clipping
    // makes out-of-range floats clip when written as integers.
    std::string write(const std::string& name, int format, int channels, const std::vector<float>& mono,
                      int rate = 44100)
    {
        const std::string path = (folder / name).string();
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        // With no file handle, `sf_strerror` reports the last open error.
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        std::vector<float> frames;
        for (float s : mono)
            frames.insert(frames.end(), static_cast<std::size_t>(channels), s);
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        sf_writef_float(file, frames.data(), static_cast<sf_count_t>(mono.size()));
        sf_close(file);
        return path;
    }
};

TEST_F(TargetFiles, WhatIsNotOneNoteIsRefusedSayingWhyAndEveryFormOfANoteIsTaken)
{
    const int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const int wavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // Middle C for 0.8 s: every accepted case must come back as note 60, about 0.8 s long.
    const std::vector<float> note = tone(261.63, 0.8, 44100.0);
    std::vector<float> withNaN = note;
    // One NaN is enough; only float formats can store it.
    withNaN[5000] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> hiss(44100);
    std::mt19937 engine(3);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (float& s : hiss)
        s = noise(engine);
    // A 30 ms tone (1323 samples) placed in one second of silence, under the 50 ms minimum.
    std::vector<float> blip(44100, 0.0f);
    const std::vector<float> shortTone = tone(440.0, 0.03, 44100.0);
    std::copy(shortTone.begin(), shortTone.end(), blip.begin() + 10000);

    const std::string fifo = (folder / "pipe.wav").string();
    // A named pipe, which exists but is no plain file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream((folder / "notes.txt").string()) << "not a sound at all\n";

    struct Case {
        std::string what;
        std::string path;
        std::string refusal;  // empty: taken, at middle C
    };
    const std::vector<Case> cases{
        {"silence", write("silent.wav", wav16, 1, std::vector<float>(44100, 0.0f)), "is silent"},
        {"30 ms of sound", write("blip.wav", wav16, 1, blip), "ms of sound, and a note needs at least 50 ms"},
        {"noise", write("hiss.wav", wav16, 1, hiss), "no clear pitch"},
        {"a text file", (folder / "notes.txt").string(), "not a sound file"},
        {"a FIFO", fifo, "not a plain file"},
        {"/dev/zero", "/dev/zero", "not a plain file"},
        {"a folder", folder.string(), "not a plain file"},
        {"no file", (folder / "gone.wav").string(), "cannot read"},
        {"NaN in a float file", write("nan.wav", wavFloat, 1, withNaN), "not numbers"},
        {"twelve channels", write("twelve.wav", wav16, 12, note), "12 channels"},
        {"an empty file", write("empty.wav", wav16, 1, {}), "is silent"},
        {"8-bit", write("eight.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, note), ""},
        {"stereo, mixed to mono", write("stereo.wav", wav16, 2, note), ""},
        {"FLAC", write("note.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, note), ""},
        {"Ogg", write("note.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, note), ""},
        {"float at 96 kHz", write("high.wav", wavFloat, 1, tone(261.63, 0.8, 96000.0), 96000), ""},
    };
    // A case with an empty refusal must load; any other must throw `TargetRefused` whose message
    // contains the phrase.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            const MatchTarget target = loadTarget(c.path, {});
            EXPECT_EQ(c.refusal, "") << "taken";
            EXPECT_EQ(target.note, 60);
            EXPECT_NEAR(target.lengthSeconds, 0.8, 0.02);
        } catch (const TargetRefused& refused) {
            EXPECT_NE(c.refusal, "") << refused.what();
            EXPECT_NE(std::string(refused.what()).find(c.refusal), std::string::npos) << refused.what();
        }
    }
}

TEST_F(TargetFiles, AStretchOfALongerFileIsReadFromItsStart)
{
    // Two notes, a second apart: A3 from 0, E4 from 1 s.
    std::vector<float> both = tone(220.0, 0.8, 44100.0);
    // Pads the first note with silence to exactly one second, so the second starts at 1.0 s.
    both.resize(44100, 0.0f);
    const std::vector<float> second = tone(329.63, 0.8, 44100.0);
    both.insert(both.end(), second.begin(), second.end());
    const std::string path = write("two.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, both);
    // Reading 0 to 0.9 s holds only the first note, A3.
    EXPECT_EQ(loadTarget(path, {.lengthSeconds = 0.9}).note, 57);
    EXPECT_EQ(loadTarget(path, {.startSeconds = 1.0}).note, 64);
    // Starting at 5 s is past the file's 1.8 s end.
    EXPECT_THROW(loadTarget(path, {.startSeconds = 5.0}), TargetRefused);
}

}  // namespace
}  // namespace velmora::match

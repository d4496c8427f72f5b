// Sound out without a device: the stand-in output, and what the real one
// says when there is nothing to play on.
#include <gtest/gtest.h>

#include <algorithm>

#include "audio/audio_output.h"
#include "harmonic_analysis.h"
#include "synth/preview_synth.h"
#include "test_voices.h"

namespace velmora::synth::testing {
namespace {

TEST(AudioOutputTest, TheStandInPlaysWhatTheSynthRenders)
{
    PreviewSynth synth;
    audio::OfflineAudioOutput output(44100.0, 512);
    EXPECT_FALSE(output.isOpen());
    const audio::AudioOpenResult result = output.open({}, synth);
    ASSERT_TRUE(result.open);
    EXPECT_EQ(result.sampleRate, 44100.0);
    synth.setVoice(synthVoiceFromPanel(sinePanel()));
    synth.noteOn(69, 127);
    std::vector<float> played;
    for (int period = 0; period < 64; ++period) {
        const std::vector<float> samples = output.pull();
        ASSERT_EQ(samples.size(), 512u);
        played.insert(played.end(), samples.begin(), samples.end());
    }
    // The synth was told the stream's rate: A4 is still 440 Hz at 44.1 kHz.
    EXPECT_NEAR(pitchOf(played, 44100.0), 440.0, 2.2);
    output.close();
    EXPECT_TRUE(output.pull().empty());
}

TEST(AudioOutputTest, AnUnknownApiIsNoSoundAndNoError)
{
    PreviewSynth synth;
    const auto output = audio::makeRtAudioOutput();
    const audio::AudioOpenResult result = output->open({"no-such-api", ""}, synth);
    EXPECT_FALSE(result.open);
    EXPECT_FALSE(output->isOpen());
    EXPECT_EQ(result.status, "No sound: this build has no audio API named \"no-such-api\"");
}

TEST(AudioOutputTest, ListsTheApisItWasBuiltWith)
{
    const auto output = audio::makeRtAudioOutput();
    const std::vector<audio::AudioApi> apis = output->apis();
    for (const char* name : {"jack", "alsa", "pulse"})
        EXPECT_TRUE(std::ranges::find(apis, name, &audio::AudioApi::name) != apis.end()) << name;
}

}  // namespace
}  // namespace velmora::synth::testing

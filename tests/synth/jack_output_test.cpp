// The real output over the private JACK server that scripts/with-jack starts
// (./test does): a recorder of our own on the server takes what the preview
// plays, and the recorded note has the right pitch.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audio/audio_output.h"
#include "harmonic_analysis.h"
#include "synth/preview_synth.h"
#include "test_voices.h"

namespace velmora::synth::testing {
namespace {

constexpr const char* kRecorderName = "velmora-recorder";

// A JACK client with one input port that keeps what arrives, from the first
// sample that is not silence, in a buffer made beforehand.
class Recorder {
public:
    explicit Recorder(std::size_t capacity) : samples_(capacity)
    {
        client_ = jack_client_open(kRecorderName, JackNoStartServer, nullptr);
        if (!client_)
            return;
        port_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &Recorder::process, this);
        jack_activate(client_);
    }
    ~Recorder()
    {
        if (client_)
            jack_client_close(client_);
    }
    bool running() const { return client_ && port_; }
    double sampleRate() const { return jack_get_sample_rate(client_); }
    std::size_t recorded() const { return recorded_.load(); }
    bool full() const { return recorded() == samples_.size(); }
    const std::vector<float>& samples() const { return samples_; }

private:
    static int process(jack_nframes_t frames, void* self)
    {
        auto* recorder = static_cast<Recorder*>(self);
        const auto* in = static_cast<const float*>(jack_port_get_buffer(recorder->port_, frames));
        std::size_t at = recorder->recorded_.load();
        for (jack_nframes_t i = 0; i < frames && at < recorder->samples_.size(); ++i)
            if (at > 0 || in[i] != 0.0f)
                recorder->samples_[at++] = in[i];
        recorder->recorded_.store(at);
        return 0;
    }

    std::vector<float> samples_;
    std::atomic<std::size_t> recorded_{0};
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
};

// Waits for a condition the server brings about, giving up after ten seconds.
template <typename Condition>
bool eventually(Condition condition)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

constexpr int kPieces = 5;
constexpr double kPieceSeconds = 0.2;

// The median pitch of pieces of the recording: a period the server dropped
// (a slow start under the sanitizers, say) spoils one piece, not the verdict.
double medianPitch(const std::vector<float>& samples, double sampleRate)
{
    const auto piece = static_cast<std::size_t>(kPieceSeconds * sampleRate);
    std::vector<double> pitches;
    for (std::size_t start = 0; start + piece <= samples.size(); start += piece)
        pitches.push_back(pitchOf(std::span(samples).subspan(start, piece), sampleRate));
    std::ranges::sort(pitches);
    return pitches.at(pitches.size() / 2);
}

TEST(JackOutputTest, ARecordedNoteHasTheRightPitch)
{
    if (!std::getenv("JACK_DEFAULT_SERVER"))
        GTEST_SKIP() << "needs a JACK server: run it through scripts/with-jack (./test does)";
    Recorder recorder(static_cast<std::size_t>(kPieces * kPieceSeconds * 48000));
    ASSERT_TRUE(recorder.running());

    PreviewSynth synth;
    const auto output = audio::makeRtAudioOutput();
    const std::vector<audio::AudioDevice> devices = output->devices("jack");
    ASSERT_TRUE(std::ranges::find(devices, kRecorderName, &audio::AudioDevice::name) != devices.end());
    // Playing on the recorder's device connects the output to its port.
    const audio::AudioOpenResult result = output->open({"jack", kRecorderName}, synth);
    ASSERT_TRUE(result.open) << result.status;
    EXPECT_EQ(result.device, kRecorderName);
    EXPECT_EQ(result.sampleRate, recorder.sampleRate());

    synth.setVoice(synthVoiceFromPanel(sinePanel()));
    synth.noteOn(69, 127);
    ASSERT_TRUE(eventually([&] { return recorder.full(); })) << "recorded " << recorder.recorded() << " samples";
    output->close();
    EXPECT_NEAR(medianPitch(recorder.samples(), recorder.sampleRate()), 440.0, 440.0 * 0.005);
}

}  // namespace
}  // namespace velmora::synth::testing

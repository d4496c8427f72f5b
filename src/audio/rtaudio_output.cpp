/*
 * Plays an AudioSource through RtAudio. open connects to the named API, picks the named device or
 * else a fallback output device, and starts a float stream of at most two channels, at 48000 Hz
 * where the device allows it. The audio-thread callback renders mono into a scratch buffer sized
 * at open and copies each sample to every channel. close stops and drops the stream; open and the
 * destructor call it first, so at most one stream is held at a time.
 */
#include <RtAudio.h>

#include <algorithm>
#include <optional>

#include "audio_output.h"

namespace velmora::audio {
namespace {

constexpr unsigned kPreferredRate = 48000;
constexpr unsigned kPreferredFrames = 256;
constexpr unsigned kMostChannels = 2;  // the preview is mono, played on both sides
constexpr const char* kClientName = "VELMORA-preview";

struct Chosen {
    unsigned id;
    RtAudio::DeviceInfo info;
};

std::optional<Chosen> deviceToPlay(RtAudio& rtAudio, const std::string& wanted)
{
    // The fallback is the first device with outputs, replaced by the default output when that one
    // comes up; with devices 0 and 2 having outputs and 2 the default, it ends as 2.
    std::optional<Chosen> fallback;
    const unsigned count = rtAudio.getDeviceCount();
    const unsigned preferred = rtAudio.getDefaultOutputDevice();
    for (unsigned id = 0; id < count; ++id) {
        const RtAudio::DeviceInfo info = rtAudio.getDeviceInfo(id);
        if (!info.probed || info.outputChannels == 0)
            continue;
        // A device with the wanted name wins at once, ahead of the default.
        if (!wanted.empty() && info.name == wanted)
            return Chosen{id, info};
        if (!fallback || id == preferred)
            fallback = Chosen{id, info};
    }
    return fallback;
}

AudioOpenResult noSound(const std::string& why)
{
    return {false, "No sound: " + why, 0, 0, {}};
}

unsigned rateToPlay(const RtAudio::DeviceInfo& info)
{
    // 48000 Hz is taken when the device lists no rates or lists it; otherwise its preferred rate,
    // or its first listed rate when it names no preferred one.
    if (info.sampleRates.empty() || std::ranges::find(info.sampleRates, kPreferredRate) != info.sampleRates.end())
        return kPreferredRate;
    return info.preferredSampleRate != 0 ? info.preferredSampleRate : info.sampleRates.front();
}

class RtAudioOutput : public AudioOutput {
public:
    ~RtAudioOutput() override { close(); }

    std::vector<AudioApi> apis() const override
    {
        std::vector<RtAudio::Api> compiled;
        RtAudio::getCompiledApi(compiled);
        std::vector<AudioApi> apis;
        // The dummy API is left out, so an open with no API chosen never settles on it.
        for (RtAudio::Api api : compiled)
            if (api != RtAudio::RTAUDIO_DUMMY)
                apis.push_back({RtAudio::getApiName(api), RtAudio::getApiDisplayName(api)});
        return apis;
    }

    std::vector<AudioDevice> devices(const std::string& api) const override
    {
        std::vector<AudioDevice> devices;
        try {
            std::unique_ptr<RtAudio> rtAudio = connect(api);
            if (!rtAudio)
                return devices;
            const unsigned count = rtAudio->getDeviceCount();
            for (unsigned id = 0; id < count; ++id) {
                const RtAudio::DeviceInfo info = rtAudio->getDeviceInfo(id);
                if (info.probed && info.outputChannels > 0)
                    devices.push_back({info.name, info.outputChannels, info.isDefaultOutput});
            }
        } catch (const RtAudioError&) {
            // No server, no card: no devices, which the window shows as such.
        }
        return devices;
    }

    AudioOpenResult open(const AudioChoice& choice, synth::AudioSource& source) override
    {
        // Dropping any earlier stream first means a failed open leaves the output closed.
        close();
        try {
            rtAudio_ = connect(choice.api);
            if (!rtAudio_)
                return noSound("this build has no audio API named \"" + choice.api + "\"");
            const std::optional<Chosen> device = deviceToPlay(*rtAudio_, choice.device);
            if (!device) {
                rtAudio_.reset();
                return noSound(displayName(choice.api) + " has no output device");
            }
            return start(*device, source);
        } catch (const RtAudioError& error) {
            rtAudio_.reset();
            return noSound(displayName(choice.api) + " would not open (" + error.getMessage() + ")");
        }
    }

    void close() override
    {
        if (!rtAudio_)
            return;
        try {
            if (rtAudio_->isStreamRunning())
                rtAudio_->stopStream();
            if (rtAudio_->isStreamOpen())
                rtAudio_->closeStream();
        } catch (const RtAudioError&) {
            // A server gone away: the stream is gone with it.
        }
        // Reset even after a failed stop, so isOpen reports closed from here on.
        rtAudio_.reset();
        source_ = nullptr;
    }

    bool isOpen() const override { return rtAudio_ && rtAudio_->isStreamOpen(); }

private:
    static std::unique_ptr<RtAudio> connect(const std::string& apiName)
    {
        const RtAudio::Api api = RtAudio::getCompiledApiByName(apiName);
        if (api == RtAudio::UNSPECIFIED)
            return nullptr;
        auto rtAudio = std::make_unique<RtAudio>(api);
        rtAudio->showWarnings(false);
        return rtAudio;
    }

    // An API this build lacks keeps its raw name, so the message still names what was asked for.
    static std::string displayName(const std::string& apiName)
    {
        const RtAudio::Api api = RtAudio::getCompiledApiByName(apiName);
        return api == RtAudio::UNSPECIFIED ? apiName : RtAudio::getApiDisplayName(api);
    }

    AudioOpenResult start(const Chosen& device, synth::AudioSource& source)
    {
        RtAudio::StreamParameters parameters;
        parameters.deviceId = device.id;
        // A mono device gets one channel, a six-channel device gets two.
        parameters.nChannels = std::min(device.info.outputChannels, kMostChannels);
        RtAudio::StreamOptions options;
        options.streamName = kClientName;
        unsigned rate = rateToPlay(device.info);
        unsigned frames = kPreferredFrames;
        channels_ = parameters.nChannels;
        source_ = &source;
        rtAudio_->openStream(&parameters, nullptr, RTAUDIO_FLOAT32, rate, &frames, &RtAudioOutput::callback, this,
                             &options);
        // The stream may settle on another rate and period than asked, so both are read back
        // before the source is prepared and the scratch buffer sized.
        rate = rtAudio_->getStreamSampleRate();
        mono_.assign(frames, 0.0f);  // before the stream starts: the callback only reuses it
        source.prepare(rate);
        rtAudio_->startStream();
        return {true,
                "Preview plays on " + device.info.name + " (" + RtAudio::getApiDisplayName(rtAudio_->getCurrentApi()) +
                    ", " + std::to_string(rate) + " Hz, " + std::to_string(frames) + " frames)",
                static_cast<double>(rate), frames, device.info.name};
    }

    // On the audio thread: renders mono in pieces of the scratch buffer and
    // copies each sample to every channel.
    static int callback(void* output, void*, unsigned frames, double, RtAudioStreamStatus, void* self)
    {
        auto* out = static_cast<RtAudioOutput*>(self);
        auto* interleaved = static_cast<float*>(output);
        const std::size_t piece = out->mono_.size();
        // With mono_ of 256 frames and a callback asking for 600, the source renders 256, 256,
        // then 88; the piece check keeps an empty buffer from looping forever.
        for (std::size_t done = 0; done < frames && piece > 0; done += piece) {
            const std::span<float> mono(out->mono_.data(), std::min<std::size_t>(piece, frames - done));
            out->source_->render(mono);
            // fill_n returns the position past what it wrote, so interleaved moves on by channels_
            // per sample.
            for (float sample : mono)
                interleaved = std::fill_n(interleaved, out->channels_, sample);
        }
        return 0;
    }

    std::unique_ptr<RtAudio> rtAudio_;
    synth::AudioSource* source_ = nullptr;
    std::vector<float> mono_;
    unsigned channels_ = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> makeRtAudioOutput()
{
    return std::make_unique<RtAudioOutput>();
}

}  // namespace velmora::audio

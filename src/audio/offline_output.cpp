#include "audio_output.h"

namespace velmora::audio {

namespace {
constexpr const char* kOfflineName = "offline";
}

OfflineAudioOutput::OfflineAudioOutput(double sampleRate, unsigned framesPerPeriod)
    : sampleRate_(sampleRate), framesPerPeriod_(framesPerPeriod)
{
}

std::vector<AudioApi> OfflineAudioOutput::apis() const
{
    return {{kOfflineName, "Offline"}};
}

std::vector<AudioDevice> OfflineAudioOutput::devices(const std::string&) const
{
    return {{kOfflineName, 1, true}};
}

AudioOpenResult OfflineAudioOutput::open(const AudioChoice&, synth::AudioSource& source)
{
    source.prepare(sampleRate_);
    source_ = &source;
    return {true, "Preview plays to no device", sampleRate_, framesPerPeriod_, kOfflineName};
}

void OfflineAudioOutput::close()
{
    source_ = nullptr;
}

std::vector<float> OfflineAudioOutput::pull()
{
    if (!source_)
        return {};
    std::vector<float> samples(framesPerPeriod_);
    source_->render(samples);
    return samples;
}

}  // namespace velmora::audio

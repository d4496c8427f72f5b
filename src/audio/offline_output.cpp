/*
 * Supplies openChosenOrFirst, which tries the one named API or else every API the output lists,
 * and an output that plays to no device. Its open prepares the source at the fixed rate and keeps
 * a pointer to it; pull renders one period of framesPerPeriod samples on the caller's thread until
 * close drops that pointer.
 */
#include "audio_output.h"

#include <optional>

namespace velmora::audio {

AudioOpenResult openChosenOrFirst(AudioOutput& output, const AudioChoice& choice, synth::AudioSource& source)
{
    std::vector<AudioChoice> tries;
    if (!choice.api.empty())
        tries.push_back(choice);
    else
        for (const AudioApi& api : output.apis())
            tries.push_back({api.name, {}});
    std::optional<AudioOpenResult> first;
    for (const AudioChoice& attempt : tries) {
        AudioOpenResult result = output.open(attempt, source);
        if (result.open)
            return result;
        // Only the first failure is kept, so its status line is the one shown when nothing opens.
        if (!first)
            first = std::move(result);
    }
    // Reached without any try only when no API is chosen and the output lists none.
    return first ? *first : AudioOpenResult{false, "No sound: no audio API to play through", 0, 0, {}};
}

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

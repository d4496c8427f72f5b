#pragma once

#include <vector>

#include "core/panel.h"
#include "synth/sound_features.h"
#include "voice_collection.h"

namespace velmora {

// The panels of the `count` voices the collection has heard nearest to a
// sound, nearest first: where a search for that sound starts.
std::vector<PanelSnapshot> panelsNearestTo(const VoiceCollection& collection, const synth::SoundFeatures& sound, int count);

}  // namespace velmora

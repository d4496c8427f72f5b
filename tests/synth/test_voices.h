#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "core/panel.h"
#include "synth/note_pictures.h"

namespace velmora::synth::testing {

using Setting = std::pair<std::string_view, int>;

// The panel with the named sliders and check boxes set.
PanelSnapshot with(PanelSnapshot panel, std::initializer_list<Setting> settings);
PanelSnapshot withWaves(PanelSnapshot panel, std::string_view modulatorWave, std::string_view carrierWave);

// A carrier-only sine: carrier at full level, modulator silent, both at
// multiplicator 1, an instant attack, no decay while held, the fastest release.
PanelSnapshot sinePanel();

// One note of the panel's voice: 48 kHz, full velocity, held `holdSeconds`.
std::vector<float> renderPanel(const PanelSnapshot& panel, int note, double holdSeconds, double tailSeconds = 0.0);

inline constexpr double kRate = 48000.0;

}  // namespace velmora::synth::testing

/*
 * Builds panel snapshots for the synth tests by writing values into named controls, and renders
 * one note of a panel's voice. Each builder takes the panel by value and returns the changed copy,
 * so calls nest, as sinePanel does.
 */
#include "test_voices.h"

#include <stdexcept>
#include <string>

#include "synth/voice_model.h"

namespace velmora::synth::testing {

namespace {
// Throws std::invalid_argument for an unknown name, so a misspelt control fails the test instead
// of writing nowhere.
const ControlSpec& control(std::string_view name)
{
    const ControlSpec* found = findControl(name);
    if (!found)
        throw std::invalid_argument("no control " + std::string(name));
    return *found;
}
}  // namespace

PanelSnapshot with(PanelSnapshot panel, std::initializer_list<Setting> settings)
{
    for (const auto& [name, value] : settings)
        numberOf(panel, control(name)) = static_cast<std::int16_t>(value);
    return panel;
}

PanelSnapshot withWaves(PanelSnapshot panel, std::string_view modulatorWave, std::string_view carrierWave)
{
    textOf(panel, control("Combo2")) = std::string(modulatorWave);
    textOf(panel, control("Combo3")) = std::string(carrierWave);
    return panel;
}

PanelSnapshot sinePanel()
{
    const PanelSnapshot panel = with({}, {
        {"HScroll3", 1}, {"HScroll4", 1},     // multiplicators
        {"HScroll24", 0}, {"HScroll25", 99},  // levels: modulator silent, carrier loudest
        {"HScroll11", 63}, {"HScroll12", 63}, // attack
        {"HScroll19", 15}, {"HScroll20", 15}, // release
    });
    return withWaves(panel, "Sine", "Sine");
}

std::vector<float> renderPanel(const PanelSnapshot& panel, int note, double holdSeconds, double tailSeconds)
{
    return renderNote(synthVoiceFromPanel(panel),
                      {.note = note, .velocity = 127, .holdSeconds = holdSeconds, .tailSeconds = tailSeconds,
                       .sampleRate = kRate});
}

}  // namespace velmora::synth::testing

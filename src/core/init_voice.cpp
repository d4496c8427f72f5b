#include "init_voice.h"

namespace velmora {
namespace {

// Slider numbers of the panel (HScroll n).
constexpr int kModulatorMultiplier = 3, kCarrierMultiplier = 4;
constexpr int kModulatorAttack = 11, kCarrierAttack = 12;
constexpr int kModulatorRelease = 19, kCarrierRelease = 20;
constexpr int kCarrierLevel = 25;  // the modulator's level stays 0: silent

constexpr int kFullLevel = 99;
constexpr int kQuickAttack = 60;      // of 63: fast, with no click
constexpr int kModerateRelease = 7;   // of 15
constexpr int kFundamental = 1;       // multiplier 1: the note's own pitch

}  // namespace

PanelSnapshot initVoice(const PanelSnapshot& current)
{
    PanelSnapshot voice;
    voice.combos[kBankCombo] = current.combos[kBankCombo];
    voice.combos[kModulatorWaveCombo] = "Sine";
    voice.combos[kCarrierWaveCombo] = "Sine";
    voice.sliders[kModulatorMultiplier] = kFundamental;
    voice.sliders[kCarrierMultiplier] = kFundamental;
    voice.sliders[kModulatorAttack] = kQuickAttack;
    voice.sliders[kCarrierAttack] = kQuickAttack;
    voice.sliders[kModulatorRelease] = kModerateRelease;
    voice.sliders[kCarrierRelease] = kModerateRelease;
    voice.sliders[kCarrierLevel] = kFullLevel;
    return voice;
}

}  // namespace velmora

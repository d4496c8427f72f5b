#include "init_voice.h"

namespace velmora {
namespace {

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
    voice.sliders[kModulatorFrequencyMultiple] = kFundamental;
    voice.sliders[kCarrierFrequencyMultiple] = kFundamental;
    voice.sliders[kModulatorAttackRate] = kQuickAttack;
    voice.sliders[kCarrierAttackRate] = kQuickAttack;
    voice.sliders[kModulatorReleaseRate] = kModerateRelease;
    voice.sliders[kCarrierReleaseRate] = kModerateRelease;
    voice.sliders[kCarrierTotalLevel] = kFullLevel;  // the modulator's level stays 0: silent
    return voice;
}

}  // namespace velmora

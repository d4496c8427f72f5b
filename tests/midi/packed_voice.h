#pragma once

#include <string>

#include <QWidget>

#include "core/pack.h"
#include "library/hex_text.h"
#include "midi/midi_backend.h"
#include "ui/panel_view.h"

namespace velmora {

// A voice as "Editor to Message" packs it from a panel: the start-up panel
// with a bank (1 to 5), both waves chosen and a few sliders moved, and its
// 72-byte dump.
struct PackedVoice {
    PanelSnapshot panel;
    midi::Bytes dump;
};

inline PackedVoice packedVoice(int bank)
{
    QWidget sheet;
    PackedVoice voice{PanelView(&sheet).snapshot(), {}};
    voice.panel.combos[kBankCombo] = "BANK " + std::to_string(bank);
    voice.panel.combos[kModulatorWaveCombo] = "Sq-sine";
    voice.panel.combos[kCarrierWaveCombo] = "Sine-half";
    voice.panel.sliders[1] = -3;
    voice.panel.sliders[11] = 40;
    voice.panel.sliders[23] = 100;
    voice.panel.sliders[24] = 30;
    VoiceBuffer buffer{};
    packVoice(voice.panel, buffer);
    voice.dump = HexTextToBytes(dumpHexText(buffer));
    return voice;
}

}  // namespace velmora

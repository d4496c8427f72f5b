#include "pack.h"

#include <cstdlib>

namespace velmora {
namespace {

// A combo box's text picks its list item by exact, case-sensitive match;
// any other text (the start-up "Bank" and "Form" among them) counts as item 0.
int pickedItem(std::span<const std::string_view> items, const std::string& text)
{
    const int index = itemIndex(items, text);
    return index < 0 ? 0 : index;
}

// Fine detune travels as sign and magnitude: bit 3 set for a negative value.
int signAndMagnitude(int value)
{
    return value < 0 ? std::abs(value) + 8 : value;
}

// A six-bit rate keeps bits 4-5 in the low two bits of its high nibble; the
// high nibble's bits 2-3 carry the row's neighbour.
int rateHigh(int rate, int neighbourBits)
{
    return (rate & 48) / 16 + 4 * neighbourBits;
}

void setSlot(VoiceBuffer& voice, int slot, int value)
{
    voice[slot] = static_cast<std::int16_t>(value);
}

}  // namespace

int packVoice(const PanelSnapshot& panel, VoiceBuffer& voice)
{
    const auto& v = panel.sliders;
    const auto& check = panel.checks;
    const int modulatorWave = pickedItem(kWaveItems, panel.combos[kModulatorWaveCombo]);
    const int carrierWave = pickedItem(kWaveItems, panel.combos[kCarrierWaveCombo]);
    const int modulatorLevel = 99 - v[24];  // total level travels inverted
    const int carrierLevel = 99 - v[25];

    setSlot(voice, 1, kSysexStart);
    setSlot(voice, 2, kYamahaId);
    setSlot(voice, 3, kVoiceDumpId);
    setSlot(voice, kDumpLength, kSysexEnd);
    setSlot(voice, kBankSlot, pickedItem(kBankItems, panel.combos[kBankCombo]));

    setSlot(voice, 7, signAndMagnitude(v[1]));
    setSlot(voice, 8, v[3]);
    setSlot(voice, 9, signAndMagnitude(v[2]));
    setSlot(voice, 10, v[4]);
    setSlot(voice, 11, (modulatorLevel & 112) / 16);
    setSlot(voice, 12, modulatorLevel & 15);
    setSlot(voice, 13, (carrierLevel & 112) / 16);
    setSlot(voice, 14, carrierLevel & 15);
    setSlot(voice, 15, v[5]);
    setSlot(voice, 16, v[7]);
    setSlot(voice, 17, v[6]);
    setSlot(voice, 18, v[8]);
    setSlot(voice, 19, rateHigh(v[11], v[9]));
    setSlot(voice, 20, v[11] & 15);
    setSlot(voice, 21, rateHigh(v[12], v[10]));
    setSlot(voice, 22, v[12] & 15);
    setSlot(voice, 23, rateHigh(v[13], check[1] + 2 * check[3]));
    setSlot(voice, 24, v[13] & 15);
    setSlot(voice, 25, rateHigh(v[14], check[2] + 2 * check[4]));
    setSlot(voice, 26, v[14] & 15);
    setSlot(voice, 27, rateHigh(v[15], modulatorWave));
    setSlot(voice, 28, v[15] & 15);
    setSlot(voice, 29, rateHigh(v[16], carrierWave));
    setSlot(voice, 30, v[16] & 15);
    setSlot(voice, 31, v[17]);
    setSlot(voice, 32, v[19]);
    setSlot(voice, 33, v[18]);
    setSlot(voice, 34, v[20]);
    // Feedback's three bits straddle two data bytes: bits 1-2 in D15H, bit 0 as bit 3 of D15L.
    setSlot(voice, 35, (v[26] & 6) / 2 + 4 * check[7]);
    setSlot(voice, 36, 8 * (v[26] & 1));
    setSlot(voice, 37, v[27] & 7);
    setSlot(voice, 38, 8 * check[8] + (v[28] & 3));  // AM sens keeps its two low bits only
    setSlot(voice, 46, v[21]);
    setSlot(voice, 48, v[22]);
    setSlot(voice, 49, (v[23] & 112) / 16);
    setSlot(voice, 50, v[23] & 15);
    setSlot(voice, 53, 4 * check[6] + 8 * check[5]);
    setSlot(voice, 39, v[29]);
    setSlot(voice, 40, v[32]);
    setSlot(voice, 41, v[30]);
    setSlot(voice, 42, v[33]);
    setSlot(voice, 43, v[31]);
    setSlot(voice, 44, v[34]);
    setSlot(voice, 45, v[35]);
    setSlot(voice, 47, v[36]);
    setSlot(voice, 52, v[37]);

    const int checksum = voiceChecksum(voice);
    setSlot(voice, kChecksumSlot, checksum);
    return checksum;
}

std::string dumpHexText(const VoiceBuffer& voice)
{
    std::string text;
    for (int slot = 1; slot <= kDumpLength; ++slot) {
        if (slot > 1)
            text += ' ';
        text += hexToken(voice[slot]);
    }
    return text;
}

}  // namespace velmora

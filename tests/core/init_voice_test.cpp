/*
 * Checks initVoice, which builds a fresh voice from the current panel keeping only its bank, and
 * that the result packs to a dump that decodes back to the same panel and checksum.
 */
#include <gtest/gtest.h>

#include "core/init_voice.h"
#include "core/pack.h"
#include "core/unpack.h"

namespace velmora {
namespace {

TEST(InitVoice, IsASineCarrierAtFullLevelWithTheModulatorSilentAndTheBankKept)
{
    PanelSnapshot current;
    current.combos[kBankCombo] = "BANK 4";
    // The modulator level is set to 80 beforehand so the test shows initVoice overwrites it rather
    // than keeping the current value.
    current.sliders[24] = 80;
    const PanelSnapshot voice = initVoice(current);
    EXPECT_EQ(voice.combos[kBankCombo], "BANK 4");
    EXPECT_EQ(voice.combos[kCarrierWaveCombo], "Sine");
    EXPECT_EQ(voice.sliders[25], 99);  // carrier total level: loudest
    EXPECT_EQ(voice.sliders[24], 0);   // modulator total level: silent
    EXPECT_GT(voice.sliders[12], 50);  // a quick carrier attack
    EXPECT_GT(voice.sliders[20], 0);   // a release that is heard
}

TEST(InitVoice, PacksToADumpThatDecodesBackToItself)
{
    PanelSnapshot current;
    current.combos[kBankCombo] = "BANK 2";
    const PanelSnapshot voice = initVoice(current);
    VoiceBuffer packed{};
    packVoice(voice, packed);
    TokenBuffer tokens;
    VoiceBuffer decodedBuffer{};
    // Decoding the packed text must give back the identical panel, bank included.
    const DecodedVoice decoded = decodeLibraryText(dumpHexText(packed), tokens, decodedBuffer);
    EXPECT_EQ(decoded.panel, voice);
    EXPECT_EQ(decoded.checksum, packed[kChecksumSlot]);
}

}  // namespace
}  // namespace velmora

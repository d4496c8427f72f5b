#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/pack.h"
#include "core/panel.h"
#include "core/voice_buffer.h"
#include "tool_run.h"

namespace velmora {
namespace {

bool isRateKeyScaling(const ControlSpec& control)
{
    return control.name == "HScroll9" || control.name == "HScroll10";
}

int randomIn(std::mt19937& random, int min, int max)
{
    return std::uniform_int_distribution<int>(min, max)(random);
}

// Any text a combo box can show: one of its items, its start-up text, or a typed one.
std::string randomComboText(std::mt19937& random, const ControlSpec& control)
{
    const int pick = randomIn(random, 0, static_cast<int>(control.items.size()) + 1);
    if (pick < static_cast<int>(control.items.size()))
        return std::string(control.items[pick]);
    return pick == static_cast<int>(control.items.size()) ? std::string(control.initialText) : "typed";
}

// The hex text of a dump packed from a panel at random values, rate key
// scaling below 4, with the carried slots at random bytes.
std::string randomPackedText(std::mt19937& random)
{
    PanelSnapshot panel;
    for (const ControlSpec& control : panelControls()) {
        if (control.kind == ControlKind::ComboBox)
            textOf(panel, control) = randomComboText(random, control);
        else
            numberOf(panel, control) = static_cast<std::int16_t>(
                randomIn(random, control.min, isRateKeyScaling(control) ? 3 : control.max));
    }
    VoiceBuffer voice{};
    for (int slot = 1; slot <= kDumpLength; ++slot) {
        if (isCarried(slot))
            voice[slot] = static_cast<std::int16_t>(randomIn(random, 0, 255));
    }
    packVoice(panel, voice);
    return dumpHexText(voice);
}

std::string decodedAndEncoded(const std::string& dump)
{
    const ToolRun decoded = runTool({"decode", "--strict"}, dump);
    EXPECT_EQ(decoded.err, "");
    const ToolRun encoded = runTool({"encode"}, decoded.out);
    EXPECT_EQ(encoded.err, "");
    return encoded.out;
}

TEST(VoiceRoundTrip, EncodeOfDecodeGivesBackEveryPackedDumpByteForByte)
{
    std::mt19937 random(20240611);  // fixed, so that a failure repeats
    for (int n = 0; n < 300; ++n) {
        const std::string text = randomPackedText(random);
        SCOPED_TRACE(text);
        const std::string dump = bytesOfHexText(text);
        EXPECT_EQ(decodedAndEncoded(dump), dump);
    }
}

TEST(VoiceRoundTrip, RateKeyScalingFourIsLostInDecoding)
{
    PanelSnapshot panel;
    panel.sliders[9] = 4;  // modulator rate key scaling: bit 4 of slot 19
    VoiceBuffer voice{};
    packVoice(panel, voice);

    const std::string startUp = bytesOfHexText(goldenFile("start_up.hex"));
    EXPECT_EQ(decodedAndEncoded(bytesOfHexText(dumpHexText(voice))), startUp);
}

}  // namespace
}  // namespace velmora

// Decoding a library text, with the token and voice buffers kept from one
// input to the next as the editor keeps them between clicks: every decoded
// control lies in its range, and the decoded panel packs into a dump whose
// slots from the panel are MIDI data bytes.

#include <string>
#include <string_view>

#include "core/pack.h"
#include "core/panel.h"
#include "core/unpack.h"
#include "fuzz_target.h"

namespace {

using velmora::fuzz::requireThat;

velmora::TokenBuffer tokens{};
velmora::VoiceBuffer voice{};

bool liesInRange(const velmora::PanelSnapshot& panel, const velmora::ControlSpec& control)
{
    if (control.kind == velmora::ControlKind::ComboBox) {
        // A bank number with no list item leaves the bank box empty.
        const std::string& text = velmora::textOf(panel, control);
        return text.empty() || velmora::itemIndex(control.items, text) >= 0;
    }
    const int value = velmora::numberOf(panel, control);
    return value >= control.min && value <= control.max;
}

void checkPanelInRange(const velmora::PanelSnapshot& panel)
{
    // 37 sliders, 8 check boxes, 3 combo boxes.
    requireThat(velmora::panelControls().size() == 48, "the panel has all its controls");
    for (const velmora::ControlSpec& control : velmora::panelControls())
        requireThat(liesInRange(panel, control), "every decoded control lies in its range");
}

bool isDataByte(int value)
{
    return value >= 0 && value <= 127;
}

// Slots 6 to 53 but 51 come from the panel; 4, 5, 51 and 54 to 70 are
// carried. Most are nibbles, but D1L is packed whole, up to 63.
void checkPackedDump(int checksum)
{
    requireThat(isDataByte(checksum), "the packed checksum is a data byte");
    requireThat(voice[1] == 0xF0 && voice[2] == 0x43 && voice[3] == 0x76 && voice[72] == 0xF7,
                "the packed dump has its header and end");
    requireThat(voice[71] == checksum, "the checksum is packed into slot 71");
    for (int slot = 6; slot <= 53; ++slot)
        if (slot != 51)
            requireThat(isDataByte(voice[slot]), "every slot packed from the panel is a data byte");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const velmora::DecodedVoice decoded =
        velmora::decodeLibraryText({reinterpret_cast<const char*>(data), size}, tokens, voice);
    requireThat(isDataByte(decoded.checksum), "the decoded checksum is a data byte");
    checkPanelInRange(decoded.panel);
    checkPackedDump(velmora::packVoice(decoded.panel, voice));
    velmora::dumpHexText(voice);
    return 0;
}

#include "pack.h"

#include "dump_fields.h"

namespace velmora {
namespace {

// A combo box's text picks its list item by exact, case-sensitive match;
// any other text (the start-up "Bank" and "Form" among them) counts as item 0.
int pickedItem(std::span<const std::string_view> items, const std::string& text)
{
    const int index = itemIndex(items, text);
    return index < 0 ? 0 : index;
}

int codedValueOnPanel(const DumpField& field, const PanelSnapshot& panel)
{
    const ControlSpec& control = controlOf(field);
    if (control.kind == ControlKind::ComboBox)
        return pickedItem(control.items, textOf(panel, control));
    return codedValue(field.code, numberOf(panel, control));
}

void setSlot(VoiceBuffer& voice, int slot, int value)
{
    voice[slot] = static_cast<std::int16_t>(value);
}

}  // namespace

int packVoice(const PanelSnapshot& panel, VoiceBuffer& voice)
{
    for (const FixedSlot& fixed : kFixedSlots)
        setSlot(voice, fixed.slot, fixed.value);
    // Every bit no field carries is 0: a field slot is the sum of its fields.
    for (const DumpField& field : dumpFields()) {
        for (const SlotBits& run : field.slotBits())
            setSlot(voice, run.slot, 0);
    }
    for (const DumpField& field : dumpFields())
        addToSlots(field, codedValueOnPanel(field, panel), voice);

    const int checksum = voiceChecksum(voice);
    setSlot(voice, kChecksumSlot, checksum);
    return checksum;
}

std::vector<std::uint8_t> dumpBytes(const VoiceBuffer& voice)
{
    std::vector<std::uint8_t> bytes;
    for (int slot = 1; slot <= kDumpLength; ++slot)
        bytes.push_back(static_cast<std::uint8_t>(voice[slot]));
    return bytes;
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

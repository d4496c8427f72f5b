/*
 * Describes the Inspector's labels as a fixed table, each naming a buffer slot, an optional bit
 * mask and a row and column. It turns one label into its text by masking the slot and appending
 * the decimal value to the caption.
 */
#include "inspector.h"

namespace velmora {
namespace {

constexpr int kLeft = 0, kRight = 1;

// Rows 10 to 17 show the nibbles of D25 to D32 bare: label 2r holds slot
// 35 + 2r, label 2r + 1 slot 36 + 2r.
constexpr InspectorField bareNibble(std::string_view label, int row, int column)
{
    // Example: row 12, right column gives slot 35 + 24 + 1 = 60, shown whole with no caption,
    // since the caption is empty and the mask 0.
    return {label, {}, 35 + 2 * row + column, 0, row, column};
}

// Slot 49 appears twice: mask 3 shows its bits 0-1 as D22L, and mask 8 shows its bit 3 as D22H.
constexpr std::array<InspectorField, kInspectorFieldCount> kFields{{
    {"Label1", "D22L =", 49, 3, 1, kLeft},
    {"Label15", "D22H =", 49, 8, 1, kRight},
    {"Label3", "D15H =", 35, 12, 2, kLeft},
    {"Label4", "D15L =", 36, 7, 2, kRight},
    {"Label5", "D16H =", 37, 8, 3, kLeft},
    {"Label6", "D16L =", 38, 12, 3, kRight},
    {"Label7", "D17H =", 39, 0, 4, kLeft},
    {"Label8", "D17L =", 40, 0, 4, kRight},
    {"Label9", "D18H =", 41, 0, 5, kLeft},
    {"Label10", "D18L =", 42, 0, 5, kRight},
    {"Label11", "D19H =", 43, 0, 6, kLeft},
    {"Label12", "D19L =", 44, 0, 6, kRight},
    {"Label13", "D20H =", 45, 0, 7, kLeft},
    {"Label14", "D21H =", 47, 0, 7, kRight},
    {"Label16", "D23H =", 51, 0, 8, kLeft},
    {"Label17", "D23L =", 52, 0, 8, kRight},
    {"Label18", "D24H =", 53, 3, 9, kLeft},
    {"Label19", "D24L =", 54, 0, 9, kRight},
    bareNibble("Label20", 10, kLeft),
    bareNibble("Label21", 10, kRight),
    bareNibble("Label22", 11, kLeft),
    bareNibble("Label23", 11, kRight),
    bareNibble("Label24", 12, kLeft),
    bareNibble("Label25", 12, kRight),
    bareNibble("Label26", 13, kLeft),
    bareNibble("Label27", 13, kRight),
    bareNibble("Label28", 14, kLeft),
    bareNibble("Label29", 14, kRight),
    bareNibble("Label30", 15, kLeft),
    bareNibble("Label31", 15, kRight),
    bareNibble("Label32", 16, kLeft),
    bareNibble("Label33", 16, kRight),
    bareNibble("Label34", 17, kLeft),
    bareNibble("Label35", 17, kRight),
}};

}  // namespace

const std::array<InspectorField, kInspectorFieldCount>& inspectorFields()
{
    return kFields;
}

std::string inspectorText(const InspectorField& field, const VoiceBuffer& voice)
{
    // A nonzero mask keeps its bits in place without shifting them, so mask 8 on a slot holding 9
    // shows 8, not 1.
    const int value = field.mask == 0 ? voice[field.slot] : voice[field.slot] & field.mask;
    return std::string(field.caption) + std::to_string(value);
}

}  // namespace velmora

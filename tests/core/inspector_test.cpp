#include <gtest/gtest.h>

#include "core/inspector.h"

namespace velmora {
namespace {

const InspectorField& field(std::string_view label)
{
    for (const InspectorField& candidate : inspectorFields()) {
        if (candidate.label == label)
            return candidate;
    }
    throw std::out_of_range(std::string(label));
}

TEST(InspectorText, ShowsCaptionThenTheMaskedSlot)
{
    VoiceBuffer voice{};
    voice[35] = 6;    // D15H
    voice[49] = 0x1F; // D22H beyond a nibble, as an unusual text can leave it
    voice[53] = 0xF;  // D24H
    voice[55] = 300;  // D25H
    voice[70] = 9;    // D32L

    const struct {
        std::string_view label;
        std::string text;
    } cases[] = {
        {"Label3", "D15H =4"},   // masked with 12
        {"Label1", "D22L =3"},   // D22H masked with 3
        {"Label15", "D22H =8"},  // the same slot masked with 8
        {"Label18", "D24H =3"},
        {"Label7", "D17H =0"},
        {"Label20", "300"},      // bare nibbles are shown whole
        {"Label35", "9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inspectorText(field(c.label), voice), c.text) << c.label;
}

TEST(InspectorText, BareRowsWalkTheNibblesOfD25ToD32)
{
    int bare = 0;
    for (const InspectorField& f : inspectorFields()) {
        if (!f.caption.empty())
            continue;
        EXPECT_EQ(f.slot, 55 + bare) << f.label;
        EXPECT_EQ(f.row, 10 + bare / 2);
        EXPECT_EQ(f.column, bare % 2);
        ++bare;
    }
    EXPECT_EQ(bare, 16);
}

}  // namespace
}  // namespace velmora

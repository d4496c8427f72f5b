/*
 * Checks the comparison of two panel snapshots and the copying of parameter groups from one
 * snapshot into another. Two fixture voices are built, the second derived from the first with five
 * controls changed. compareVoices yields one row per panel control, and the first test keeps only
 * the rows flagged as differing. withGroupFrom and withControlFrom each return a new snapshot: the
 * first copies a named group, the second one control, from the other voice onto the given one.
 */
#include <gtest/gtest.h>

#include "core/control_names.h"
#include "core/voice_compare.h"

namespace velmora {
namespace {

PanelSnapshot plainVoice()
{
    PanelSnapshot panel;
    // The three lists are the bank and two waves; the third entry is the carrier's wave, which
    // otherVoice changes.
    panel.combos = {"BANK 2", "Sine", "Sine"};
    panel.sliders[kModulatorTotalLevel] = 30;
    panel.sliders[kCarrierTotalLevel] = 10;
    // Both voices share this attack rate, so it never shows as a difference.
    panel.sliders[kCarrierAttackRate] = 63;
    panel.sliders[kModulatorAttackRate] = 50;
    return panel;
}

// The carrier louder and of another wave, vibrato on, the modulator's attack slower, another bank.
PanelSnapshot otherVoice()
{
    PanelSnapshot panel = plainVoice();
    panel.combos = {"BANK 4", "Sine", "Sq-sine"};
    panel.sliders[kCarrierTotalLevel] = 40;
    panel.sliders[kModulatorAttackRate] = 20;
    panel.checks[kVibrato] = 1;
    return panel;
}

TEST(VoiceCompare, EveryDifferenceIsARowByItsReadableNameWithBothValues)
{
    // Holds readable name, first value and second value for each differing row, so the whole set
    // compares in one EXPECT.
    std::vector<std::tuple<std::string, std::string, std::string>> differences;
    std::size_t rows = 0;
    for (const ComparedParameter& row : compareVoices(plainVoice(), otherVoice())) {
        ++rows;
        if (row.differs)
            differences.emplace_back(std::string(row.control->readable), row.first, row.second);
    }
    // Rows are counted over all controls, differing or not: 37 + 8 + 3 = 48.
    EXPECT_EQ(rows, 48u) << "every control of the panel: 37 sliders, 8 check boxes and 3 lists";
    // Rows come in the order compareVoices lists them, not the order the fixture set them. A check
    // box reads "off" or "on", and a slider reads as its decimal number.
    const std::vector<std::tuple<std::string, std::string, std::string>> expected{
        {"global.bank", "BANK 2", "BANK 4"},
        {"carrier.total_level", "10", "40"},
        {"carrier.wave", "Sine", "Sq-sine"},
        {"modulator.attack_rate", "50", "20"},
        {"global.vibrato", "off", "on"},
    };
    EXPECT_EQ(differences, expected);
}

TEST(VoiceCompare, AGroupCopiesItsControlsAndLeavesTheBankAndTheRest)
{
    const PanelSnapshot mine = plainVoice();
    const PanelSnapshot theirs = otherVoice();

    // The group is looked up by name and dereferenced, so an unknown name here would fail the test
    // rather than copy nothing.
    const PanelSnapshot carrier = withGroupFrom(mine, theirs, *parameterGroupNamed("carrier"));
    EXPECT_EQ(carrier.sliders[kCarrierTotalLevel], 40);
    EXPECT_EQ(carrier.combos[kCarrierWaveCombo], "Sq-sine");
    EXPECT_EQ(carrier.sliders[kModulatorAttackRate], 50) << "the modulator is not the carrier's";
    EXPECT_EQ(carrier.checks[kVibrato], 0);
    EXPECT_EQ(carrier.combos[kBankCombo], "BANK 2");

    const PanelSnapshot envelopes = withGroupFrom(mine, theirs, *parameterGroupNamed("envelopes"));
    EXPECT_EQ(envelopes.sliders[kModulatorAttackRate], 20);
    EXPECT_EQ(envelopes.sliders[kCarrierTotalLevel], 10) << "a level is no part of the envelope";

    // ParameterGroup::All copies everything but the bank. Setting the bank by hand afterwards must
    // make the result equal theirs in full.
    PanelSnapshot all = withGroupFrom(mine, theirs, ParameterGroup::All);
    EXPECT_EQ(all.combos[kBankCombo], "BANK 2") << "the bank is where the voice goes, not its sound";
    all.combos[kBankCombo] = "BANK 4";
    EXPECT_EQ(all, theirs);

    // The bank can still be copied on its own, as a single control found by its readable name.
    EXPECT_EQ(withControlFrom(mine, theirs, *findControlByAnyName("global.bank")).combos[kBankCombo], "BANK 4");
    EXPECT_FALSE(parameterGroupNamed("operators"));
}

}  // namespace
}  // namespace velmora

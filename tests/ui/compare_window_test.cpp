/*
 * Tests the window that sets the panel beside a library entry, one row per parameter. The fixture
 * builds a main window over a loopback MIDI backend with messages swallowed, no collection and
 * offline audio. It stores the worked example as the selected entry, keeps its values and presses
 * Init Voice, so side A (the panel) and side B (the entry) differ. Only then does it open the
 * compare window. The tests check the difference marks and filter, that copying a group or a
 * single parameter is one undoable step, and that either side can be heard from the keyboard
 * without touching the panel.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "audio/audio_output.h"
#include "core/control_names.h"
#include "editor/edit_session.h"
#include "midi/loopback_backend.h"
#include "ui/compare_window.h"
#include "ui/main_window.h"
#include "ui/port_control.h"
#include "ui/preview_window.h"
#include "worked_example.h"

namespace velmora {
namespace {

// Looks up a control by any of its names and reads its number from the snapshot. The name must be
// known, because the found control is dereferenced unchecked.
int valueOf(const PanelSnapshot& panel, const char* readable)
{
    return numberOf(panel, *findControlByAnyName(readable));
}

class CompareWindowTest : public testing::Test {
public:
    void SetUp() override
    {
        form = std::make_unique<MainWindow>(WindowSeams{
            .midiBackend = backend,
            .showMessage = [](const QString&) {},
            .collectionPath = std::nullopt,
            .audioOutput = [] { return std::make_unique<audio::OfflineAudioOutput>(); }});
        // The worked example goes in as an entry named "EXAMPLE", which is the name side B shows.
        form->appendEntry(QStringLiteral("EXAMPLE"), kWorkedExampleText);
        form->selectEntry(0);  // the worked example on the panel, and the entry selected
        // Taken after selecting and before Init Voice, so it holds the worked example's values,
        // the ones a copy from side B should bring back.
        example = form->session().panel();
        // Init Voice moves the panel away from the entry. Without this no row would differ, and
        // the marked count and the copy checks would prove nothing.
        form->findChild<QPushButton*>(QStringLiteral("CmdInitVoice"))->click();
        compare = &form->showCompare();
    }

    // No input ports and a single output port, so the test needs no hardware.
    std::shared_ptr<midi::LoopbackBackend> backend =
        std::make_shared<midi::LoopbackBackend>(std::vector<std::string>{}, std::vector<std::string>{"PSS-680"});
    std::unique_ptr<MainWindow> form;
    PanelSnapshot example;
    CompareWindow* compare = nullptr;
};

TEST_F(CompareWindowTest, EveryParameterIsShownAndEachDifferenceMarked)
{
    // Side B comes from the selected library entry, while side A stays on the panel.
    compare->chooseSide(CompareWindow::Side::B, CompareWindow::Source::Library);
    EXPECT_EQ(compare->sideName(CompareWindow::Side::A), QStringLiteral("the panel"));
    EXPECT_EQ(compare->sideName(CompareWindow::Side::B), QStringLiteral("EXAMPLE"));
    QTableWidget* table = compare->table();
    ASSERT_EQ(table->rowCount(), 48) << "37 sliders, 8 switches, 3 lists";
    int marked = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        // Column 0 names the parameter, columns 1 and 2 hold A's and B's values, and column 3
        // carries the not-equal mark.
        const bool differs = table->item(row, 3)->text() == QStringLiteral("\u2260");
        marked += differs ? 1 : 0;
        EXPECT_EQ(differs, table->item(row, 1)->text() != table->item(row, 2)->text()) << row;
        if (table->item(row, 0)->text() == QStringLiteral("global.vibrato_delay")) {
            EXPECT_EQ(table->item(row, 2)->text(), QStringLiteral("100")) << "the worked example's vibrato delay";
        }
    }
    EXPECT_GT(marked, 0);
    // Ticking the filter rebuilds the same table object, so its row count drops to the marked rows
    // alone.
    compare->findChild<QCheckBox*>(QStringLiteral("differencesOnly"))->setChecked(true);
    EXPECT_EQ(table->rowCount(), marked);
    EXPECT_EQ(compare->status(), QStringLiteral("%1 parameters differ").arg(marked));
}

// The carrier of B onto the panel as one step, which Undo takes back whole.
TEST_F(CompareWindowTest, AGroupCopiedOntoThePanelIsOneStepOfUndo)
{
    compare->chooseSide(CompareWindow::Side::B, CompareWindow::Source::Library);
    const PanelSnapshot before = form->session().panel();
    // The history index before the copy, so the test can see that the whole group adds exactly one
    // step.
    const int steps = form->history().index();
    compare->copyGroup(CompareWindow::Side::B, ParameterGroup::Carrier);
    const PanelSnapshot after = form->session().panel();
    EXPECT_EQ(form->history().index(), steps + 1);
    EXPECT_EQ(valueOf(after, "carrier.total_level"), valueOf(example, "carrier.total_level"));
    EXPECT_EQ(valueOf(after, "carrier.attack_rate"), valueOf(example, "carrier.attack_rate"));
    EXPECT_EQ(valueOf(after, "modulator.total_level"), valueOf(before, "modulator.total_level"));
    // The bank list lies outside the carrier group, so copying the carrier must leave it as it
    // was.
    EXPECT_EQ(after.combos[kBankCombo], before.combos[kBankCombo]);
    int carrierDifferences = 0;
    compare->findChild<QCheckBox*>(QStringLiteral("differencesOnly"))->setChecked(true);
    for (int row = 0; row < compare->table()->rowCount(); ++row)
        carrierDifferences += compare->table()->item(row, 0)->text().startsWith(QStringLiteral("carrier.")) ? 1 : 0;
    EXPECT_EQ(carrierDifferences, 0) << "side A is the panel, and shows the copy at once";

    // A single undo must restore the entire panel, which shows that the group was one step.
    form->session().undo();
    EXPECT_EQ(form->session().panel(), before);

    // One parameter: the row selected.
    compare->findChild<QCheckBox*>(QStringLiteral("differencesOnly"))->setChecked(false);
    QTableWidget* table = compare->table();
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0)->text() == QStringLiteral("global.vibrato_delay"))
            table->setCurrentCell(row, 0);
    compare->copyParameter(CompareWindow::Side::B);
    // 100 is the vibrato delay the worked example holds; the carrier check below shows nothing
    // else moved.
    EXPECT_EQ(valueOf(form->session().panel(), "global.vibrato_delay"), 100);
    EXPECT_EQ(valueOf(form->session().panel(), "carrier.total_level"), valueOf(before, "carrier.total_level"));
}

// A and B are heard at the same note, in turn, without touching the panel.
TEST_F(CompareWindowTest, EitherSideIsHeardAndSpaceGoesToTheOther)
{
    compare->chooseSide(CompareWindow::Side::B, CompareWindow::Source::Library);
    const PanelSnapshot panel = form->session().panel();
    compare->show();
    // Key events reach the window only once it is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(compare));
    // A held B plays side B; the sound lasts until the key is released.
    QTest::keyPress(compare, Qt::Key_B);
    ASSERT_NE(form->previewWindow(), nullptr);
    EXPECT_TRUE(form->previewWindow()->auditioning());
    EXPECT_EQ(compare->status(), QStringLiteral("Playing B: EXAMPLE"));
    // Space switches the sound to the other side while B is still held.
    QTest::keyClick(compare, Qt::Key_Space);
    EXPECT_EQ(compare->status(), QStringLiteral("Playing A: the panel"));
    QTest::keyRelease(compare, Qt::Key_B);
    // Releasing B stops the audition, and the panel must be unchanged afterwards.
    EXPECT_FALSE(form->previewWindow()->auditioning());
    EXPECT_EQ(form->session().panel(), panel);
}

}  // namespace
}  // namespace velmora

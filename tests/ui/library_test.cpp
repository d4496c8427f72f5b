/*
 * Drives the main window as a user would: it fills the library with appendEntry, decodes entries
 * by selecting or clicking them, and presses buttons looked up by object name. Each test then
 * reads the status label, the list's lines, the panel's controls, the notices and the inspector
 * window. The fixture's seams make every file dialog come back with no file and close notices by
 * themselves after 50 ms. A ListViewDriver over the same window clicks rows and empty space the
 * way the mouse does.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "core/inspector.h"
#include "list_view_driver.h"
#include "ui/inspector_window.h"
#include "ui/notices.h"
#include "ui/main_window.h"
#include "worked_example.h"
#include "ui/twips.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// What Editor to Message writes for an empty PanelSnapshot, 148 characters long. As an entry it
// decodes to BANK 1 with checksum 110.
const std::string kStartUpText =
    "F0 43 76 0 0 0 0 0 0 0 6 3 6 3 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
    "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 6E F7";

// "No bank loaded " leads on to the open dialog; here nobody picks a file.
WindowSeams nobodyPicksAFile()
{
    // An empty optional stands for a dialog the user closed without choosing anything.
    return {.chooseFile = [](const FileDialogRequest&) { return std::optional<QString>(); },
            .noticeAutoClose = 50ms};
}

class LibraryTest : public testing::Test {
protected:
    // Looks a child up by object name. A missing child counts as a test failure without stopping
    // the test, and the call then returns null.
    template <typename Widget = QWidget>
    Widget* child(const char* name) const
    {
        auto* widget = form.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QString status() const { return child<QLabel>("LblInQueue")->text(); }
    void press(const char* button) const { child<QPushButton>(button)->click(); }

    // Dereferences the index without checking it, so the library must still have room, which holds
    // below 201 entries.
    int addEntry(const std::string& text) { return *form.appendEntry(QStringLiteral("entry"), text); }

    // Presses "OK" on the named notice each time it shows while `run` runs,
    // and tells how many times that was.
    int answeringNotices(const char* name, const std::function<void()>& run)
    {
        int shown = 0;
        // The timer only fires while `run` runs an event loop, such as a modal notice. A run that
        // never returns to the event loop counts 0.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (auto* notice : form.findChildren<Notice*>(QString::fromLatin1(name))) {
                if (notice->isVisible()) {
                    ++shown;
                    notice->okButton()->click();
                }
            }
        });
        // Checks every 5 ms, so a notice is answered soon after it shows.
        answer.start(5);
        run();
        return shown;
    }

    int sliderValue(const char* name) const { return child<QScrollBar>(name)->value(); }

    // Declared before list, because the driver keeps a reference to this window.
    mutable MainWindow form{nobodyPicksAFile()};
    ListViewDriver list{form};
};

TEST_F(LibraryTest, EditorToMessageReplacesTheSelectedEntrysTextButNotItsLine)
{
    addEntry("F0 1 F7");
    form.appendEntry(QStringLiteral("Message 1 Length=72"), kWorkedExampleText);
    form.selectEntry(1);

    // An empty snapshot makes Command1 write kStartUpText, so the replaced text can be compared
    // exactly.
    form.panel().apply(PanelSnapshot{});
    press("Command1");

    EXPECT_EQ(form.library().text(1), kStartUpText);
    EXPECT_EQ(kStartUpText.size(), 148u);
    EXPECT_EQ(form.library().text(0), "F0 1 F7");
    // The line the list shows keeps the entry's own name, although its text changed.
    EXPECT_EQ(list.line(1), "Message 1 Length=72");
    EXPECT_EQ(child<QLabel>("checksumm")->text(), "CheckSumm = 110");
    EXPECT_EQ(status(), "Copyed to message...");
}

TEST_F(LibraryTest, EditorToMessageWithNoEntryShowsOneNoticeAndStoresNothing)
{
    addEntry("F0 1 F7");
    // Appending an entry leaves nothing selected.
    ASSERT_EQ(form.selectedEntry(), -1);

    press("Command1");

    const auto notices = form.findChildren<Notice*>(QStringLiteral("ErrRandom"));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.front()->isVisible());
    EXPECT_EQ(notices.front()->findChild<QLabel*>("Label2")->text(), "No bank loaded ");
    EXPECT_EQ(form.library().text(0), "F0 1 F7");
    // The status is set even though nothing was stored.
    EXPECT_EQ(status(), "Copyed to message...");

    // The same failure again keeps the one notice on screen.
    press("Command1");
    // The second failure shows the same notice again instead of adding a second one.
    EXPECT_EQ(form.findChildren<Notice*>(QStringLiteral("ErrRandom")).size(), 1);
}

TEST_F(LibraryTest, ClearListEmptiesTheLibraryAndLeavesNoEntryCurrent)
{
    // With an empty library, Command7 still reports the list as cleared.
    press("Command7");
    EXPECT_EQ(status(), "List cleared...");

    addEntry(kWorkedExampleText);
    form.selectEntry(0);
    press("Command7");
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(form.library().count(), 0);
    // Asking an empty library for a text gives an empty string.
    EXPECT_EQ(form.library().text(0), "");
    EXPECT_EQ(form.selectedEntry(), -1);
}

TEST_F(LibraryTest, ClickOnAnEntryDecodesItIntoThePanel)
{
    addEntry(kStartUpText);
    addEntry(kWorkedExampleText);
    form.selectEntry(1);

    EXPECT_EQ(child<QComboBox>("combobank")->currentText(), "BANK 3");
    EXPECT_EQ(child<QComboBox>("Combo2")->currentText(), "Sq-sine");
    EXPECT_EQ(child<QComboBox>("Combo3")->currentText(), "Sine-half");
    EXPECT_EQ(sliderValue("HScroll1"), -3);
    EXPECT_EQ(child<QLabel>("ctm1")->text(), "-3");
    EXPECT_EQ(sliderValue("HScroll23"), 100);
    EXPECT_EQ(child<QLabel>("ctg1")->text(), "100");
    EXPECT_EQ(child<QLabel>("checksumm")->text(), "CheckSumm = 102");
    // The bank slot holds 2, which the combo box shows as "BANK 3", one higher.
    EXPECT_EQ(form.voiceBuffer()[kBankSlot], 2);

    // Clicking the current entry again decodes it again, undoing edits on the panel.
    child<QScrollBar>("HScroll1")->setValue(5);
    list.click(1);
    EXPECT_EQ(sliderValue("HScroll1"), -3);

    // A click on another entry decodes that one.
    list.click(0);
    EXPECT_EQ(child<QComboBox>("combobank")->currentText(), "BANK 1");
    EXPECT_EQ(sliderValue("HScroll1"), 0);
    EXPECT_EQ(child<QLabel>("checksumm")->text(), "CheckSumm = 110");
}

// The list once kept a hidden current entry after a click on empty space,
// and commands overwrote it while the list showed nothing selected.
TEST_F(LibraryTest, AfterAClickOnEmptySpaceNoCommandActsOnTheLastEntry)
{
    addEntry(kWorkedExampleText);
    list.click(0);
    ASSERT_EQ(form.selectedEntry(), 0);
    // Puts different values on the panel, so that if Command1 did act on the old entry, its text
    // would change.
    form.panel().apply(PanelSnapshot{});

    list.clickEmptySpace();
    EXPECT_EQ(form.selectedEntry(), -1);
    EXPECT_TRUE(list.view()->selectionModel()->selectedIndexes().isEmpty());
    press("Command1");
    EXPECT_TRUE(form.errRandom().isVisible());  // "No bank loaded "
    EXPECT_EQ(form.library().text(0), kWorkedExampleText);
}

TEST_F(LibraryTest, EntriesOf200CharactersOrMoreAreRefusedOnClick)
{
    // Pads the worked example with spaces to 199 characters; text200 has one more. The test shows
    // 199 characters decode and 200 do not.
    const std::string text199 = kWorkedExampleText + std::string(199 - kWorkedExampleText.size(), ' ');
    const std::string text200 = text199 + " ";
    addEntry(text199);
    addEntry(text200);

    form.selectEntry(0);
    EXPECT_EQ(sliderValue("HScroll23"), 100);

    child<QScrollBar>("HScroll23")->setValue(7);
    // The refusal notice waits for OK, so it is answered from a timer while the selection runs.
    const int refusals = answeringNotices("ErrDialog", [&] { form.selectEntry(1); });
    EXPECT_EQ(refusals, 1);
    // The refused entry leaves the panel as it was, with the hand-set 7 still showing.
    EXPECT_EQ(sliderValue("HScroll23"), 7);
    EXPECT_EQ(child<Notice>("ErrDialog")->findChild<QLabel*>("Label3")->text(), " from listSysEx click ");
}

TEST_F(LibraryTest, ALongFirstEntryDoesNotBlockDecodingTheOthers)
{
    // The 300-character entry is never selected, so its length raises no notice when entry 1 is
    // decoded.
    addEntry(std::string(300, 'A'));
    addEntry(kWorkedExampleText);
    form.selectEntry(1);
    EXPECT_EQ(sliderValue("HScroll23"), 100);
    EXPECT_TRUE(form.findChildren<Notice*>().isEmpty());
}

TEST_F(LibraryTest, TheLibraryTakes201EntriesAndRefusesThe202nd)
{
    // All 201 appends succeed. The 202nd returns no index and adds no line.
    for (int i = 0; i < 201; ++i)
        ASSERT_TRUE(form.appendEntry(QStringLiteral("entry"), "F0 F7").has_value()) << i;
    EXPECT_FALSE(form.appendEntry(QStringLiteral("one too many"), "F0 1 F7").has_value());
    EXPECT_EQ(list.count(), 201);
    EXPECT_EQ(form.library().count(), 201);
    EXPECT_TRUE(status().contains(QStringLiteral("full")));
}

TEST_F(LibraryTest, InspectorShowsRawNibblesAndFollowsDecodesWhileOn)
{
    press("Command6");
    auto* inspector = child<InspectorWindow>("InspForm");
    ASSERT_NE(inspector, nullptr);
    EXPECT_TRUE(inspector->isVisible());
    EXPECT_EQ(inspector->windowTitle(), "INSPECTOR");
    // Before any decode, the field shows 0.
    EXPECT_EQ(inspector->findChild<QLabel*>("Label1")->text(), "D22L =0");

    addEntry(kWorkedExampleText);
    form.selectEntry(0);
    ASSERT_EQ(inspectorFields().size(), 34u);
    for (const InspectorField& field : inspectorFields()) {
        const auto* label = inspector->findChild<QLabel*>(captionText(field.label));
        // Each caption must show exactly what inspectorText derives for its field from the decoded
        // voice buffer.
        EXPECT_EQ(label->text().toStdString(), inspectorText(field, form.voiceBuffer()));
    }
    EXPECT_EQ(inspector->findChild<QLabel*>("Label1")->text(), "D22L =2");  // vibrato delay 100: D22H 6, masked with 3

    // Closed by the user while on, it comes back at the next decode.
    inspector->close();
    // Clears the selection, then selects entry 0 again to decode it afresh.
    form.selectEntry(-1);
    form.selectEntry(0);
    EXPECT_TRUE(inspector->isVisible());

    // A second press turns the inspector off. After that, decodes leave it hidden.
    press("Command6");
    EXPECT_FALSE(inspector->isVisible());
    EXPECT_FALSE(form.inspectorOn());
    form.selectEntry(-1);
    form.selectEntry(0);
    EXPECT_FALSE(inspector->isVisible());
}

TEST_F(LibraryTest, InspectorFieldsMatchTheirLayout)
{
    press("Command6");
    auto* inspector = child<InspectorWindow>("InspForm");
    // pixels converts twips. For example, a field in column 1, row 3 lies at twips x 990, y 90 +
    // 360 × 2 = 810, and measures 735 × 255.
    EXPECT_EQ(inspector->size(), QSize(pixels(1815), pixels(7080)));
    ASSERT_EQ(inspectorFields().size(), 34u);
    for (const InspectorField& field : inspectorFields()) {
        const auto* label = inspector->findChild<QLabel*>(captionText(field.label));
        ASSERT_NE(label, nullptr) << field.label;
        EXPECT_EQ(label->geometry(),
                  QRect(pixels(field.column == 0 ? 90 : 990), pixels(90 + 360 * (field.row - 1)), pixels(735),
                        pixels(255)));
    }
}

}  // namespace
}  // namespace velmora

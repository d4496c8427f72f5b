/*
 * Tests the main window's start-up and shutdown and its SETUP and About windows over a loopback
 * MIDI system with two inputs and one output. A 5 ms timer watches for any active modal window,
 * records its object name and answers it: a SetupWindow through the replaceable `answerSetup`,
 * anything else by its "Command1" button. This lets startUp() and the button commands run their
 * modal windows to the end inside a test. The checks cover the order in which ports are opened,
 * devices matched by name rather than by row, devices remembered across runs in a settings file,
 * and the placement of controls in twips.
 */
#include "ui/port_control.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QAbstractItemView>
#include <QSettings>
#include <QTemporaryDir>

#include "midi/loopback_backend.h"
#include "midi/midi_error.h"
#include "midi/midi_ports.h"
#include "ui/about_window.h"
#include "ui/main_window.h"
#include "ui/setup_window.h"
#include "text_fit.h"
#include "ui/shell.h"
#include "ui/twips.h"
#include "ui/window_place.h"

// Failures print strings as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace velmora {
namespace {

using midi::kClosed;
using midi::kOpen;
using midi::kStarted;

// Collects a combo box's item texts in order, so a whole list can be compared at once.
QStringList itemsOf(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Clicks the button with the given object name. A missing button fails the test, and the ASSERT
// returns before the click.
void press(QWidget* window, const char* button)
{
    auto* found = window->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(found, nullptr) << button;
    found->click();
}

// The main window over a loopback MIDI system with inputs "In A" and "In B"
// and the output "Out A". Modal windows are answered as they come up: About
// with its "OK", the setup window by `answerSetup` ("Ok" unless a test says
// otherwise); message boxes are caught in `messages`.
class ShellTest : public testing::Test {
protected:
    // The timer must run before any command that shows a modal window. Otherwise that window's
    // event loop would never return and the test would hang.
    void SetUp() override
    {
        answerer.setInterval(5);
        QObject::connect(&answerer, &QTimer::timeout, [this] { answerModalWindow(); });
        answerer.start();
    }

    // A modal window can be active before it is visible; such a window is skipped until a later
    // tick.
    void answerModalWindow()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible())
            return;
        shownModally << modal->objectName();
        // SetupWindow answers vary between tests; every other modal window shown here is closed by
        // its first command button.
        if (auto* setup = qobject_cast<SetupWindow*>(modal))
            answerSetup(*setup);
        else
            press(modal, "Command1");
    }

    midi::MidiInput& input() { return form->ports().input(); }
    midi::MidiOutput& output() { return form->ports().output(); }
    SetupWindow* setup() { return form->shell().setupWindow(); }
    void pressOnForm(const char* button) { press(form.get(), button); }

    // Inputs "In A" and "In B" and the single output "Out A" are the devices that the expected
    // lists and openings below refer to.
    std::shared_ptr<midi::LoopbackBackend> backend = std::make_shared<midi::LoopbackBackend>(
        std::vector<std::string>{"In A", "In B"}, std::vector<std::string>{"Out A"});
    QStringList messages;
    // The main window is built when the fixture is constructed. It has no settings seam, so a
    // stored device choice comes into play only in the test that builds its own windows.
    std::unique_ptr<MainWindow> form = std::make_unique<MainWindow>(
        WindowSeams{.midiBackend = backend, .showMessage = [this](const QString& text) { messages << text; }});
    // By default SETUP is accepted with whatever it shows; a test replaces this before the command
    // that opens SETUP.
    std::function<void(SetupWindow&)> answerSetup = [](SetupWindow& window) { press(&window, "CmdOk"); };
    QStringList shownModally;
    QTimer answerer;
};

// The three status bytes that the input must filter after every opening; the hidden filter boxes
// name them MIDI time clock, Undefined F9 and Active Sensing.
void expectFiltersOn(const midi::MidiInput& input)
{
    for (int status : {248, 249, 254})
        EXPECT_TRUE(input.filter(status)) << status;
}

TEST_F(ShellTest, StartUpShowsAboutThenTheSetupAndLeavesBothPortsOpenOnTheFirstEntries)
{
    // Toggling first means the check below shows that startUp turns the Inspector off, not that it
    // merely stayed off.
    form->toggleInspector();  // start-up turns the Inspector off whatever it was
    form->startUp();

    // About is shown first, then SETUP, whose object name is "PSSset".
    EXPECT_EQ(shownModally, QStringList({"AboutFrm", "PSSset"}));
    EXPECT_FALSE(form->isVisible()) << "the program shows the main window once start-up returns";
    EXPECT_FALSE(form->inspectorOn());
    EXPECT_EQ(form->receiveStatus(), " Receiving data...");
    ASSERT_NE(setup(), nullptr);
    EXPECT_TRUE(setup()->isHidden());
    // "VELMORA" leads the output list; it is device -1, as the output's deviceId shows below.
    EXPECT_EQ(itemsOf(setup()->comboMidiOut()), QStringList({"VELMORA", "Out A"}));
    EXPECT_EQ(itemsOf(setup()->comboMidiIn()), QStringList({"In A", "In B"}));

    // The output is listed and opened first, the input after it, and "Ok"
    // with the selection unchanged opens both again, the input first.
    EXPECT_EQ(backend->openings(), (std::vector<std::string>{"output VELMORA", "input In A", "input In A",
                                                             "output VELMORA"}));
    EXPECT_EQ(output().state(), kOpen);
    EXPECT_EQ(output().deviceId(), -1);
    EXPECT_EQ(input().state(), kOpen);
    EXPECT_EQ(input().chosenDeviceName(), "In A");
    expectFiltersOn(input());
    // Lets queued error reports arrive before the test checks that none was shown.
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(ShellTest, CancelAtStartUpUnloadsTheSetupAndLeavesThePortsOpen)
{
    answerSetup = [](SetupWindow& window) { press(&window, "CmdCancel"); };
    form->startUp();
    // Cancel at start-up discards the setup window instead of keeping it hidden.
    EXPECT_EQ(setup(), nullptr);
    // Only the two start-up openings were made; Cancel reopens nothing.
    EXPECT_EQ(backend->openings(), (std::vector<std::string>{"output VELMORA", "input In A"}));
    EXPECT_EQ(output().state(), kOpen);
    EXPECT_EQ(input().state(), kOpen);
    expectFiltersOn(input());

    // The next "SETUP" loads the window anew: it lists the devices there now
    // and opens the first entries again before it shows.
    backend->setInputs({"In C", "In A", "In B"});
    std::size_t openingsWhenShown = 0;
    answerSetup = [&](SetupWindow& window) {
        openingsWhenShown = backend->openings().size();
        press(&window, "CmdCancel");
    };
    pressOnForm("Command8");
    // Four openings means the fresh window opened both ports before it showed, on top of the two
    // from start-up.
    EXPECT_EQ(openingsWhenShown, 4u);
    // "In C" now heads the input list, so it is the first entry that gets opened.
    EXPECT_EQ(backend->openings().back(), "input In C");
}

// SETUP showed the lists of its first showing and opened a port by its row:
// with another client registered meanwhile, Ok opened that one while the
// list showed the peer. Shown, its lists are fresh; Ok opens what it shows.
TEST_F(ShellTest, SetupAfterOkShowsTheListsOfNowAndReopensOnlyOnOk)
{
    form->startUp();
    backend->setInputs({"In A", "In B", "In C"});
    const std::size_t openingsBefore = backend->openings().size();
    QStringList listed;
    answerSetup = [&](SetupWindow& window) {
        listed = itemsOf(window.comboMidiIn());
        // Showing SETUP again lists the devices anew but opens nothing until Ok.
        EXPECT_EQ(backend->openings().size(), openingsBefore) << "nothing is reopened until Ok";
        // Index 1 is "In B" in the input list and "Out A" in the output list.
        window.comboMidiIn()->setCurrentIndex(1);
        window.comboMidiOut()->setCurrentIndex(1);
        press(&window, "CmdOk");
    };
    pressOnForm("Command8");
    EXPECT_EQ(listed, QStringList({"In A", "In B", "In C"}));
    const std::vector<std::string> openings = backend->openings();
    // Ok opens the input before the output, and only the ports chosen in the window.
    EXPECT_EQ(std::vector<std::string>(openings.begin() + static_cast<std::ptrdiff_t>(openingsBefore), openings.end()),
              (std::vector<std::string>{"input In B", "output Out A"}));
    // Out A is device 0, unlike the "VELMORA" entry's -1.
    EXPECT_EQ(output().deviceId(), 0);
    expectFiltersOn(input());
}

// A device that comes or goes between the list and Ok shifts the numbers:
// the port shown is the port opened, and one gone is refused by its name.
TEST_F(ShellTest, OkOpensTheDeviceShownByItsNameWhateverItsNumberNow)
{
    form->startUp();
    answerSetup = [&](SetupWindow& window) {
        window.comboMidiIn()->setCurrentIndex(1);  // "In B"
        // After this change "In B" is at row 2, so opening row 1 would give "In A"; the check
        // below shows the port is found by its name.
        backend->setInputs({"Q0i", "In A", "In B"});  // registered after the list was shown
        press(&window, "CmdOk");
    };
    pressOnForm("Command8");
    EXPECT_EQ(input().chosenDeviceName(), "In B");
    EXPECT_EQ(input().state(), midi::kOpen);

    messages.clear();
    answerSetup = [&](SetupWindow& window) {
        window.comboMidiIn()->setCurrentIndex(2);  // "In B"
        // "In B" disappears between the selection and Ok, so Ok finds no device by that name.
        backend->setInputs({"Q0i", "In A"});  // gone before Ok
        press(&window, "CmdOk");
    };
    pressOnForm("Command8");
    EXPECT_EQ(input().state(), midi::kClosed) << "no other device in its place";
    // The refusal message comes later than Ok, so the test polls for it.
    QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), 2000);
    EXPECT_TRUE(messages.front().contains(QStringLiteral("\"In B\" is no longer there"))) << messages.front().toStdString();
}

TEST_F(ShellTest, WithNoOutputDeviceTheListHoldsDeviceMinusOneAndTheOutputOpensOnIt)
{
    backend->setOutputs({});
    form->startUp();
    // With no outputs, the list holds only the "VELMORA" entry, and the output still opens on it.
    EXPECT_EQ(itemsOf(setup()->comboMidiOut()), QStringList({"VELMORA"}));
    EXPECT_EQ(output().state(), kOpen);
}

TEST_F(ShellTest, WithNoMidiSystemTheEditorStartsAndOneMessageSaysWhatIsMissing)
{
    backend->setMissingSystem("No MIDI system is running: start a JACK server.");
    form->startUp();
    // With the system missing, the input list is empty and the output list keeps its single entry.
    EXPECT_TRUE(itemsOf(setup()->comboMidiIn()).isEmpty());
    EXPECT_EQ(setup()->comboMidiOut()->count(), 1);
    EXPECT_EQ(input().state(), kClosed);
    EXPECT_EQ(output().state(), kClosed);
    // The message is shown after start-up returns; the extra processEvents lets any second message
    // come in before the list is compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(messages, QStringList({"No MIDI system is running: start a JACK server."}));
}

TEST_F(ShellTest, MidiErrorShowsItsTextUnlessTheCodeIs0Or8)
{
    // Each pair is a code and whether a message box is expected; 0 and 8 are silent and every
    // other code listed shows its text.
    const std::vector<std::pair<int, bool>> codes{{0, false}, {8, false}, {1, true}, {-3, true}, {5, true}};
    for (midi::MidiPort* port : {static_cast<midi::MidiPort*>(&input()), static_cast<midi::MidiPort*>(&output())}) {
        for (const auto& [code, shown] : codes) {
            messages.clear();
            const QString text = QStringLiteral("report %1").arg(code);
            // Emits the error signal directly, without going through the backend, for each code on
            // both ports.
            emit port->MidiError(code, text);
            EXPECT_EQ(messages, shown ? QStringList{text} : QStringList{}) << code;
        }
    }
}

TEST_F(ShellTest, HiddenFilterBoxesStartCheckedAndSetTheirStatusBytesFilter)
{
    // Each box gives object names, the label text, the top edge in twips and the status byte that
    // the box controls.
    struct Box {
        const char* name;
        const char* label;
        QString labelText;
        int top;
        int statusByte;
    };
    const std::vector<Box> boxes{{"CheckMIDIFilter3", "Label28", "MIDI time clock", 8280, 248},
                                 {"CheckMIDIFilter1", "Label29", "Active Sensing", 8730, 254},
                                 {"CheckMIDIFilter2", "Label30", "Undefined F9", 9270, 249}};
    auto* heading = form->findChild<QLabel*>(QStringLiteral("Label26"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), "MIDI FILTERS");
    EXPECT_TRUE(heading->isHidden());
    for (const Box& spec : boxes) {
        SCOPED_TRACE(spec.name);
        auto* box = form->findChild<QCheckBox*>(QString::fromLatin1(spec.name));
        auto* label = form->findChild<QLabel*>(QString::fromLatin1(spec.label));
        ASSERT_NE(box, nullptr);
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(box->isHidden());
        EXPECT_TRUE(label->isHidden());
        EXPECT_TRUE(box->isChecked());
        // The box sits at 4320 twips and its label at 4680 on the same top edge, both converted by
        // pixels().
        EXPECT_EQ(box->pos(), QPoint(pixels(4320), pixels(spec.top)));
        EXPECT_EQ(label->pos(), QPoint(pixels(4680), pixels(spec.top)));
        EXPECT_EQ(label->text(), spec.labelText);

        // Unchecking a box turns its filter off and checking it again turns the filter back on.
        box->click();
        EXPECT_FALSE(input().filter(spec.statusByte));
        box->click();
        EXPECT_TRUE(input().filter(spec.statusByte));
    }
}

TEST_F(ShellTest, ExitStopsAndClosesTheInputClosesTheOutputAndEndsTheRun)
{
    form->startUp();
    QSignalSpy ended(&form->shell(), &Shell::runEnded);
    QSignalSpy inputReports(&input(), &midi::MidiPort::MidiError);
    // "commExit" is the main window's exit button.
    pressOnForm("commExit");
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(input().state(), kClosed);
    EXPECT_EQ(output().state(), kClosed);
    // The input was only open: the stop request still went to it, first.
    ASSERT_TRUE(inputReports.wait(5000));
    EXPECT_EQ(inputReports.at(0).at(0).toInt(), midi::kHarmless);
    EXPECT_TRUE(messages.isEmpty());
}

// The name of an instantiated case and the input state set before the main window closes.
struct ClosingCase {
    const char* name;
    int inputState;
};

class ClosingTheMainWindowTest : public ShellTest, public testing::WithParamInterface<ClosingCase> {};

// The input is stopped only when started and closed only when not closed;
// the output is closed in every case. Needless requests would show as reports.
TEST_P(ClosingTheMainWindowTest, ClosesWhatIsOpenAndEndsTheRun)
{
    // Cancel leaves both ports open as start-up left them; the cases then start or close the input
    // from there.
    answerSetup = [](SetupWindow& window) { press(&window, "CmdCancel"); };
    form->startUp();
    if (GetParam().inputState == kStarted)
        input().start();
    if (GetParam().inputState == kClosed)
        input().close();
    QSignalSpy ended(&form->shell(), &Shell::runEnded);
    QSignalSpy inputReports(&input(), &midi::MidiPort::MidiError);
    QSignalSpy outputReports(&output(), &midi::MidiPort::MidiError);

    form->close();
    // Lets whatever the close posts run before the counts and states are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(input().state(), kClosed);
    EXPECT_EQ(output().state(), kClosed);
    // No MidiError on either port means no needless stop or close request was made.
    EXPECT_TRUE(inputReports.isEmpty());
    EXPECT_TRUE(outputReports.isEmpty());
}

// The lambda turns each case's `name` into the test name, for example
// ClosesWhatIsOpenAndEndsTheRun/InputStarted.
INSTANTIATE_TEST_SUITE_P(Shell, ClosingTheMainWindowTest,
                         testing::Values(ClosingCase{"InputStarted", kStarted}, ClosingCase{"InputOpen", kOpen},
                                         ClosingCase{"InputClosed", kClosed}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ShellTest, AboutShowsModallyAndItsOkHidesItForTheNextTime)
{
    // "Command9" is the main window's About button.
    pressOnForm("Command9");
    EXPECT_EQ(shownModally, QStringList({"AboutFrm"}));
    AboutWindow* about = form->shell().aboutWindow();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isHidden());
    pressOnForm("Command9");
    // The second showing reuses the same About window; OK hid it but kept it.
    EXPECT_EQ(form->shell().aboutWindow(), about);
    EXPECT_EQ(shownModally.size(), 2);
}

struct Placed {
    const char* name;
    QString text;
    // A zero width also means the test checks only the top-left corner.
    TwipsRect place;  // width 0: sized to the text
};

// Checks each named control's placement against twips converted by pixelRect. When `width` is 0
// only the position is compared, and label and button texts are checked as well.
void expectPlaced(QWidget* window, const std::vector<Placed>& controls)
{
    for (const Placed& spec : controls) {
        SCOPED_TRACE(spec.name);
        auto* widget = window->findChild<QWidget*>(QString::fromLatin1(spec.name));
        ASSERT_NE(widget, nullptr);
        if (spec.place.width == 0)
            EXPECT_EQ(widget->pos(), pixelRect(spec.place).topLeft());
        else
            EXPECT_EQ(widget->geometry(), pixelRect(spec.place));
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), spec.text);
        }
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text(), spec.text);
        }
    }
}

TEST_F(ShellTest, AboutAndSetupWindowsStandAsLaidOut)
{
    AboutWindow about(form.get());
    // The expected size is the window's twips converted by pixels().
    EXPECT_EQ(about.size(), QSize(pixels(3780), pixels(3945)));
    expectPlaced(&about, {{"Label2", "Patch editor for YAMAHA PSS x80 ", {105, 0, 3675, 465}},
                          {"Label1", "Version 1.1.0", {1170, 2610, 0, 0}},
                          {"Label3", "VELMORA developers", {0, 3600, 0, 0}},
                          {"Command1", "OK", {2400, 3420, 1095, 375}}});
    EXPECT_TRUE(about.okButton()->isDefault());

    SetupWindow setupWindow(input(), output(), form.get());
    // The written 6240 x 1020 twips, and under them a strip of options (2280 twips in all).
    EXPECT_EQ(setupWindow.size(), QSize(416, 152));
    for (const char* option : {"SpinLiveGap", "SpinNoteChannel", "SpinNote", "SpinVelocity", "CheckKeepVoices"}) {
        auto* box = setupWindow.findChild<QWidget*>(QString::fromLatin1(option));
        ASSERT_NE(box, nullptr) << option;
        // Each option lies at or below 1020 twips, in the strip beneath the original controls.
        EXPECT_GE(box->y(), pixels(1020)) << option;
    }
    // Neither list can be edited, so only listed devices can be chosen.
    EXPECT_FALSE(setupWindow.comboMidiIn()->isEditable());
    EXPECT_FALSE(setupWindow.comboMidiOut()->isEditable());
    expectPlaced(&setupWindow, {{"Label1", "MIDI In Device", {210, 90, 2115, 255}},
                                {"Label2", "MIDI Out Device", {2550, 90, 2025, 255}},
                                {"ComboMidiIn", "", {180, 390, 2265, 315}},
                                {"ComboMidiOut", "", {2520, 390, 2265, 315}},
                                {"CmdOk", "Ok", {5070, 90, 1005, 375}},
                                {"CmdCancel", "Cancel", {5070, 540, 1005, 375}}});
    // SETUP's velocity showed "10(": every text of both windows fits.
    EXPECT_EQ(text_fit::cutTextsOf(about), "");
    EXPECT_EQ(text_fit::cutTextsOf(setupWindow), "");
}

// The devices chosen in SETUP come back in the next run by their names; one
// that is gone is said in the status line, never in a box, and is opened
// again once it is back.
TEST_F(ShellTest, ChosenDevicesAreRememberedAndAGoneOneIsWatchedFor)
{
    // All three main windows built below share this one settings file, which stands in for
    // successive runs.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("velmora.conf"));
    const auto makeForm = [&] {
        return std::make_unique<MainWindow>(WindowSeams{
            .midiBackend = backend,
            .showMessage = [this](const QString& text) { messages << text; },
            .settings = std::make_shared<QSettings>(file, QSettings::IniFormat)});
    };
    form = makeForm();
    answerSetup = [](SetupWindow& window) {
        window.comboMidiIn()->setCurrentIndex(1);   // In B
        window.comboMidiOut()->setCurrentIndex(1);  // Out A
        press(&window, "CmdOk");
    };
    // The first run stores "In B" and "Out A" when Ok is pressed.
    form->startUp();

    form = makeForm();
    QStringList listedAtShow;
    answerSetup = [&](SetupWindow& window) {
        // SETUP's current entries when it is shown are the devices remembered from the previous
        // run.
        listedAtShow << window.comboMidiIn()->currentText() << window.comboMidiOut()->currentText();
        press(&window, "CmdCancel");
    };
    form->startUp();
    EXPECT_EQ(listedAtShow, QStringList({"In B", "Out A"}));
    EXPECT_EQ(input().deviceName(input().deviceId()), "In B");
    // Out A is output device 0.
    EXPECT_EQ(output().deviceId(), 0);

    // In B is gone at the next start: said in the status line; the first input opens meanwhile.
    backend->setInputs({"In A"});
    form = makeForm();
    form->startUp();
    QCoreApplication::processEvents();
    // The missing device is reported in the LblInQueue status label, and no message box appears.
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("LblInQueue"))->text(), " MIDI device not found: In B");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    // Meanwhile the input opens on the first device listed.
    EXPECT_EQ(input().deviceName(input().deviceId()), "In A");

    backend->setInputs({"In A", "In B"});
    // The device watcher notices that "In B" is back, reopens it and updates the label, so the
    // test polls for up to five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(form->findChild<QLabel*>(QStringLiteral("LblInQueue"))->text(),
                              QStringLiteral(" MIDI device back: In B"), 5000);
    EXPECT_EQ(input().state(), kOpen);
    EXPECT_EQ(backend->openings().back(), "input In B");
    expectFiltersOn(input());
}

TEST_F(ShellTest, SetupHasATitleARescanAndWideListsWithTheWholeNames)
{
    // The long JACK-style name is the one whose full text must be visible.
    backend->setInputs({"In A", "[JACK] a-synthesizer-with-a-very-long-client-name:midi_capture_1"});
    SetupWindow setupWindow(input(), output(), form.get());
    EXPECT_EQ(setupWindow.windowTitle(), "VELMORA Setup");
    EXPECT_FALSE(setupWindow.windowFlags() & Qt::FramelessWindowHint);
    QComboBox* inputs = setupWindow.comboMidiIn();
    ASSERT_EQ(inputs->count(), 2);
    // The tooltip carries the whole name of each entry.
    EXPECT_EQ(inputs->itemData(1, Qt::ToolTipRole).toString(), inputs->itemText(1));
    // The popup list is wider than the longest item text, so no entry is cut short.
    EXPECT_GT(inputs->view()->minimumWidth(), inputs->fontMetrics().horizontalAdvance(inputs->itemText(1)));

    backend->setInputs({"In A", "In C"});
    // Rescan replaces the list with the devices there now.
    press(&setupWindow, "CmdRescan");
    EXPECT_EQ(itemsOf(inputs), QStringList({"In A", "In C"}));

    // SETUP's own fields show their largest values whole, side by side inside the window.
    std::vector<QRect> strip;
    // Each spin box must be at least as wide as its size hint, lie inside the window and have a
    // label named after it plus "Caption" as its buddy.
    for (QSpinBox* box : setupWindow.findChildren<QSpinBox*>()) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_GE(box->width(), box->sizeHint().width());
        EXPECT_TRUE(setupWindow.rect().contains(box->geometry()));
        QLabel* caption = setupWindow.findChild<QLabel*>(box->objectName() + QStringLiteral("Caption"));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->buddy(), box);
        strip.push_back(box->geometry());
        strip.push_back(caption->geometry());
    }
    // Compares every pair of boxes and captions, so no two controls in the strip overlap.
    for (std::size_t a = 0; a < strip.size(); ++a)
        for (std::size_t b = a + 1; b < strip.size(); ++b)
            EXPECT_FALSE(strip[a].intersects(strip[b])) << a << " and " << b;

    // Each list is named by its caption, which leads to it.
    EXPECT_EQ(inputs->accessibleName(), "MIDI In Device");
    EXPECT_EQ(setupWindow.comboMidiOut()->accessibleName(), "MIDI Out Device");
    // The output's caption is its buddy, so the caption's access key moves the focus to the list.
    EXPECT_EQ(setupWindow.findChild<QLabel*>(QStringLiteral("Label2"))->buddy(), setupWindow.comboMidiOut());
}

TEST(CentringTest, HalvesTheDifferenceDroppingTheRemainderTowardZero)
{
    // Each case is screen, window and expected offset. (19200 - 11880) / 2 = 3660; 12959 / 2 gives
    // 6479; -1 / 2 gives 0; -3 / 2 gives -1, so the remainder is dropped toward zero for negative
    // differences too.
    const std::vector<std::tuple<int, int, int>> cases{
        {19200, 11880, 3660}, {19200, 6241, 6479}, {1000, 1001, 0}, {1000, 1003, -1}};
    for (const auto& [screen, window, offset] : cases)
        EXPECT_EQ(centredOffset(screen, window), offset) << screen << " " << window;
}

}  // namespace
}  // namespace velmora

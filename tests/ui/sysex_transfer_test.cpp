/*
 * Drives the main window through its MIDI receive and send paths over a loopback backend with one
 * device on each side. The fixture builds the window from seams that record sends and messages,
 * cancel every file dialog and hand out a scripted random source, then opens both ports. Each test
 * clicks buttons by object name and plays the keyboard by delivering bytes to the backend. It then
 * reads the list, the library, the status line and the backend's record of sends. Sending is
 * awaited through OutputDone, and receiving through MessageReceived followed by settle().
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "core/pack.h"
#include "library/hex_text.h"
#include "list_view_driver.h"
#include "settle.h"
#include "midi/loopback_backend.h"
#include "midi/midi_ports.h"
#include "ui/notices.h"
#include "ui/port_control.h"
#include "ui/main_window.h"
#include "worked_example.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using midi::Bytes;

// Turns library hex text into the bytes the backend delivers or records, so expectations can be
// written as text.
Bytes bytesOf(const std::string& text)
{
    return HexTextToBytes(text);
}

// Records every text the status line paints, so that growth inside one event shows.
class PaintedTexts : public QObject {
public:
    // Installs itself on the label, so every event the label gets, paints included, passes through
    // eventFilter first.
    explicit PaintedTexts(QLabel* label) : label_(label) { label->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            texts << label_->text();
        // Returning false lets the label paint as usual; the filter only watches.
        return false;
    }
    QStringList texts;

private:
    QLabel* label_;
};

class ScriptedSource : public RandomSource {
public:
    // Every draw returns the same value, and drawn counts the calls so a test can tell whether
    // randomizing ran and how many draws it took.
    explicit ScriptedSource(double draw) : everyDraw(draw) {}
    double draw() override
    {
        ++drawn;
        return everyDraw;
    }
    double everyDraw;
    int drawn = 0;
};

// The main window with both ports open on the loopback device "PSS-680":
// what the window sends is recorded, and the test plays the keyboard sending.
class SysexTransferTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Index 0 is the only device the loopback offers on each side; the asserts stop a test
        // before it runs against a closed port.
        input().open(0);
        output().open(0);
        ASSERT_EQ(input().state(), midi::kOpen);
        ASSERT_EQ(output().state(), midi::kOpen);
    }

    WindowSeams seams()
    {
        // The unique_ptr takes ownership of draws, so this may run once only: form calls it from
        // its initializer, and a second call would give the same object two owners.
        return {.midiBackend = backend,
                .chooseFile = [](const FileDialogRequest&) { return std::optional<QString>(); },
                .showMessage = [this](const QString& text) { messages << text; },
                .randomSource = std::unique_ptr<ScriptedSource>(draws),
                .noticeAutoClose = 50ms};
    }

    midi::MidiInput& input() { return form.ports().input(); }
    midi::MidiOutput& output() { return form.ports().output(); }
    // LblInQueue is the status line's object name.
    QLabel* statusLine() const { return form.findChild<QLabel*>(QStringLiteral("LblInQueue")); }
    QPushButton* button(const char* name) const { return form.findChild<QPushButton*>(QString::fromLatin1(name)); }
    int addEntry(const std::string& text) { return *form.appendEntry(QStringLiteral("entry"), text); }

    void keyboardSends(const std::vector<Bytes>& sends)
    {
        for (const Bytes& message : sends)
            backend->deliver("PSS-680", message);
    }

    // Waits until the window has answered the send with " Data Sent!".
    std::vector<Bytes> sendAndWait(const char* command)
    {
        // The spy is made before the click so an OutputDone raised during the click is not missed.
        QSignalSpy done(&output(), &midi::MidiOutput::OutputDone);
        button(command)->click();
        EXPECT_TRUE(done.wait(5000));
        // The whole record of sends so far is returned, not only what this click sent.
        return backend->sent();
    }

    // Members are built in declaration order, so backend, messages and draws must stay above form,
    // whose initializer reads them through seams().
    std::shared_ptr<midi::LoopbackBackend> backend =
        std::make_shared<midi::LoopbackBackend>(std::vector<std::string>{"PSS-680"}, std::vector<std::string>{"PSS-680"});
    QStringList messages;
    ScriptedSource* draws = new ScriptedSource(0.5);  // owned by the window
    MainWindow form{seams()};
    ListViewDriver list{form};
};

TEST_F(SysexTransferTest, AReceivedVoiceBecomesAnEntryThatDecodes)
{
    button("CmdReceiveSysex")->click();
    // With the input open, the click starts reception and shows the waiting text at once.
    EXPECT_EQ(statusLine()->text(), " Waiting for data...");

    keyboardSends({bytesOf(kWorkedExampleText)});
    // The QTRY macro spins the event loop until the delivered dump has become an entry.
    QTRY_COMPARE_WITH_TIMEOUT(list.count(), 1, 5000);
    EXPECT_EQ(list.line(0), "Message 0 Length=72");
    EXPECT_EQ(form.library().text(0), kWorkedExampleText);
    EXPECT_EQ(statusLine()->text(), " Sysex Data Received!");
    // A waiting() of 0 shows the queue was emptied, not only read.
    EXPECT_EQ(input().waiting(), 0);

    // Selecting the entry decodes it into the editor; the bank combo and HScroll23 then show
    // values taken from the dump.
    form.selectEntry(0);
    EXPECT_EQ(form.findChild<QComboBox*>(QStringLiteral("combobank"))->currentText(), "BANK 3");
    EXPECT_EQ(form.findChild<QScrollBar*>(QStringLiteral("HScroll23"))->value(), 100);
}

TEST_F(SysexTransferTest, MessagesWaitingTogetherAreDrainedInOneEventWithGrowingDots)
{
    // Four entries beforehand put the received messages at rows 4 to 6, after the existing ones.
    for (int i = 0; i < 4; ++i)
        addEntry("F0 F7");
    input().setFilter(0xFE, true);  // active sensing never reaches the queue
    button("CmdReceiveSysex")->click();
    // The window must be shown for the label to get paint events at all.
    form.show();
    PaintedTexts painted(statusLine());

    QSignalSpy received(&input(), &midi::MidiInput::MessageReceived);
    keyboardSends({{0xF0, 0x01, 0xF7}, {0x90, 0x3C, 0x40}, {0xFE}, {0xF6}});  // a lone tune request: one byte
    // One wait suffices: the messages sit in the queue together and are taken in the same event.
    ASSERT_TRUE(received.wait(5000));
    settle();  // any later event finds the queue empty

    // Active sensing is filtered, so four sends give three entries: 4 old plus 3 new make 7.
    ASSERT_EQ(list.count(), 7);
    EXPECT_EQ(list.line(4), "Message 4 Length=3");
    EXPECT_EQ(list.line(5), "Message 5 Length=3");
    EXPECT_EQ(list.line(6), "Message 6 Length=1");
    EXPECT_EQ(form.library().text(4), "F0 1 F7");
    EXPECT_EQ(form.library().text(5), "90 3C 40");
    EXPECT_EQ(form.library().text(6), "F6");
    const QString start = QStringLiteral(" Receiving data...");
    // Each message drained adds four dots, so after one, two and three messages the text ends in
    // 4, 8 and 12 extra dots; every stage must have been painted, not only the last.
    const QStringList expected{start + "....", start + "........", start + "............"};
    for (const QString& text : expected)
        EXPECT_TRUE(painted.texts.contains(text)) << text.toStdString() << " among " << painted.texts.join('|').toStdString();
    EXPECT_EQ(statusLine()->text(), " Sysex Data Received!");
}

// A sysex that never ended once swallowed the dump after it into one entry.
TEST_F(SysexTransferTest, ASysexCutShortIsDroppedAndTheDumpAfterItIsAnEntryOfItsOwn)
{
    input().setFilter(0xF8, true);  // as the setup leaves it: the clock is no entry
    button("CmdReceiveSysex")->click();
    Bytes merged{0xF0, 0x01, 0x02, 0xF8};  // never ended; a clock on the way
    const Bytes voice = bytesOf(kWorkedExampleText);
    // The voice follows the unfinished sysex in the same delivery, so only its own F0 can end the
    // cut-short one.
    merged.insert(merged.end(), voice.begin(), voice.end());
    keyboardSends({merged});
    QTRY_COMPARE_WITH_TIMEOUT(list.count(), 1, 5000);
    settle();
    // Asserting again after settle() catches a second entry arriving late; the cut-short part must
    // leave no entry at all.
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.line(0), "Message 0 Length=72");
    EXPECT_EQ(form.library().text(0), kWorkedExampleText);
}

TEST_F(SysexTransferTest, ReceivingOnAClosedInputSaysSoInsteadOfWaiting)
{
    // close() undoes the SetUp open, so the click meets an input that is not open.
    input().close();
    button("CmdReceiveSysex")->click();
    EXPECT_EQ(statusLine()->text(), " Input not open: see SETUP");
}

TEST_F(SysexTransferTest, NothingArrivesOnceTheButtonHasLostTheFocus)
{
    form.show();
    QApplication::setActiveWindow(&form);
    // The window must really be active, or setFocus would not move the focus and no focus change
    // would follow.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    button("CmdReceiveSysex")->setFocus();
    button("CmdReceiveSysex")->click();
    // kStarted shows the click started reception, beyond the port being open.
    ASSERT_EQ(input().state(), midi::kStarted);
    keyboardSends({{0xF0, 0x01, 0xF7}});
    // One message adds four dots to " Receiving data...", making seven.
    QTRY_COMPARE_WITH_TIMEOUT(form.receiveStatus(), QStringLiteral(" Receiving data......."), 5000);

    // Moving the focus to the list stops reception: the input falls back to kOpen and the status
    // loses its dots.
    list.view()->setFocus();
    EXPECT_EQ(input().state(), midi::kOpen);
    EXPECT_EQ(form.receiveStatus(), " Receiving data...");

    keyboardSends({bytesOf(kWorkedExampleText)});
    settle();
    // The dump sent afterwards is not taken; the only entry is the message from before the focus
    // moved.
    EXPECT_EQ(list.count(), 1);
}

TEST_F(SysexTransferTest, AFullLibraryStillTakesMessagesOffTheQueueAndCountsThem)
{
    // 200 entries leave room for one more, so of three messages the first is stored and two are
    // dropped.
    for (int i = 0; i < 200; ++i)
        addEntry("F0 F7");
    button("CmdReceiveSysex")->click();
    QSignalSpy received(&input(), &midi::MidiInput::MessageReceived);
    keyboardSends({{0xF0, 0x01, 0xF7}, {0xF0, 0x02, 0xF7}, {0xF0, 0x03, 0xF7}});
    ASSERT_TRUE(received.wait(5000));
    settle();

    EXPECT_EQ(list.count(), 201);
    EXPECT_EQ(form.library().text(200), "F0 1 F7");
    // The dropped messages were still taken off the queue rather than left waiting.
    EXPECT_EQ(input().waiting(), 0);
    EXPECT_TRUE(statusLine()->text().endsWith(QStringLiteral(" Library full: 2 dropped")))
        << statusLine()->text().toStdString();
}

TEST_F(SysexTransferTest, SendSysexSendsTheEntryThenTheProgramOfItsBank)
{
    form.selectEntry(addEntry(kWorkedExampleText));  // decoding it puts bank 3 in the voice buffer
    const std::vector<Bytes> sent = sendAndWait("CmdSendSysex");
    // Two sends: the entry's bytes unchanged, then a program change (status 0xC0) chosen from the
    // bank in the voice buffer.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], bytesOf(kWorkedExampleText));
    EXPECT_EQ(sent[1], (Bytes{0xC0, 0x66}));
    EXPECT_EQ(statusLine()->text(), " Data Sent!");
    EXPECT_EQ(output().state(), midi::kOpen);
}

TEST_F(SysexTransferTest, EntriesAreSentAsTheirBytesAndNothingMore)
{
    // A trailing blank adds no byte, and a one-digit number is sent as its value; both cases end
    // with the program for bank 0.
    const struct {
        const char* what;
        std::string text;
        std::vector<Bytes> expected;
    } cases[] = {
        {"one trailing blank", "F0 7 10 F7 ", {{0xF0, 0x07, 0x10, 0xF7}, {0xC0, 0x64}}},
        {"one-digit first number", "7 10", {{0x07, 0x10}, {0xC0, 0x64}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the selection first lets each case start with no entry chosen.
        form.selectEntry(-1);
        const int row = addEntry(c.text);
        {
            // Selected without decoding: the voice buffer keeps bank 0.
            const QSignalBlocker quiet(list.view()->selectionModel());
            form.selectEntry(row);
        }
        // Sends recorded by earlier cases are skipped, so each case compares only its own.
        const std::size_t before = backend->sent().size();
        const std::vector<Bytes> sent = sendAndWait("CmdSendSysex");
        EXPECT_EQ(std::vector<Bytes>(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()), c.expected);
    }
}

TEST_F(SysexTransferTest, ABankSlotWithNoProgramSendsTheEntryAloneAndSaysSo)
{
    // A message that is no voice dump can leave 28 in the bank slot: program 128 does not exist.
    form.selectEntry(addEntry("F0 43 76 0 0 1C F7"));
    const std::vector<Bytes> sent = sendAndWait("CmdSendSysex");
    // Only the entry goes; no program change follows it.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Bytes{0xF0, 0x43, 0x76, 0x00, 0x00, 0x1C, 0xF7}));
    // The line must still begin by saying the data was sent and end by saying no program went.
    EXPECT_TRUE(statusLine()->text().startsWith(QStringLiteral(" Data Sent!")));
    EXPECT_TRUE(statusLine()->text().endsWith(QStringLiteral(" Data Sent! (no program)")));
}

// A send with nothing to send never says that it sent.
TEST_F(SysexTransferTest, WithNothingToSendNothingGoesAndTheStatusSaysWhy)
{
    const struct {
        const char* what;
        const char* command;
        std::optional<std::string> entry;  // none: no entry is selected
        QString status;
    } cases[] = {
        {"no entry selected", "CmdSendSysex", std::nullopt, " Nothing sent: no entry chosen"},
        {"from the editor, no entry selected", "Command2", std::nullopt, " Nothing sent: no entry chosen"},
        {"an empty entry", "CmdSendSysex", "", " Nothing sent: entry is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // -1 selects no entry; otherwise the case's entry is added and selected.
        form.selectEntry(c.entry ? addEntry(*c.entry) : -1);
        QSignalSpy done(&output(), &midi::MidiOutput::OutputDone);
        button(c.command)->click();
        // 200 ms without OutputDone counts as nothing sent; the empty record below confirms it.
        EXPECT_FALSE(done.wait(200));
        EXPECT_EQ(statusLine()->text(), c.status);
        EXPECT_TRUE(backend->sent().empty());
    }
}

TEST_F(SysexTransferTest, SendFromEditorPacksThePanelIntoTheEntryAndSendsIt)
{
    form.selectEntry(addEntry("F0 1 F7"));
    // The panel is changed after the entry was decoded, so the send must carry these edits and not
    // the stored text.
    form.findChild<QComboBox*>(QStringLiteral("combobank"))->setCurrentIndex(4);
    form.findChild<QScrollBar*>(QStringLiteral("HScroll11"))->setValue(40);

    const std::vector<Bytes> sent = sendAndWait("Command2");

    // Packing the snapshot into a zeroed buffer means every byte of the expected dump comes from
    // the panel.
    VoiceBuffer expected{};
    packVoice(form.panel().snapshot(), expected);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], bytesOf(dumpHexText(expected)));
    EXPECT_EQ(sent[1], (Bytes{0xC0, 104}));
    // The entry's text is replaced by the packed dump while its list label stays "entry".
    EXPECT_EQ(form.library().text(0), dumpHexText(expected));
    EXPECT_EQ(list.line(0), "entry");
}

TEST_F(SysexTransferTest, RandomizeWithNoEntryChangesNothing)
{
    const PanelSnapshot before = form.panel().snapshot();
    button("RANDOMIZATOR")->click();  // the first notice closes itself, then nobody opens a file
    EXPECT_EQ(form.panel().snapshot(), before);
    // No draws shows that randomizing never began.
    EXPECT_EQ(draws->drawn, 0);
    EXPECT_TRUE(backend->sent().empty());
}

TEST_F(SysexTransferTest, RandomizeFillsThePanelReseedsAndSendsWhatThePanelHolds)
{
    form.selectEntry(addEntry(kWorkedExampleText));
    // A draw just below 1 picks the top of every range, which makes each slider value predictable.
    draws->everyDraw = 0.9999999;
    form.findChild<QCheckBox*>(QStringLiteral("optima"))->setChecked(true);

    const std::vector<Bytes> sent = sendAndWait("RANDOMIZATOR");

    EXPECT_EQ(draws->drawn, 31);  // an optimized voice takes 31 draws
    const PanelSnapshot panel = form.panel().snapshot();
    EXPECT_EQ(panel.sliders[3], 8);   // optimized: halved range
    EXPECT_EQ(panel.sliders[19], 15);
    EXPECT_EQ(panel.sliders[2], 0);
    EXPECT_EQ(panel.combos[kModulatorWaveCombo], "Sq-sine");
    // The bank combo keeps the decoded bank, so the program change matches the one sent for the
    // worked example.
    EXPECT_EQ(panel.combos[kBankCombo], "BANK 3");
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("ctm2"))->text(), "8");

    // The expected dump is packed over the window's current voice buffer, so bytes the panel does
    // not hold come from that buffer.
    VoiceBuffer expected = form.voiceBuffer();
    packVoice(panel, expected);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], bytesOf(dumpHexText(expected)));
    EXPECT_EQ(sent[1], (Bytes{0xC0, 0x66}));
}

}  // namespace
}  // namespace velmora

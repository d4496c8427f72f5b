#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "core/pack.h"
#include "library/hex_text.h"
#include "midi/loopback_backend.h"
#include "midi/midi_ports.h"
#include "ui/notices.h"
#include "ui/port_control.h"
#include "ui/pss_form.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using midi::Bytes;

// A voice in bank 3 (slot 6 holds 2): 72 bytes, checksum 102.
const std::string kBank3Voice =
    "F0 43 76 0 0 2 B 1 2 2 4 5 6 3 5 6 7 8 6 8 3 F 9 4 6 1 7 2 8 5 C 9 3 F 2 8 3 A 1 2 3 4 5 6 7 A 8 B 6 4 0 9 "
    "8 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 66 F7";

Bytes bytesOf(const std::string& text)
{
    return HexTextToBytes(text);
}

// Records every text the status line paints, so that growth inside one event shows.
class PaintedTexts : public QObject {
public:
    explicit PaintedTexts(QLabel* label) : label_(label) { label->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            texts << label_->text();
        return false;
    }
    QStringList texts;

private:
    QLabel* label_;
};

class ScriptedSource : public RandomSource {
public:
    explicit ScriptedSource(double everyDraw) : draw_(everyDraw) {}
    void reseedFromClock() override { ++reseeds; }
    double draw() override { return draw_; }
    int reseeds = 0;

private:
    double draw_;
};

// The main window with both ports open on the loopback device "PSS-680":
// what the window sends is recorded, and the test plays the keyboard sending.
class SysexTransferTest : public testing::Test {
protected:
    static void SetUpTestSuite() { Notice::setAutoCloseInterval(50ms); }
    static void TearDownTestSuite() { Notice::setAutoCloseInterval(3000ms); }

    void SetUp() override
    {
        form.CMDialog1.setChooser([](const FileDialogRequest&) { return std::optional<QString>(); });
        form.setMessageBox([this](const QString& text) { messages << text; });
        input().DeviceID(0);
        input().Action(midi::kOpenDevice);
        output().DeviceID(0);
        output().Action(midi::kOpenDevice);
        ASSERT_EQ(input().State(), midi::kOpen);
        ASSERT_EQ(output().State(), midi::kOpen);
    }

    midi::MidiInput& input() { return form.portControl().input(); }
    midi::MidiOutput& output() { return form.portControl().output(); }
    QListWidget* list() const { return form.findChild<QListWidget*>(QStringLiteral("ListSysex")); }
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
        QSignalSpy done(&output(), &midi::MidiOutput::OutputDone);
        button(command)->click();
        EXPECT_TRUE(done.wait(5000));
        return backend->sent();
    }

    std::shared_ptr<midi::LoopbackBackend> backend =
        std::make_shared<midi::LoopbackBackend>(std::vector<std::string>{"PSS-680"}, std::vector<std::string>{"PSS-680"});
    PSSForm form{nullptr, backend};
    QStringList messages;
};

TEST_F(SysexTransferTest, AReceivedVoiceBecomesAnEntryThatDecodes)
{
    button("CmdReceiveSysex")->click();
    EXPECT_EQ(statusLine()->text(), " Waiting for data...");

    keyboardSends({bytesOf(kBank3Voice)});
    QTRY_COMPARE_WITH_TIMEOUT(list()->count(), 1, 5000);
    EXPECT_EQ(list()->item(0)->text(), "Message 0 Length=72");
    EXPECT_EQ(form.library().text(0), kBank3Voice);
    EXPECT_EQ(statusLine()->text(), " Sysex Data Received!");
    EXPECT_EQ(input().MessageCount(), 0);

    list()->setCurrentRow(0);
    EXPECT_EQ(form.findChild<QComboBox*>(QStringLiteral("combobank"))->currentText(), "BANK 3");
    EXPECT_EQ(form.findChild<QScrollBar*>(QStringLiteral("HScroll23"))->value(), 100);
}

TEST_F(SysexTransferTest, MessagesWaitingTogetherAreDrainedInOneEventWithGrowingDots)
{
    for (int i = 0; i < 4; ++i)
        addEntry("F0 F7");
    form.receiveStatus = QStringLiteral(" Receiving data...");
    input().Filter(0xFE, true);  // active sensing never reaches the queue
    button("CmdReceiveSysex")->click();
    form.show();
    PaintedTexts painted(statusLine());

    QSignalSpy received(&input(), &midi::MidiInput::MessageReceived);
    keyboardSends({{0xF0, 0x01, 0xF7}, {0x90, 0x3C, 0x40}, {0xFE}, {0xC0}});
    ASSERT_TRUE(received.wait(5000));
    QTest::qWait(50);  // any later event finds the queue empty

    ASSERT_EQ(list()->count(), 7);
    EXPECT_EQ(list()->item(4)->text(), "Message 4 Length=3");
    EXPECT_EQ(list()->item(5)->text(), "Message 5 Length=3");
    EXPECT_EQ(list()->item(6)->text(), "Message 6 Length=1");
    EXPECT_EQ(form.library().text(4), "F0 1 F7");
    EXPECT_EQ(form.library().text(5), "90 3C 40");
    EXPECT_EQ(form.library().text(6), "C0");
    const QString start = QStringLiteral(" Receiving data...");
    const QStringList expected{start + "....", start + "........", start + "............"};
    for (const QString& text : expected)
        EXPECT_TRUE(painted.texts.contains(text)) << text.toStdString() << " among " << painted.texts.join('|').toStdString();
    EXPECT_EQ(statusLine()->text(), " Sysex Data Received!");
}

TEST_F(SysexTransferTest, NothingArrivesOnceTheButtonHasLostTheFocus)
{
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    button("CmdReceiveSysex")->setFocus();
    button("CmdReceiveSysex")->click();
    ASSERT_EQ(input().State(), midi::kStarted);
    form.receiveStatus = QStringLiteral(" Receiving data........");

    list()->setFocus();
    EXPECT_EQ(input().State(), midi::kOpen);
    EXPECT_EQ(form.receiveStatus, " Receiving data...");

    keyboardSends({bytesOf(kBank3Voice)});
    QTest::qWait(100);
    EXPECT_EQ(list()->count(), 0);
}

TEST_F(SysexTransferTest, AFullLibraryStillTakesMessagesOffTheQueueAndCountsThem)
{
    for (int i = 0; i < SysexLibrary::kCapacity - 1; ++i)
        addEntry("F0 F7");
    button("CmdReceiveSysex")->click();
    QSignalSpy received(&input(), &midi::MidiInput::MessageReceived);
    keyboardSends({{0xF0, 0x01, 0xF7}, {0xF0, 0x02, 0xF7}, {0xF0, 0x03, 0xF7}});
    ASSERT_TRUE(received.wait(5000));
    QTest::qWait(50);

    EXPECT_EQ(list()->count(), SysexLibrary::kCapacity);
    EXPECT_EQ(form.library().text(200), "F0 1 F7");
    EXPECT_EQ(input().MessageCount(), 0);
    EXPECT_TRUE(statusLine()->text().contains(QStringLiteral("2 message(s) dropped")))
        << statusLine()->text().toStdString();
}

TEST_F(SysexTransferTest, SendSysexSendsTheEntryThenTheProgramOfItsBank)
{
    list()->setCurrentRow(addEntry(kBank3Voice));  // decoding it puts bank 3 in the voice buffer
    const std::vector<Bytes> sent = sendAndWait("CmdSendSysex");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], bytesOf(kBank3Voice));
    EXPECT_EQ(sent[1], (Bytes{0xC0, 0x66}));
    EXPECT_EQ(statusLine()->text(), " Data Sent!");
    EXPECT_EQ(output().State(), midi::kOpen);
}

TEST_F(SysexTransferTest, EntriesAreSentAsTheirBytesAndNothingMore)
{
    const struct {
        const char* what;
        std::string text;
        std::vector<Bytes> expected;
    } cases[] = {
        {"one trailing blank", "F0 7 10 F7 ", {{0xF0, 0x07, 0x10, 0xF7}, {0xC0, 0x64}}},
        {"one-digit first number", "7 10", {{0x07, 0x10}, {0xC0, 0x64}}},
        {"empty text", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list()->setCurrentRow(-1);
        const int row = addEntry(c.text);
        form.findChild<QListWidget*>(QStringLiteral("ListSysex"))->blockSignals(true);
        list()->setCurrentRow(row);  // selected without decoding: the voice buffer keeps bank 0
        form.findChild<QListWidget*>(QStringLiteral("ListSysex"))->blockSignals(false);
        const std::size_t before = backend->sent().size();
        const std::vector<Bytes> sent = sendAndWait("CmdSendSysex");
        EXPECT_EQ(std::vector<Bytes>(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()), c.expected);
    }
}

TEST_F(SysexTransferTest, ABankSlotWithNoProgramSendsTheEntryAloneAndSaysSo)
{
    // A message that is no voice dump can leave 28 in the bank slot: program 128 does not exist.
    list()->setCurrentRow(addEntry("F0 43 76 0 0 1C F7"));
    const std::vector<Bytes> sent = sendAndWait("CmdSendSysex");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Bytes{0xF0, 0x43, 0x76, 0x00, 0x00, 0x1C, 0xF7}));
    EXPECT_TRUE(statusLine()->text().startsWith(QStringLiteral(" Data Sent!")));
    EXPECT_TRUE(statusLine()->text().contains(QStringLiteral("no program change")));
}

TEST_F(SysexTransferTest, WithNothingSelectedTheQueueStillStartsAndSendsNothing)
{
    const std::vector<Bytes> sent = sendAndWait("CmdSendSysex");
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(statusLine()->text(), " Data Sent!");
}

TEST_F(SysexTransferTest, SendFromEditorPacksThePanelIntoTheEntryAndSendsIt)
{
    list()->setCurrentRow(addEntry("F0 1 F7"));
    form.findChild<QComboBox*>(QStringLiteral("combobank"))->setCurrentIndex(4);
    form.findChild<QScrollBar*>(QStringLiteral("HScroll11"))->setValue(40);

    const std::vector<Bytes> sent = sendAndWait("Command2");

    VoiceBuffer expected{};
    packVoice(form.panel().snapshot(), expected);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], bytesOf(dumpHexText(expected)));
    EXPECT_EQ(sent[1], (Bytes{0xC0, 104}));
    EXPECT_EQ(form.library().text(0), dumpHexText(expected));
    EXPECT_EQ(list()->item(0)->text(), "entry");
}

TEST_F(SysexTransferTest, RandomizeWithNoEntryChangesNothing)
{
    const PanelSnapshot before = form.panel().snapshot();
    auto source = std::make_unique<ScriptedSource>(0.5);
    ScriptedSource* draws = source.get();
    form.setRandomSource(std::move(source));

    button("RANDOMIZATOR")->click();  // the first notice closes itself, then nobody opens a file
    EXPECT_EQ(form.panel().snapshot(), before);
    EXPECT_EQ(draws->reseeds, 0);
    EXPECT_TRUE(backend->sent().empty());
}

TEST_F(SysexTransferTest, RandomizeFillsThePanelReseedsAndSendsWhatThePanelHolds)
{
    list()->setCurrentRow(addEntry(kBank3Voice));
    auto source = std::make_unique<ScriptedSource>(0.9999999);
    ScriptedSource* draws = source.get();
    form.setRandomSource(std::move(source));
    form.findChild<QCheckBox*>(QStringLiteral("optima"))->setChecked(true);

    const std::vector<Bytes> sent = sendAndWait("RANDOMIZATOR");

    EXPECT_EQ(draws->reseeds, 1);
    const PanelSnapshot panel = form.panel().snapshot();
    EXPECT_EQ(panel.sliders[3], 8);   // optimized: halved range
    EXPECT_EQ(panel.sliders[19], 15);
    EXPECT_EQ(panel.sliders[2], 0);
    EXPECT_EQ(panel.combos[kModulatorWaveCombo], "Sq-sine");
    EXPECT_EQ(panel.combos[kBankCombo], "BANK 3");
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("ctm2"))->text(), "8");

    VoiceBuffer expected = form.voiceBuffer();
    packVoice(panel, expected);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], bytesOf(dumpHexText(expected)));
    EXPECT_EQ(sent[1], (Bytes{0xC0, 0x66}));
}

}  // namespace
}  // namespace velmora

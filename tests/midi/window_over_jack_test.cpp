// The main window over RtMidi against the JACK server of scripts/with-jack:
// its ports open on a peer's ports, which sends what the window receives and
// records what the window sends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QScrollBar>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "core/pack.h"
#include "jack_peer.h"
#include "library/hex_text.h"
#include "midi/live_sender.h"
#include "midi/midi_ports.h"
#include "midi/rtmidi_backend.h"
#include "packed_voice.h"
#include "../ui/list_view_driver.h"
#include "ui/port_control.h"
#include "ui/main_window.h"
#include "editor/keyboard_link.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using midi::Bytes;
using midi::JackPeer;

// Client names no other peer on the server has, this run or one before it.
std::string uniquePeerName()
{
    static int peers = 0;
    return "window-peer-" + std::to_string(QCoreApplication::applicationPid()) + "-" + std::to_string(++peers);
}

// Counts what the MIDI system has handed to a port: each delivery reaches it
// as a queued call, handled once this sees it.
class Deliveries : public QObject {
public:
    explicit Deliveries(QObject* port) { port->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
    int count = 0;
};

class ScriptedSource : public RandomSource {
public:
    explicit ScriptedSource(double everyDraw) : draw_(everyDraw) {}
    double draw() override { return draw_; }

private:
    double draw_;
};

// The window's source of draws, which each case of a test points elsewhere.
class SwitchedSource : public RandomSource {
public:
    double draw() override { return current->draw(); }
    std::unique_ptr<RandomSource> current = std::make_unique<SeededSource>();
};

// The main window over RtMidi, its input open on the peer's output and its
// output on the peer's input, as the setup window opens them.
class WindowOverJackTest : public testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_JACK_SERVER();
        // The server is meant to be there: not finding it is a failure, never a skip.
        ASSERT_EQ(backend->missingSystem(), std::nullopt);
        peer = std::make_unique<JackPeer>(uniquePeerName());
        form = std::make_unique<MainWindow>(
            WindowSeams{.midiBackend = backend,
                        .showMessage = [this](const QString& text) { messages << text; },
                        .randomSource = std::unique_ptr<RandomSource>(draws)});
        list = std::make_unique<ListViewDriver>(*form);
        // No device checks: what reaches the input comes from the MIDI system alone.
        input().setDeviceCheckInterval(1h);
        ASSERT_TRUE(midi::openDevice(input(), peer->outputName()));
        ASSERT_TRUE(midi::openDevice(output(), peer->inputName()));
        ASSERT_EQ(input().state(), midi::kOpen) << messages.join('\n').toStdString();
        ASSERT_EQ(output().state(), midi::kOpen) << messages.join('\n').toStdString();
    }

    void TearDown() override { EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString(); }

    midi::MidiInput& input() { return form->ports().input(); }
    midi::MidiOutput& output() { return form->ports().output(); }
    std::string status() const
    {
        return form->findChild<QLabel*>(QStringLiteral("LblInQueue"))->text().toStdString();
    }
    QPushButton* button(const char* name) const { return form->findChild<QPushButton*>(QString::fromLatin1(name)); }

    // Makes the entry current without decoding it.
    void selectQuietly(int row)
    {
        const QSignalBlocker quiet(list->view()->selectionModel());
        form->selectEntry(row);
    }

    // Presses the button and waits until its send has gone out.
    void sendWith(const char* command)
    {
        QSignalSpy done(&output(), &midi::MidiOutput::OutputDone);
        button(command)->click();
        ASSERT_TRUE(done.wait(10000)) << command;
        EXPECT_TRUE(status().starts_with(" Data Sent!")) << status();
    }

    // A message straight through the output port. It arrives after all the
    // window sent before it, so it closes what the peer can have received.
    void sendMarker()
    {
        QSignalSpy done(&output(), &midi::MidiOutput::OutputDone);
        output().send(midi::qbytes(kMarker));
        ASSERT_TRUE(done.wait(10000));
    }

    // What the peer received after its first `before` messages, up to the marker.
    std::vector<Bytes> receivedBeforeMarker(std::size_t before)
    {
        sendMarker();
        std::vector<Bytes> received;
        auto marker = received.end();
        const bool arrived = QTest::qWaitFor([&] {
            received = peer->receivedMessages();
            marker = std::find(received.begin() + static_cast<std::ptrdiff_t>(before), received.end(), kMarker);
            return marker != received.end();
        }, 10000);
        EXPECT_TRUE(arrived) << "the marker never arrived";
        return {received.begin() + static_cast<std::ptrdiff_t>(before), marker};
    }

    const Bytes kMarker{0x90, 0x3C, 0x40};
    std::shared_ptr<midi::RtMidiBackend> backend = std::make_shared<midi::RtMidiBackend>();
    std::unique_ptr<JackPeer> peer;
    SwitchedSource* draws = new SwitchedSource;  // owned by the window
    QStringList messages;
    std::unique_ptr<MainWindow> form;
    std::unique_ptr<ListViewDriver> list;
};

// The test note held by Ctrl+Space, then E X I T: the device got the note on
// and, 2 rounds of 3, no note off, since the output closed with it still queued.
TEST_F(WindowOverJackTest, ExitWhileTheTestNoteIsHeldEndsTheNoteAtTheDevice)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        if (round > 0) {
            ASSERT_TRUE(midi::openDevice(output(), peer->inputName()));
            // The output opened anew reaches the peer before the note is held.
            receivedBeforeMarker(peer->receivedMessages().size());
        }
        const std::size_t before = peer->receivedMessages().size();
        form->link().pressNoteByKey();
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer->receivedMessages().size() > before; }, 5000));
        button("commExit")->click();  // E X I T
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer->receivedMessages().size() >= before + 2; }, 5000))
            << "no note off reached the device";
        const std::vector<Bytes> received = peer->receivedMessages();
        const Bytes& on = received[before];
        const Bytes& off = received[before + 1];
        ASSERT_EQ(on.size(), 3u);
        EXPECT_EQ(on[0] & 0xF0, 0x90);
        EXPECT_GT(on[2], 0) << "a note on";
        // A note off, or a note on of velocity 0, for the same key.
        ASSERT_EQ(off.size(), 3u);
        EXPECT_TRUE((off[0] & 0xF0) == 0x80 || ((off[0] & 0xF0) == 0x90 && off[2] == 0));
        EXPECT_EQ(off[1], on[1]);
    }
}

TEST_F(WindowOverJackTest, AReceivedVoiceDumpBecomesMessage0AndDecodesOnAClick)
{
    const PackedVoice voice = packedVoice(3);
    ASSERT_NE(form->panel().snapshot(), voice.panel);
    button("CmdReceiveSysex")->click();
    EXPECT_EQ(status(), " Waiting for data...");

    peer->send(voice.dump);
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 1, 10000);
    EXPECT_EQ(list->line(0).toStdString(), "Message 0 Length=72");
    EXPECT_EQ(form->library().text(0), BytesToHexText(voice.dump));
    EXPECT_EQ(status(), " Sysex Data Received!");
    EXPECT_EQ(input().waiting(), 0);

    form->selectEntry(0);
    EXPECT_EQ(form->panel().snapshot(), voice.panel);
    EXPECT_EQ(form->voiceBuffer()[kBankSlot], 2);
}

TEST_F(WindowOverJackTest, MessagesSentTogetherBecomeTheEntriesAfterTheFourThere)
{
    for (int i = 0; i < 4; ++i)
        form->appendEntry(QStringLiteral("entry"), "F0 F7");
    input().setFilter(0xFE, true);  // as the setup window leaves it: active sensing is no entry
    button("CmdReceiveSysex")->click();

    for (const Bytes& message : std::vector<Bytes>{{0xF0, 0x01, 0xF7}, {0xFE}, {0x90, 0x3C, 0x40}, {0xC0, 0x05}})
        peer->send(message);
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 7, 10000);

    const struct {
        const char* line;
        const char* text;
    } entries[] = {
        {"Message 4 Length=3", "F0 1 F7"},
        {"Message 5 Length=3", "90 3C 40"},
        {"Message 6 Length=2", "C0 5"},
    };
    for (int row = 4; const auto& entry : entries) {
        EXPECT_EQ(list->line(row).toStdString(), entry.line);
        EXPECT_EQ(form->library().text(row), entry.text);
        ++row;
    }
    EXPECT_EQ(status(), " Sysex Data Received!");
    EXPECT_EQ(input().waiting(), 0);
}

TEST_F(WindowOverJackTest, AStoppedInputAddsNothing)
{
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    button("CmdReceiveSysex")->setFocus();
    button("CmdReceiveSysex")->click();
    ASSERT_EQ(input().state(), midi::kStarted);
    list->view()->setFocus();  // receiving lasts while the button holds the focus
    ASSERT_EQ(input().state(), midi::kOpen);

    Deliveries deliveries(&input());
    peer->send(packedVoice(3).dump);
    QTRY_COMPARE_WITH_TIMEOUT(deliveries.count, 1, 10000);
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(input().waiting(), 0);
    EXPECT_EQ(status(), " Receiving stopped");  // never " Waiting for data..." once it no longer waits
}

// Each send, closed by a marker, so that nothing more can hide behind it.
TEST_F(WindowOverJackTest, SendSysexSendsTheEntryThenTheProgramOfItsBankAndNothingMore)
{
    const Bytes bank3Voice = packedVoice(3).dump;
    const struct {
        const char* what;
        std::optional<std::string> entry;  // none: the list stays empty
        bool decode;                       // decoding puts the entry's bank in the voice buffer
        std::vector<Bytes> expected;
    } cases[] = {
        {"an entry ending in one blank, bank 1 in the voice buffer", "F0 7 10 F7 ", false,
         {{0xF0, 0x07, 0x10, 0xF7}, {0xC0, 0x64}}},
        {"a decoded voice in bank 3", BytesToHexText(bank3Voice), true, {bank3Voice, {0xC0, 0x66}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.entry) {
            const std::optional<int> row = form->appendEntry(QStringLiteral("entry"), *c.entry);
            ASSERT_TRUE(row);
            if (c.decode)
                form->selectEntry(*row);
            else
                selectQuietly(*row);
        }
        const std::size_t before = peer->receivedMessages().size();
        sendWith("CmdSendSysex");
        EXPECT_EQ(status(), " Data Sent!");
        EXPECT_EQ(receivedBeforeMarker(before), c.expected);
    }
}

TEST_F(WindowOverJackTest, RandomizeAndSendSendsThePanelPacked)
{
    form->appendEntry(QStringLiteral("entry"), BytesToHexText(packedVoice(3).dump));
    form->selectEntry(0);
    const struct {
        const char* what;
        std::function<std::unique_ptr<RandomSource>()> source;
        bool optimized;
    } cases[] = {
        {"every draw just below 1, optimized", [] { return std::make_unique<ScriptedSource>(0.9999999); }, true},
        {"every draw 0, plain", [] { return std::make_unique<ScriptedSource>(0.0); }, false},
        {"the seeded draws, plain", [] { return std::make_unique<SeededSource>(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        draws->current = c.source();
        form->findChild<QCheckBox*>(QStringLiteral("optima"))->setChecked(c.optimized);
        const std::size_t received = peer->receivedMessages().size();

        sendWith("RANDOMIZATOR");

        const PanelSnapshot panel = form->panel().snapshot();
        EXPECT_EQ(panel.combos[kBankCombo], "BANK 3");
        VoiceBuffer expected = form->voiceBuffer();
        packVoice(panel, expected);
        EXPECT_EQ(receivedBeforeMarker(received),
                  (std::vector<Bytes>{HexTextToBytes(dumpHexText(expected)), {0xC0, 0x66}}));
        EXPECT_EQ(form->library().text(0), dumpHexText(expected));
    }
}

// A sweep of one slider with Live on: what reaches the keyboard is whole
// dumps, each followed by its program, and the last one is the final panel.
TEST_F(WindowOverJackTest, ALiveSweepEndsWithThePanelPackedAtThePeer)
{
    form->findChild<QComboBox*>(QStringLiteral("combobank"))->setCurrentIndex(2);
    form->setLive(true);
    ASSERT_TRUE(form->live());
    const std::size_t before = peer->receivedMessages().size();
    const std::uint64_t lateBefore = form->ports().output().missedCycles();
    auto* attack = form->findChild<QScrollBar*>(QStringLiteral("HScroll11"));
    for (int value = 0; value <= 63; ++value) {
        attack->setValue(value);
        QTest::qWait(8);  // about a slider step a frame
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->liveSender().onItsWay() && form->liveSender().waiting() == 0; },
                                10000));
    const std::vector<Bytes> received = receivedBeforeMarker(before);

    VoiceBuffer expected = form->voiceBuffer();
    packVoice(form->panel().snapshot(), expected);
    const Bytes finalDump(expected.begin() + 1, expected.begin() + 1 + kDumpLength);
    ASSERT_GE(received.size(), 2u);
    // JACK drops what a cycle it ran late carried, and says only that it ran late:
    // then a dump or its program change may be missing, but each that came is whole.
    const bool ranLate = form->ports().output().missedCycles() > lateBefore;
    if (!ranLate) {
        ASSERT_EQ(received.size() % 2, 0u);
        for (std::size_t i = 0; i < received.size(); i += 2)
            EXPECT_EQ(received[i + 1], (Bytes{0xC0, 0x66})) << i;
    }
    std::vector<Bytes> dumps;
    for (const Bytes& message : received) {
        if (message == Bytes{0xC0, 0x66})
            continue;
        EXPECT_EQ(message.size(), std::size_t{kDumpLength});
        EXPECT_EQ(message.front(), 0xF0);
        EXPECT_EQ(message.back(), 0xF7);
        dumps.push_back(message);
    }
    ASSERT_FALSE(dumps.empty());
    EXPECT_EQ(dumps.back(), finalDump);
}

}  // namespace
}  // namespace velmora

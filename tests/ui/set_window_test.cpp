// The banks window in the main window, over the loopback MIDI system: the
// five slots filled from the collection, the message list, the panel and
// what is received; the set sent to banks 1 to 5; sets kept in the
// collection; a file sent message by message.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include "../set_fixture.h"
#include "audio/audio_output.h"
#include "collection/collection_model.h"
#include "collection/voice_collection.h"
#include "editor/paced_sender.h"
#include "editor/voice_slots.h"
#include "library/hex_text.h"
#include "midi/byte_views.h"
#include "midi/loopback_backend.h"
#include "midi/midi_ports.h"
#include "ui/collection_window.h"
#include "ui/main_window.h"
#include "ui/port_control.h"
#include "ui/preview_window.h"
#include "ui/set_window.h"
#include "access_keys.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using fixtures::setVoiceDump;
using midi::Bytes;

// Copies the bytes of a QByteArray into a midi::Bytes so that a fixture dump can be compared with
// what the loopback backend recorded as sent.
Bytes plain(const QByteArray& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// Each test gets a fresh main window whose settings file and collection database live in a
// temporary directory. The name dialog and the file picker are replaced by the `names` queue and
// the `picked` path, and message boxes are collected in `messages`, so no modal window ever blocks
// a test.
class SetWindowTest : public testing::Test {
public:
    void SetUp() override
    {
        // The seams replace every outside dependency: the loopback MIDI backend, a settings file
        // and a collection database under `dir`, offline audio output, and lambdas in place of the
        // name prompt and the file picker.
        form = std::make_unique<MainWindow>(WindowSeams{
            .midiBackend = backend,
            .showMessage = [this](const QString& text) { messages << text; },
            .settings = std::make_shared<QSettings>(dir.filePath(QStringLiteral("velmora.conf")), QSettings::IniFormat),
            .collectionPath = databasePath(),
            .audioOutput = [] { return std::make_unique<audio::OfflineAudioOutput>(); },
            .askName = [this](const QString&, const QString&) {
                // Each request for a name takes the next entry of `names`; once the queue is empty
                // the prompt answers as if cancelled, with std::nullopt.
                return names.isEmpty() ? std::nullopt : std::optional<QString>(names.takeFirst());
            },
            .pickFile = [this](SetWindowSeams::Pick) { return picked; }});
        // Device 0 is "PSS-680" on both sides, since the backend lists only that one input and one
        // output; both ports are open before any test sends or receives.
        form->ports().input().open(0);
        form->ports().output().open(0);
        // The banks window is only created once it is shown, so setWindow() is read after
        // showBanks(), and the null check stops the test if it was not made.
        form->showBanks();
        banks = form->setWindow();
        ASSERT_NE(banks, nullptr);
    }

    QString databasePath() const { return dir.filePath(QStringLiteral("collection.sqlite")); }

    QPushButton* button(const char* name) const { return banks->findChild<QPushButton*>(QString::fromLatin1(name)); }

    // Blocks for up to ten seconds until the paced sender reports that it is no longer running. It
    // fails the test if the run never ends.
    void waitForTheRun()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->pacedSender().running(); }, 10000));
        // The extra 20 ms runs the event loop once more, so that events queued as the run ends are
        // handled before the test reads outcome() and status().
        QTest::qWait(20);
    }

    // Returns only the messages the backend recorded after index `before`, which a test takes from
    // sent().size() just before acting. `before` must not exceed the current count.
    std::vector<Bytes> sentSince(std::size_t before) const
    {
        const std::vector<Bytes> all = backend->sent();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }

    // Lists the name in each slot, with "-" for an empty slot, so a whole set's layout can be
    // compared in one assertion.
    QStringList slotNames() const
    {
        QStringList shown;
        for (const auto& voice : form->voiceSlots().voices())
            shown << (voice ? voice->name : QStringLiteral("-"));
        return shown;
    }

    // Both the input list and the output list hold just "PSS-680", which is why open(0) in SetUp
    // picks that device.
    std::shared_ptr<midi::LoopbackBackend> backend =
        std::make_shared<midi::LoopbackBackend>(std::vector<std::string>{"PSS-680"}, std::vector<std::string>{"PSS-680"});
    QTemporaryDir dir;
    QStringList messages;
    QStringList names;  // what the user types when asked for a name, in turn
    QString picked;     // the file the user picks
    std::unique_ptr<MainWindow> form;
    SetWindow* banks = nullptr;
};

// Five rows dragged from the Voices window onto slot 1, then Send Set: each
// dump goes renumbered for its own bank, its program change after it.
TEST_F(SetWindowTest, VoicesDraggedFromTheCollectionGoToBanksOneToFive)
{
    // The fixture stores five voices in the database that SetUp points the window at, before the
    // Voices window is opened.
    fixtures::storeFiveVoicesForBankThree(databasePath());
    form->showCollection();
    CollectionModel* model = form->collectionWindow()->model();
    // The collection model may fill after showCollection() returns, so the test waits until all
    // five rows are there before it builds the drag.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 5; }, 5000));
    QModelIndexList rows;
    for (int row = 0; row < 5; ++row)
        rows << model->index(row, 0);
    // mimeData() returns a new object that the caller owns, and the unique_ptr frees it at the end
    // of the test.
    std::unique_ptr<QMimeData> drag(model->mimeData(rows));
    ASSERT_NE(drag, nullptr);
    // Dropping five rows on slot index 0 fills slots 1 to 5 in row order.
    banks->dropMime(0, drag.get());
    EXPECT_EQ(slotNames(), (QStringList{"Voice 1", "Voice 2", "Voice 3", "Voice 4", "Voice 5"}));

    const std::size_t before = backend->sent().size();
    button("sendSet")->click();
    waitForTheRun();
    const std::vector<Bytes> sent = sentSince(before);
    // Ten messages means one dump and one program change for each of the five banks, with nothing
    // else sent in between.
    ASSERT_EQ(sent.size(), 10u);
    for (int bank = 1; bank <= 5; ++bank) {
        // For bank 3, sent[4] must equal setVoiceDump(3, 3) and sent[5] must equal {0xC0, 102};
        // bank 1 expects program byte 100 and bank 5 expects 104.
        EXPECT_EQ(sent[static_cast<std::size_t>(2 * bank - 2)], plain(setVoiceDump(bank, bank))) << "bank " << bank;
        EXPECT_EQ(sent[static_cast<std::size_t>(2 * bank - 1)], (Bytes{0xC0, static_cast<std::uint8_t>(99 + bank)}));
        EXPECT_EQ(banks->outcome(bank - 1), "sent");
    }
    EXPECT_EQ(banks->status(), "Sent: 5 voices");
}

TEST_F(SetWindowTest, AnEmptySlotIsSaidAndSlotsAreFilledFromTheListAndThePanel)
{
    // The entry is stored with two trailing spaces after its name, yet the slots below show
    // "BASS", so the name loses those spaces on its way to a slot.
    form->appendEntry(QStringLiteral("BASS  "), BytesToHexText(plain(setVoiceDump(2, 9))));
    const QModelIndex entry = form->library().index(0);
    std::unique_ptr<QMimeData> drag(form->library().mimeData({entry}));
    ASSERT_NE(drag, nullptr);
    // Drop index 1 is slot 2; dropMime takes a zero-based slot.
    banks->dropMime(1, drag.get());
    form->selectEntry(0);
    // With library entry 0 selected, the panel is copied to index 3, which is slot 4.
    banks->panelToSlot(3);
    EXPECT_EQ(slotNames(), (QStringList{"-", "BASS", "-", "BASS", "-"}));

    button("sendSet")->click();
    waitForTheRun();
    EXPECT_EQ(banks->outcome(0), "empty, nothing sent");
    EXPECT_EQ(banks->outcome(1), "sent");
    // Two slots held a voice and three were empty, so the summary counts both kinds.
    EXPECT_EQ(banks->status(), "Sent 2 voices, 3 not sent");
    EXPECT_FALSE(banks->findChild<QProgressBar*>(QStringLiteral("progress"))->isVisible()) << "gone once the run ends";

    // One voice is one voice; a device that goes is said as gone, as the main window says it.
    button("sendSlot2")->click();
    // A single-slot send uses the singular "voice" in its status.
    waitForTheRun();
    EXPECT_EQ(banks->status(), "Sent: 1 voice");
    backend->setOutputs({});
    // A 10 ms device check makes the output notice quickly that its device was removed, so the
    // wait below ends well within its limit.
    form->ports().output().setDeviceCheckInterval(std::chrono::milliseconds(10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ports().output().state() == midi::kClosed; }, 5000));
    button("sendSet")->click();
    waitForTheRun();
    EXPECT_EQ(banks->outcome(1), "Nothing sent: MIDI device gone");
    // Once the device is gone, no slot is sent, the two filled slots included, and the reason is
    // appended to the summary.
    EXPECT_EQ(banks->status(), "Sent 0 voices, 5 not sent (Nothing sent: MIDI device gone)");
    // Putting the device back leaves the backend as the rest of the test expects.
    backend->setOutputs({"PSS-680"});

    // A slot dragged onto another swaps them; with Shift it moves there.
    QMimeData slotDrag;
    // The slot MIME type carries the zero-based source index as text, so "1" means slot 2. Dropped
    // on index 4 with no Shift, slots 2 and 5 swap.
    slotDrag.setData(QStringLiteral("application/x-velmora-slot"), "1");
    banks->dropMime(4, &slotDrag);
    EXPECT_EQ(slotNames(), (QStringList{"-", "-", "-", "BASS", "BASS"}));
    // A single undo restores the layout from before the swap.
    form->voiceSlots().undo();
    EXPECT_EQ(slotNames(), (QStringList{"-", "BASS", "-", "BASS", "-"}));
}

TEST_F(SetWindowTest, AVoiceReceivedFillsTheSlotOfItsBankUntilUndone)
{
    form->receiveSysex();
    // The delivered dump is for bank 4, and the wait below watches slot index 3.
    backend->deliver("PSS-680", plain(setVoiceDump(4, 7)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->voiceSlots().at(3).has_value(); }, 5000));
    EXPECT_EQ(form->voiceSlots().at(3)->dump, setVoiceDump(4, 7));
    // The received dump is added to the library as well as placed in a slot.
    EXPECT_EQ(form->library().count(), 1) << "and the library keeps it as before";
    button("undo")->click();
    EXPECT_FALSE(form->voiceSlots().at(3).has_value());
}

TEST_F(SetWindowTest, SetsAreKeptRenamedCopiedAndDeletedWithUndo)
{
    // All five dumps are built for bank 1, so the check at the end shows that a slot gets back the
    // exact dump it was given.
    std::vector<SlotVoice> voices;
    for (int voice = 1; voice <= 5; ++voice)
        voices.push_back({setVoiceDump(1, voice), QStringLiteral("Gig %1").arg(voice)});
    banks->dropVoices(0, voices);
    // Save As, Rename and Duplicate each take one name from the queue, in that order.
    names = {"Sunday gig", "Monday gig", "Tuesday gig"};
    banks->saveSetAs();
    EXPECT_EQ(banks->setNames(), QStringList{"Sunday gig"});
    banks->renameSet();
    EXPECT_EQ(banks->setNames(), QStringList{"Monday gig"});
    banks->duplicateSet();
    EXPECT_EQ(banks->setNames(), (QStringList{"Monday gig", "Tuesday gig"}));
    // Only the size is checked here, since the code does not pin down which of the two sets is
    // deleted.
    banks->deleteSet();
    EXPECT_EQ(banks->setNames().size(), 1);
    button("undoDeleteSet")->click();
    EXPECT_EQ(banks->setNames().size(), 2);

    // Empties every slot first, so the names seen after openSet come from the stored set and not
    // from what was left in the slots.
    form->voiceSlots().putAll({}, QStringLiteral("Empty all"));
    banks->openSet(QStringLiteral("Monday gig"));
    EXPECT_EQ(slotNames(), (QStringList{"Gig 1", "Gig 2", "Gig 3", "Gig 4", "Gig 5"}));
    // Slot 3 gets back setVoiceDump(1, 3) as stored, with no renumbering.
    EXPECT_EQ(form->voiceSlots().at(2)->dump, setVoiceDump(1, 3));
}

// A file of five voices stored for other banks imports as a set; exported, it is banks 1 to 5.
TEST_F(SetWindowTest, AFileOfFiveVoicesImportsAsASetAndExportsByteForByte)
{
    // Five dumps for banks 1 to 5 with voices 11 to 15, written one after another into one file.
    QByteArray five;
    for (int bank = 1; bank <= 5; ++bank)
        five += setVoiceDump(bank, 10 + bank);
    picked = dir.filePath(QStringLiteral("five.syx"));
    QFile file(picked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(five);
    file.close();
    // The import asks once for the new set's name.
    names = {"Imported"};
    banks->importSetFile();
    EXPECT_EQ(banks->setNames(), QStringList{"Imported"});
    // Slot names are built from the file's base name "five" and the position of each dump.
    EXPECT_EQ(slotNames(), (QStringList{"five #1", "five #2", "five #3", "five #4", "five #5"}));

    picked = dir.filePath(QStringLiteral("again.syx"));
    banks->exportSetFile();
    QFile again(picked);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // The exported file must equal the imported bytes exactly.
    EXPECT_EQ(again.readAll(), five);

    picked = dir.filePath(QStringLiteral("three.syx"));
    QFile three(picked);
    ASSERT_TRUE(three.open(QIODevice::WriteOnly));
    // Keeps only the first three dumps, given 72 bytes per dump as the expected message "holds 3
    // voice dumps" shows.
    three.write(five.left(3 * 72));
    three.close();
    banks->importSetFile();
    // A file with the wrong number of dumps produces exactly one message and no new set.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.front(), "three.syx holds 3 voice dumps; a set is five, nothing was imported");
}

// Every message of a file in order, a note and another maker's sysex among them.
TEST_F(SetWindowTest, SendFileSendsEveryMessageInOrder)
{
    // Four messages of different kinds: a voice dump, a three-byte note message, a short sysex
    // with another maker's ID, and a program change.
    const std::vector<Bytes> file{plain(setVoiceDump(1, 1)), {0x90, 60, 100}, {0xF0, 0x41, 0x10, 0xF7}, {0xC0, 5}};
    QByteArray bytes;
    for (const Bytes& message : file)
        bytes.append(reinterpret_cast<const char*>(message.data()), static_cast<qsizetype>(message.size()));
    picked = dir.filePath(QStringLiteral("mixed.syx"));
    QFile out(picked);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    // Sets the pause between messages to 1 so the four-message run ends quickly.
    banks->findChild<QSpinBox*>(QStringLiteral("filePause"))->setValue(1);
    const std::size_t before = backend->sent().size();
    banks->sendFile();
    waitForTheRun();
    const std::vector<Bytes> sent = sentSince(before);
    EXPECT_EQ(sent, file);
    EXPECT_EQ(banks->status(), "Sent: 4 messages");

    // The MIDI system runs a cycle late while the file goes: "Sent" alone would claim too much.
    banks->sendFile();
    // A zero-delay timer tied to `banks` fires once the event loop runs during the send, so the
    // backend falls behind while the run is still going.
    QTimer::singleShot(0, banks, [this] { backend->fallBehind(1); });
    waitForTheRun();
    EXPECT_EQ(banks->status(), "Sent: 4 messages; the MIDI system fell behind 1 time(s) meanwhile, and what was "
                               "sent then may not have arrived");
}

// Send File and Import Set File on /dev/zero grew memory without end, and
// on a FIFO froze the editor waiting for a writer: refused as Open SysEx refuses them.
TEST_F(SetWindowTest, WhatIsNoRegularFileIsRefusedByEveryCommandThatReadsOne)
{
    const QString fifo = dir.filePath(QStringLiteral("fifo.syx"));
    // Makes a FIFO with owner read and write permissions; mkfifo returns 0 on success.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const std::size_t before = backend->sent().size();
    // A character device, a FIFO and a directory, none of which is a regular file.
    const QStringList paths{QStringLiteral("/dev/zero"), fifo, dir.path()};
    const std::vector<std::function<void()>> commands{[this] { banks->sendFile(); }, [this] { banks->importSetFile(); }};
    for (const QString& path : paths) {
        for (const std::function<void()>& command : commands) {
            messages.clear();
            picked = path;
            // A name is queued so that a prompt, if one were shown, would consume it; the size
            // check below shows no prompt was shown.
            names = QStringList{QStringLiteral("never asked")};
            command();
            ASSERT_EQ(messages.size(), 1) << path.toStdString();
            EXPECT_EQ(messages.front(), "Could not open " + path + ": it is not a regular file");
            EXPECT_EQ(names.size(), 1) << "refused before a name is asked";
        }
        QMimeData dropped;
        dropped.setUrls({QUrl::fromLocalFile(path)});
        // A dropped file URL for the same path must also leave slot 1 empty.
        banks->dropMime(0, &dropped);
        EXPECT_FALSE(form->voiceSlots().at(0).has_value());
    }
    EXPECT_FALSE(form->pacedSender().running());
    EXPECT_EQ(backend->sent().size(), before);
    // None of the attempts started a send, sent a byte or created a set.
    EXPECT_TRUE(banks->setNames().isEmpty());
}

// At 200 % on a 1600x1200 screen (800x600 as the window is laid out, the
// size of the test's screen) the window ran off it.
TEST_F(SetWindowTest, TheWindowOpensWithinTheScreen)
{
    banks->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(banks));
    // availableGeometry() leaves out areas reserved by the desktop, and frameGeometry() includes
    // the window frame, so the whole window must fit on the usable screen.
    const QRect area = banks->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(banks->frameGeometry())) << banks->width() << "x" << banks->height();
}

// No command of the window had an access key.
TEST_F(SetWindowTest, EachCommandHasAnAccessKeyOfItsOwn)
{
    // The five "Panel to slot N" and "Send slot N" are reached from their slot.
    const auto keys = test::accessKeys(*banks, QRegularExpression(QStringLiteral("^(Panel to slot|Send slot) \\d$")));
    // The empty key collects every caption that has no access key, and that group must not exist.
    EXPECT_EQ(keys.count(QString()), 0u) << "without a key: " << keys.at(QString()).join(", ").toStdString();
    for (const auto& [key, captions] : keys)
        EXPECT_EQ(captions.size(), 1) << key.toStdString() << " is shared by " << captions.join(", ").toStdString();

    banks->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(banks));
    // Alt+T must move the focus to the set list.
    QTest::keyClick(banks, Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), banks->findChild<QComboBox*>(QStringLiteral("sets")));
}

// Only slot 1 could be reached by keyboard, and Delete on any button emptied the selected slot.
TEST_F(SetWindowTest, EverySlotIsReachedAndActedOnByKeyboard)
{
    std::vector<SlotVoice> voices;
    for (int voice = 1; voice <= 5; ++voice)
        voices.push_back({setVoiceDump(1, voice), QStringLiteral("Gig %1").arg(voice)});
    banks->dropVoices(0, voices);
    banks->show();
    QApplication::setActiveWindow(banks);
    auto* third = banks->findChild<QFrame*>(QStringLiteral("slot3"));
    ASSERT_NE(third, nullptr);
    // Each slot frame accepts Tab focus, so every slot can be reached from the keyboard, not only
    // the first.
    EXPECT_TRUE(third->focusPolicy() & Qt::TabFocus);
    third->setFocus();
    // selectedSlot() is zero-based, so the frame named slot3 gives index 2.
    EXPECT_EQ(banks->selectedSlot(), 2) << "the focus chooses the slot";
    // The right arrow moves both the selection and the focus from slot3 to slot4.
    QTest::keyClick(third, Qt::Key_Right);
    EXPECT_EQ(banks->selectedSlot(), 3);
    EXPECT_EQ(banks->focusWidget(), banks->findChild<QFrame*>(QStringLiteral("slot4")));
    // Delete on the focused slot4 frame empties slot index 3.
    QTest::keyClick(banks->focusWidget(), Qt::Key_Delete);
    EXPECT_EQ(slotNames(), (QStringList{"Gig 1", "Gig 2", "Gig 3", "-", "Gig 5"}));

    QPushButton* send = button("sendSet");
    send->setFocus();
    // With a button focused, Delete and Left must leave the slots and the selection unchanged.
    QTest::keyClick(send, Qt::Key_Delete);
    QTest::keyClick(send, Qt::Key_Left);
    EXPECT_EQ(slotNames(), (QStringList{"Gig 1", "Gig 2", "Gig 3", "-", "Gig 5"})) << "a button's keys are its own";
    EXPECT_EQ(banks->selectedSlot(), 3);

    // Index 1 is slot 2, which the status reports by its one-based number and voice name.
    banks->selectSlot(1);
    banks->playSelected();
    EXPECT_EQ(banks->status(), "Playing slot 2: Gig 2");
    banks->stopPlaying();
}

TEST_F(SetWindowTest, PlayHearsTheSlotWithoutReplacingThePanel)
{
    banks->dropVoices(0, {{setVoiceDump(1, 5), QStringLiteral("Heard")}});
    const PanelSnapshot panel = form->session().panel();
    // Emits the button's pressed signal directly; auditioning lasts until released is emitted.
    button("play")->pressed();
    ASSERT_NE(form->previewWindow(), nullptr);
    EXPECT_TRUE(form->previewWindow()->auditioning());
    button("play")->released();
    EXPECT_FALSE(form->previewWindow()->auditioning());
    // Auditioning must not change the main window's panel, which is compared with the snapshot
    // taken before play.
    EXPECT_EQ(form->session().panel(), panel);
}

}  // namespace
}  // namespace velmora

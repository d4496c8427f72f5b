// The five user-voice slots, the paced sends of a set or a file, and the
// recording of what the input hears, each driven without a window.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "../midi/manual_clock.h"
#include "../set_fixture.h"
#include "core/voice_buffer.h"
#include "collection/collection_file.h"
#include "editor/kept_sets.h"
#include "editor/keyboard_link.h"
#include "editor/paced_sender.h"
#include "editor/recorder.h"
#include "editor/voice_slots.h"
#include "midi/loopback_backend.h"
#include "midi/midi_ports.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using midi::Bytes;

QByteArray voiceDump(int bank, int firstNibble)
{
    // bank picks the slot a received dump fills, and firstNibble makes dumps distinct.
    return fixtures::setVoiceDump(bank, firstNibble);
}

SlotVoice voice(const char* name, int firstNibble)
{
    return {voiceDump(1, firstNibble), QString::fromLatin1(name)};
}

QStringList namesIn(const VoiceSlots& five)
{
    QStringList names;
    for (const auto& slot : five.voices())
        names << (slot ? slot->name : QStringLiteral("-"));
    return names;
}

TEST(VoiceSlotsTest, MovesSwapsAndEmptyingAreStepsThatUndoGivesBack)
{
    VoiceSlots five;
    const char* names[] = {"A", "B", "C", "D", "E"};
    for (int slot = 0; slot < VoiceSlots::kSlots; ++slot)
        ASSERT_TRUE(five.put(slot, voice(names[slot], slot)));

    // move takes the voice out of slot 0 and inserts it at slot 3, shifting the ones between: A B
    // C D E becomes B C D A E.
    EXPECT_TRUE(five.move(0, 3));
    EXPECT_EQ(namesIn(five), (QStringList{"B", "C", "D", "A", "E"}));
    // Moving E from slot 4 to slot 1 pushes B and C... along: B C D A E becomes B E C D A.
    EXPECT_TRUE(five.move(4, 1));
    EXPECT_EQ(namesIn(five), (QStringList{"B", "E", "C", "D", "A"}));
    // A swap exchanges only the two slots, unlike a move.
    EXPECT_TRUE(five.swap(0, 4));
    EXPECT_EQ(namesIn(five), (QStringList{"A", "E", "C", "D", "B"}));
    EXPECT_TRUE(five.clear(2));
    EXPECT_EQ(namesIn(five), (QStringList{"A", "E", "-", "D", "B"}));
    EXPECT_FALSE(five.clear(2)) << "an empty slot emptied again is no step";
    // Slots are numbered from 1 in step names, so slot index 2 reads "Empty slot 3".
    EXPECT_EQ(five.undoText(), "Empty slot 3");

    // Four steps were made (two moves, a swap, a clear); undoing all four restores the order as
    // put.
    for (int step = 0; step < 4; ++step)
        five.undo();
    EXPECT_EQ(namesIn(five), (QStringList{"A", "B", "C", "D", "E"}));
    five.redo();
    EXPECT_EQ(namesIn(five), (QStringList{"B", "C", "D", "A", "E"}));
}

TEST(VoiceSlotsTest, AVoiceDumpReceivedFillsTheSlotOfItsBankAndCanBeUndone)
{
    VoiceSlots five;
    ASSERT_TRUE(five.put(2, voice("kept", 9)));
    // put refuses anything that is not a voice dump and returns false.
    EXPECT_FALSE(five.put(0, {QByteArray("\xF0\x43\xF7"), "short"})) << "no voice dump";

    // A dump for bank 3 fills slot index 2, replacing "kept". Bank 5 fills index 4.
    EXPECT_TRUE(five.takeReceived(voiceDump(3, 1)));
    EXPECT_TRUE(five.takeReceived(voiceDump(5, 2)));
    EXPECT_FALSE(five.takeReceived(QByteArray("\x90\x3C\x64")));
    // Only banks 1 to 5 map to a slot; bank 7 is refused.
    EXPECT_FALSE(five.takeReceived(voiceDump(7, 3))) << "a bank no keyboard has";
    EXPECT_EQ(five.at(2)->dump, voiceDump(3, 1));
    EXPECT_EQ(five.at(4)->dump, voiceDump(5, 2));
    EXPECT_EQ(five.filled(), 2);

    five.undo();
    five.undo();
    // Undoing both receipts empties slot 4 and brings "kept" back to slot 2.
    EXPECT_EQ(namesIn(five), (QStringList{"-", "-", "kept", "-", "-"}));
}

class PacedSenderTest : public testing::Test {
public:
    void SetUp() override
    {
        output.open(0);
        ASSERT_EQ(output.state(), midi::kOpen);
    }

    std::vector<PacedItem> threeDumps() const
    {
        std::vector<PacedItem> items;
        for (int slot = 0; slot < 3; ++slot) {
            QByteArray bytes = voiceDump(slot + 1, slot);
            // Each item is a dump with program change 100 + slot appended. The sender sends them
            // as two messages.
            bytes.append('\xC0').append(static_cast<char>(100 + slot));
            items.push_back({slot, bytes});
        }
        return items;
    }

    // Lets the output's thread answer what was handed over, the clock standing still.
    void settle() { ASSERT_TRUE(QTest::qWaitFor([this] { return !sender.handingOver(); }, 5000)); }

    std::shared_ptr<midi::LoopbackBackend> backend =
        std::make_shared<midi::LoopbackBackend>(std::vector<std::string>{}, std::vector<std::string>{"PSS-680"});
    midi::MidiOutput output{backend, QStringLiteral("MIDIOutput1")};
    KeyboardLink link{output};
    // The sender takes ownership of the clock through the unique_ptr. The raw pointer stays usable
    // for advancing it.
    midi::ManualClock* clock = new midi::ManualClock;
    PacedSender sender{link, std::unique_ptr<midi::PaceClock>(clock)};
    // itemFinished carries tag, success and outcome text. finished carries sent count, unsent
    // count and whether the run was cancelled.
    QSignalSpy outcomes{&sender, &PacedSender::itemFinished};
    QSignalSpy finished{&sender, &PacedSender::finished};
};

// 74 bytes at 320 µs each is 23.68 ms on the cable; the pause adds 5 ms.
TEST_F(PacedSenderTest, EachItemWaitsForTheCableAndThePauseAfterTheOneBefore)
{
    // The pace is 74 bytes × 320 µs = 23 680 µs plus the 5 ms pause, 28 680 µs per item.
    ASSERT_TRUE(sender.start(threeDumps(), PacedSender::cableTimePlus(5ms)));
    // A second start while a run is underway is refused and leaves the first run as it was.
    EXPECT_FALSE(sender.start(threeDumps(), PacedSender::cableTimePlus(5ms))) << "one run at a time";
    settle();
    EXPECT_EQ(backend->sent().size(), 2u) << "the first dump and its program change";
    // 28 670 µs is 10 µs short of the pace, so the second item must not go yet.
    clock->advance(28670us);
    settle();
    EXPECT_EQ(backend->sent().size(), 2u) << "a microsecond short of 28.68 ms";
    clock->advance(10us);
    settle();
    EXPECT_EQ(backend->sent().size(), 4u);
    // One more full pace sends the third item and ends the run.
    clock->advance(28680us);
    settle();
    ASSERT_EQ(finished.count(), 1);
    // All three sent, none unsent, not cancelled.
    EXPECT_EQ(finished.front(), (QVariantList{3, 0, false}));
    const std::vector<Bytes> sent = backend->sent();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[5], (Bytes{0xC0, 102}));
    for (int item = 0; item < 3; ++item)
        EXPECT_EQ(outcomes.at(item), (QVariantList{item, true, "sent"}));
}

TEST_F(PacedSenderTest, ACancelStopsBeforeTheNextItemAndEachOutcomeIsSaid)
{
    std::vector<PacedItem> items = threeDumps();
    // An item with no bytes is reported by its own text and counts as unsent, without using cable
    // time.
    items.insert(items.begin() + 1, PacedItem{7, {}, "empty"});
    sender.start(items, PacedSender::cableTimePlus(0ms));
    settle();
    // With a zero pause, 30 ms covers one dump's 23.68 ms. The empty item takes no time, so the
    // dump at tag 1 goes out within the same advance.
    clock->advance(30ms);
    settle();
    ASSERT_EQ(outcomes.count(), 3) << "sent, empty, sent";
    sender.cancel();
    ASSERT_EQ(finished.count(), 1);
    // Two sent; unsent counts the empty item and the cancelled last one.
    EXPECT_EQ(finished.front(), (QVariantList{2, 2, true}));
    EXPECT_EQ(outcomes.at(1), (QVariantList{7, false, "empty"}));
    EXPECT_EQ(outcomes.at(3), (QVariantList{2, false, "cancelled, not sent"}));
    clock->advance(1s);
    settle();
    // After the cancel nothing more goes out: two dumps and their two program changes.
    EXPECT_EQ(backend->sent().size(), 4u);
}

// A cancel from one who hears the second outcome ends the run there, once.
TEST_F(PacedSenderTest, ACancelHeardWithAnOutcomeEndsTheRunOnce)
{
    // The handler runs on the sender's own signal, so cancel is called while the second outcome is
    // being emitted.
    QObject::connect(&sender, &PacedSender::itemFinished, &sender, [this](int tag) {
        if (tag == 1)
            sender.cancel();
    });
    sender.start(threeDumps(), PacedSender::cableTimePlus(0ms));
    settle();
    clock->advance(30ms);
    settle();
    ASSERT_EQ(finished.count(), 1);
    // Cancelled after tag 1 was sent: two sent, one unsent, cancelled.
    EXPECT_EQ(finished.front(), (QVariantList{2, 1, true}));
    clock->advance(1s);
    settle();
    // The finished signal is not repeated when the clock moves on.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(backend->sent().size(), 4u);
}

TEST_F(PacedSenderTest, ASendThatFailsEndsTheRunWithItsReason)
{
    output.close();
    link.outputChanged();
    sender.start(threeDumps(), PacedSender::cableTimePlus(0ms));
    ASSERT_EQ(finished.count(), 1);
    // With the output closed, every item fails at once inside start: none sent, all three unsent,
    // not cancelled.
    EXPECT_EQ(finished.front(), (QVariantList{0, 3, false}));
    for (int item = 0; item < 3; ++item)
        EXPECT_EQ(outcomes.at(item), (QVariantList{item, false, "Nothing sent: output not open"}));
}

// JACK drops what a late cycle carried and tells no sender which: the run
// counts the late cycles from its start, and the next run counts afresh.
TEST_F(PacedSenderTest, CyclesTheMidiSystemRanLateDuringARunAreCountedForThatRunAlone)
{
    // Late cycles counted before start belong to no run and are left out of its count.
    backend->fallBehind(5);  // before the run: not its own
    sender.start(threeDumps(), PacedSender::cableTimePlus(0ms));
    settle();
    backend->fallBehind(2);
    clock->advance(30ms);
    settle();
    clock->advance(30ms);
    settle();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.front(), (QVariantList{3, 0, false}));
    EXPECT_EQ(sender.fellBehind(), 2u);

    sender.start(threeDumps(), PacedSender::cableTimePlus(0ms));
    settle();
    clock->advance(30ms);
    settle();
    clock->advance(30ms);
    settle();
    ASSERT_EQ(finished.count(), 2);
    // A new run starts its count at zero, even with no new late cycles.
    EXPECT_EQ(sender.fellBehind(), 0u);
}

// The outcome of each slot belongs to the run: the window only shows it.
TEST_F(PacedSenderTest, EachItemsOutcomeIsKeptByTheRun)
{
    std::vector<PacedItem> items = threeDumps();
    items.push_back({4, {}, "empty, nothing sent"});
    sender.start(items, PacedSender::cableTimePlus(0ms));
    // The first item is handed over during start and reads "sending..."; the others read
    // "waiting".
    EXPECT_EQ(sender.outcome(0), "sending...");
    EXPECT_EQ(sender.outcome(1), "waiting");
    // Tag 3 was never an item, so its outcome is empty. Tags are the items' own numbers, not their
    // positions.
    EXPECT_EQ(sender.outcome(3), "") << "a tag the run never held";
    settle();
    EXPECT_EQ(sender.outcome(0), "sent");
    output.close();
    link.outputChanged();
    clock->advance(30ms);
    settle();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(sender.outcome(1), "Nothing sent: output not open");
    EXPECT_EQ(sender.outcome(2), "Nothing sent: output not open");
    // The empty item keeps its own text even after the run failed around it.
    EXPECT_EQ(sender.outcome(4), "empty, nothing sent");
    // failure() gives the reason that ended the run.
    EXPECT_EQ(sender.failure(), "Nothing sent: output not open");
}

// Items that come from a stream (a file of any size) are taken one at a
// time, as they are sent; the rest is counted, not listed, when the run ends.
TEST_F(PacedSenderTest, AStreamIsReadOneItemAtATime)
{
    struct Counted : PacedItems {
        explicit Counted(int& taken) : taken_(taken) {}
        // The total is known up front and used to count the unsent items. next() never runs out.
        int total() const override { return 1000; }
        std::optional<PacedItem> next() override
        {
            ++taken_;
            return PacedItem{taken_, QByteArray("\x90\x3C\x64", 3)};
        }
        // With outcomes not kept, the stream's items are counted and not listed.
        bool keepsOutcomes() const override { return false; }
        int& taken_;
    };
    int taken = 0;
    sender.start(std::make_unique<Counted>(taken), PacedSender::cableTimePlus(0ms));
    settle();
    EXPECT_EQ(taken, 1);
    // 1 ms covers a three-byte message's 3 × 320 µs = 960 µs, so the second item is taken.
    clock->advance(1ms);
    settle();
    EXPECT_EQ(taken, 2);
    sender.cancel();
    ASSERT_EQ(finished.count(), 1);
    // Cancelled after two: 1000 − 2 = 998 counted as unsent without being read.
    EXPECT_EQ(finished.front(), (QVariantList{2, 998, true}));
    EXPECT_EQ(taken, 2) << "what was never sent is not read";
    EXPECT_EQ(outcomes.count(), 2);
}

class KeptSetsTest : public testing::Test {
public:
    QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }

    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile out(name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    QStringList names() const
    {
        QStringList listed;
        for (const VoiceSet& set : sets.sets())
            listed << set.name;
        return listed;
    }

    QTemporaryDir folder;
    CollectionFile file{folder.filePath(QStringLiteral("collection.sqlite"))};
    // The sets are stored in the collection file in the temporary folder.
    KeptSets sets{&file};
    VoiceSlots five;
};

TEST_F(KeptSetsTest, SetsAreKeptOpenedRenamedCopiedAndDeletedWithUndo)
{
    for (int slot = 0; slot < VoiceSlots::kSlots; ++slot)
        five.put(slot, {voiceDump(1, slot), QStringLiteral("Gig %1").arg(slot + 1)});
    const SetOutcome kept = sets.saveAs(QStringLiteral("Sunday"), five.voices());
    EXPECT_EQ(kept.kind, SetOutcome::Kind::Done);
    // The text counts the voices the collection did not hold yet: all five here.
    EXPECT_EQ(kept.text, "Kept the set \"Sunday\" (5 voices new to the collection)");
    ASSERT_TRUE(kept.set.has_value());
    // Names clash regardless of case, so "sunday" is taken by "Sunday".
    EXPECT_EQ(sets.saveAs(QStringLiteral("sunday"), five.voices()).kind, SetOutcome::Kind::Failed) << "a name in use";
    // A name of only spaces does nothing instead of failing.
    EXPECT_EQ(sets.saveAs(QStringLiteral("  "), five.voices()).kind, SetOutcome::Kind::Nothing);

    EXPECT_EQ(sets.rename(*kept.set, QStringLiteral("Monday")).text, "Renamed the set to \"Monday\"");
    const SetOutcome copy = sets.duplicate(*kept.set, QStringLiteral("Tuesday"));
    EXPECT_EQ(names(), (QStringList{"Monday", "Tuesday"}));

    QSignalSpy changed(&sets, &KeptSets::changed);
    // Deleted sets go on a stack that undoRemove pops.
    EXPECT_EQ(sets.remove(*copy.set).text, "Deleted the set \"Tuesday\" (Undo Delete brings it back)");
    EXPECT_EQ(sets.remove(*kept.set).kind, SetOutcome::Kind::Done);
    EXPECT_TRUE(names().isEmpty());
    EXPECT_EQ(sets.undoRemove().text, "The set \"Monday\" is back") << "the newest deletion first";
    EXPECT_EQ(sets.undoRemove().text, "The set \"Tuesday\" is back");
    EXPECT_FALSE(sets.canUndoRemove());
    // Each of the two deletions and the two undos signals changed once.
    EXPECT_EQ(changed.count(), 4);

    // putAll with no voices empties all five slots in one named step.
    five.putAll({}, QStringLiteral("Empty all"));
    // Opening "Tuesday", the restored copy, fills the slots with the voices saved in it.
    EXPECT_EQ(sets.open(QStringLiteral("Tuesday"), five).kind, SetOutcome::Kind::Done);
    ASSERT_TRUE(five.at(4).has_value());
    EXPECT_EQ(five.at(4)->name, "Gig 5");
    EXPECT_EQ(five.at(4)->dump, voiceDump(1, 4));
    EXPECT_EQ(sets.open(QStringLiteral("Wednesday"), five).text, "There is no set named \"Wednesday\"");
}

// A set file is read by the one reader: what is no regular file is refused
// before it is read (a FIFO froze the editor, /dev/zero filled its memory).
TEST_F(KeptSetsTest, ImportRefusesWhatIsNoSetFileAndExportWritesFiveVoices)
{
    const QString fifo = path("fifo.syx");
    // A FIFO would block any read of it, so it must be refused from its file type alone.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QByteArray three;
    for (int bank = 1; bank <= 3; ++bank)
        three += voiceDump(bank, bank);
    write(path("three.syx"), three);
    struct Case {
        QString file;
        QString refusal;
    };
    const Case cases[] = {
        {fifo, "Could not open " + fifo + ": it is not a regular file"},
        {"/dev/zero", "Could not open /dev/zero: it is not a regular file"},
        {folder.path(), "Could not open " + folder.path() + ": it is not a regular file"},
        {path("three.syx"), "three.syx holds 3 voice dumps; a set is five, nothing was imported"},
    };
    // Each of the four cases must fail with the exact refusal text.
    for (const Case& c : cases) {
        const SetOutcome refused = sets.importFile(c.file, QStringLiteral("x"), five);
        EXPECT_EQ(refused.kind, SetOutcome::Kind::Failed) << c.file.toStdString();
        EXPECT_EQ(refused.text, c.refusal);
    }
    // No failed import leaves a set behind.
    EXPECT_TRUE(names().isEmpty());

    QByteArray five_;
    for (int bank = 1; bank <= 5; ++bank)
        five_ += voiceDump(bank, 10 + bank);
    write(path("five.syx"), five_);
    // The proposed name is the file name without its folder and extension.
    EXPECT_EQ(KeptSets::proposedName(path("five.syx")), "five");
    EXPECT_EQ(sets.importFile(path("five.syx"), QStringLiteral("Imported"), five).kind, SetOutcome::Kind::Done);
    EXPECT_EQ(five.filled(), 5);
    EXPECT_EQ(KeptSets::exportFile(path("again.syx"), five.voices()).kind, SetOutcome::Kind::Done);
    QFile again(path("again.syx"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // Exporting the five imported slots writes back exactly the bytes imported.
    EXPECT_EQ(again.readAll(), five_);

    five.clear(2);
    EXPECT_EQ(KeptSets::exportFile(path("four.syx"), five.voices()).text,
              "Slot 3 is empty: a set file holds five voices, nothing was written");
    // A set with an empty slot writes no file at all, not a partial one.
    EXPECT_FALSE(QFile::exists(path("four.syx")));
}

// Whether received voices fill the slots is the slots' own state.
TEST(VoiceSlotsTest, ReceivedVoicesFillTheSlotsOnlyWhileTheSlotsSaySo)
{
    VoiceSlots five;
    QSignalSpy into(&five, &VoiceSlots::receivedInto);
    five.received(voiceDump(2, 1));
    ASSERT_EQ(into.count(), 1);
    // A bank 2 dump fills slot index 1, and receivedInto reports that index.
    EXPECT_EQ(into.front().front().toInt(), 1);
    five.setFillsFromReceived(false);
    five.received(voiceDump(3, 1));
    // With filling off, a bank 3 dump leaves slot index 2 empty and signals nothing.
    EXPECT_FALSE(five.at(2).has_value());
    EXPECT_EQ(into.count(), 1);
}

// Any message the input passes, sysex of any length among them, goes to the
// file as it came: nothing split, nothing dropped but clock and active sensing.
TEST(RecorderTest, EveryMessageHeardIsWrittenByteForByte)
{
    auto backend = std::make_shared<midi::LoopbackBackend>(std::vector<std::string>{"PSS-680"});
    midi::MidiInput input{backend, QStringLiteral("MIDIInput1")};
    input.open(0);
    // Statuses 248, 249 and 254 are filtered at the input, so the recorder never sees them.
    for (const int status : {248, 249, 254})
        input.setFilter(status, true);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("taken.syx"));
    Recorder recorder(input);
    ASSERT_EQ(recorder.start(path), std::nullopt);

    // A fixed seed makes the random messages the same on every run.
    std::mt19937 draw(2026);
    QByteArray expected;
    for (int message = 0; message < 200; ++message) {
        Bytes bytes;
        // Every third message is sysex of 1 to 4000 seven-bit data bytes. The rest are three-byte
        // note-ons on any channel.
        if (message % 3 == 0) {
            bytes.push_back(0xF0);
            const int length = std::uniform_int_distribution<int>(1, 4000)(draw);
            for (int i = 0; i < length; ++i)
                bytes.push_back(static_cast<std::uint8_t>(draw() % 128));
            bytes.push_back(0xF7);
        } else {
            bytes = {static_cast<std::uint8_t>(0x90 + draw() % 16), static_cast<std::uint8_t>(draw() % 128),
                     static_cast<std::uint8_t>(draw() % 128)};
        }
        backend->deliver("PSS-680", bytes);
        if (message % 50 == 0)
            backend->deliver("PSS-680", {0xFE});  // active sensing: left out
        expected.append(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    }
    // messages() counts only what reached the recorder, so 200 means every unfiltered message
    // arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.messages() == 200; }, 5000));
    QSignalSpy stopped(&recorder, &Recorder::stopped);
    recorder.stop();
    // stop emits stopped synchronously.
    ASSERT_EQ(stopped.count(), 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
}

// Record lost 2 of 300 messages under load and said nothing: what the MIDI
// system drops on the way is said, even when nothing more arrives after it.
TEST(RecorderTest, WhatTheMidiSystemDropsOnTheWayIsSaid)
{
    auto backend = std::make_shared<midi::LoopbackBackend>(std::vector<std::string>{"PSS-680"});
    midi::MidiInput input{backend, QStringLiteral("MIDIInput1")};
    input.open(0);
    // Losses from before start must not count against the recording.
    backend->loseOnTheWay({.messages = 4});  // before the recording: not its own
    QTemporaryDir folder;
    Recorder recorder(input);
    QSignalSpy grew(&recorder, &Recorder::lossesGrew);
    ASSERT_EQ(recorder.start(folder.filePath(QStringLiteral("taken.syx"))), std::nullopt);
    backend->deliver("PSS-680", {0x90, 0x3C, 0x64});
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.messages() == 1; }, 5000));
    EXPECT_EQ(recorder.losses(), midi::InputLosses{});

    backend->loseOnTheWay({.messages = 2});
    // The recorder reports new losses by itself, with no message arriving to prompt it.
    ASSERT_TRUE(grew.wait(2000)) << "said with no message after it";
    EXPECT_EQ(recorder.losses(), (midi::InputLosses{.messages = 2}));
    backend->loseOnTheWay({.missedCycles = 1});
    recorder.stop();
    // The losses noted at stop still reach the count, here one late cycle.
    EXPECT_EQ(recorder.losses(), (midi::InputLosses{.messages = 2, .missedCycles = 1}));
    EXPECT_EQ(Recorder::lossesText(recorder.losses()),
              "; 2 messages lost on the way; the MIDI system fell behind 1 time(s), and messages sent then may be lost");
    EXPECT_EQ(Recorder::lossesText({}), "");
}

// A window closed mid-recording once freed its input before its recorder, which
// then read the input's losses from freed memory: the recording ends when its
// input goes, with every message heard kept.
TEST(RecorderTest, AnInputThatGoesFirstEndsTheRecordingWithWhatItHeard)
{
    auto backend = std::make_shared<midi::LoopbackBackend>(std::vector<std::string>{"PSS-680"});
    auto input = std::make_unique<midi::MidiInput>(backend, QStringLiteral("MIDIInput1"));
    input->open(0);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("taken.syx"));
    Recorder recorder(*input);
    ASSERT_EQ(recorder.start(path), std::nullopt);
    backend->deliver("PSS-680", {0x90, 0x3C, 0x64});
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.messages() == 1; }, 5000));
    QSignalSpy stopped(&recorder, &Recorder::stopped);

    // Destroying the input while recording must end the recording, with stopped emitted once.
    input.reset();
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_FALSE(recorder.recording());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The one note-on heard before the input went is in the file.
    EXPECT_EQ(file.readAll(), QByteArray::fromHex("903c64"));
    // With its input gone, the recorder cannot start again and returns a reason.
    EXPECT_NE(recorder.start(path), std::nullopt) << "nothing left to record from";
}

TEST(RecorderTest, AFileThatCannotBeWrittenIsSaidAndNothingStarts)
{
    auto backend = std::make_shared<midi::LoopbackBackend>(std::vector<std::string>{"PSS-680"});
    midi::MidiInput input{backend, QStringLiteral("MIDIInput1")};
    Recorder recorder(input);
    // A path in a missing folder cannot be opened, so start returns the reason and recording never
    // begins.
    const std::optional<QString> why = recorder.start(QStringLiteral("/nonexistent-folder/taken.syx"));
    ASSERT_TRUE(why.has_value());
    EXPECT_TRUE(why->startsWith("Cannot write /nonexistent-folder/taken.syx")) << why->toStdString();
    EXPECT_FALSE(recorder.recording());
}

}  // namespace
}  // namespace velmora

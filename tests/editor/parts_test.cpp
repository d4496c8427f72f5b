// The parts that own the editor's state, each driven without a window. The
// first case of each is a fault seen where these parts met inside the window.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "collection/collection_file.h"
#include "collection/voice_collection.h"
#include "core/pack.h"
#include "editor/collection_link.h"
#include "editor/edit_session.h"
#include "editor/keyboard_link.h"
#include "editor/kept_choices.h"
#include "editor/librarian.h"
#include "midi/live_sender.h"
#include "midi/loopback_backend.h"
#include "midi/midi_ports.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using midi::Bytes;

// A dump of the worked example's shape: F0 43 76 00 00, bank 1, 64 nibbles, checksum, F7.
QByteArray voiceDump(int firstNibble)
{
    QByteArray dump(kDumpLength, '\0');
    const char header[] = {'\xF0', '\x43', '\x76', '\x00', '\x00', '\x00'};
    std::copy(std::begin(header), std::end(header), dump.begin());
    // Index 6 is the first byte after the six-byte header, so firstNibble is the one value that
    // varies between dumps.
    dump[6] = static_cast<char>(firstNibble);
    int sum = 0;
    // Sums 1-based slots 5 to 70, that is dump[4] to dump[69]. Only dump[6] is non-zero there, so
    // the sum equals firstNibble.
    for (int slot = 5; slot <= 70; ++slot)
        sum += static_cast<std::uint8_t>(dump[slot - 1]);
    // Makes the sum plus the checksum a multiple of 128. firstNibble 3 gives 125. firstNibble 0
    // gives 0 rather than 128, because of the outer % 128.
    dump[70] = static_cast<char>((128 - sum % 128) % 128);
    dump[71] = '\xF7';
    return dump;
}

class KeyboardLinkTest : public testing::Test {
public:
    void SetUp() override
    {
        // A short device-check interval lets a vanished device be noticed within the tests' wait
        // times.
        output.setDeviceCheckInterval(10ms);
        output.open(0);
        ASSERT_EQ(output.state(), midi::kOpen);
    }

    // Waits until nothing more is on its way and gives what went out since `from`.
    std::vector<Bytes> sentSince(std::size_t from)
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // All four queues must be empty, the live sender's current and waiting sends and
                // both send counts, before the backend's list of sent messages is complete.
                return !link.liveSender().onItsWay() && link.liveSender().waiting() == 0 && link.sendsUnderway() == 0 &&
                       output.sendsUnderway() == 0;
            },
            5000));
        const std::vector<Bytes> sent = backend->sent();
        // Only the messages after index `from` are returned, so a test can ignore what went out
        // before the step it checks.
        return {sent.begin() + static_cast<std::ptrdiff_t>(from), sent.end()};
    }

    static int dumpsIn(const std::vector<Bytes>& sent)
    {
        return static_cast<int>(std::count_if(sent.begin(), sent.end(), [](const Bytes& message) {
            // Anything at least a dump long counts as a dump. The program change following a dump
            // goes out as a separate short message.
            return message.size() >= std::size_t{kDumpLength};
        }));
    }

    std::shared_ptr<midi::LoopbackBackend> backend =
        std::make_shared<midi::LoopbackBackend>(std::vector<std::string>{}, std::vector<std::string>{"PSS-680"});
    midi::MidiOutput output{backend, QStringLiteral("MIDIOutput1")};
    KeyboardLink link{output};
};

// With Live on, Send from Editor once sent the dump twice: the user's send,
// then the same voice as a live dump.
TEST_F(KeyboardLinkTest, AVoiceTheUserJustSentIsNotSentAgainByLive)
{
    VoiceBuffer voice{};
    const QByteArray bytes = voiceDump(3);
    const Bytes dump(bytes.begin(), bytes.end());
    // VoiceBuffer is filled 1-based: voice[1] holds dump[0].
    for (int slot = 1; slot <= kDumpLength; ++slot)
        voice[slot] = dump[slot - 1];
    link.setLive(true);
    const std::size_t start = backend->sent().size();
    Bytes withProgram = dump;
    // The user's send carries the dump followed by a program change.
    withProgram.insert(withProgram.end(), {0xC0, 0x64});
    link.send({withProgram, ""});
    // Reporting the same voice just sent must not queue a live dump of it.
    link.voiceChanged(voice);
    EXPECT_EQ(dumpsIn(sentSince(start)), 1);

    // Slot 7 is dump[6], the byte voiceDump varies. Changing it makes the voice differ from the
    // one last sent, so Live sends it.
    voice[7] = 5;  // a change after it goes out live
    link.voiceChanged(voice);
    EXPECT_EQ(dumpsIn(sentSince(start)), 2);
}

// The device went away with Live on: nothing listened, Live went on ticking
// into nothing and a send said " Sending data..." for ever.
TEST_F(KeyboardLinkTest, ADeviceGoneIsSaidAndSendsFailAtOnce)
{
    QSignalSpy states(&link, &KeyboardLink::stateChanged);
    QSignalSpy finished(&link, &KeyboardLink::sendFinished);
    link.setLive(true);
    // Taking every output away from the backend is how the device disappears. The link must see
    // this through its own device checks.
    backend->setOutputs({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.state() == LinkState::Gone; }, 3000));
    // Exactly one state change is expected, to Gone, with no intermediate states.
    ASSERT_EQ(states.count(), 1);
    EXPECT_EQ(states.front().front().value<LinkState>(), LinkState::Gone);

    const std::size_t before = backend->sent().size();
    link.send({{0xF0, 0x43, 0xF7}, ""});
    // The outcome is emitted synchronously inside send, so it is counted without waiting.
    ASSERT_EQ(finished.count(), 1) << "at once";
    EXPECT_EQ(finished.front().at(0).toString(), " Nothing sent: MIDI device gone");
    // The second argument of sendFinished is false for a failed send.
    EXPECT_FALSE(finished.front().at(1).toBool());
    link.voiceChanged(VoiceBuffer{});
    EXPECT_FALSE(link.liveSender().onItsWay()) << "nothing is queued for a device that went";
    EXPECT_EQ(link.liveSender().waiting(), 0);
    EXPECT_EQ(backend->sent().size(), before);
    EXPECT_EQ(finished.count(), 1) << "and never later that it sent";
}

// A reopen the editor made by itself left a held note sounding for ever.
TEST_F(KeyboardLinkTest, EveryChangeOfTheOutputEndsTheSoundingNoteFirst)
{
    // Sends note-on for note 60 at velocity 100, which must be ended before the output changes.
    link.pressNote();
    // Called before the close, so the note-off can still go out on the old connection.
    link.outputChanging();
    output.close();
    output.open(0);
    // Passing true marks the reopen as one the editor made itself, reported as
    // LinkState::Reopened.
    link.outputChanged(true);
    EXPECT_EQ(link.state(), LinkState::Reopened);
    const std::vector<Bytes> sent = sentSince(0);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], (Bytes{0x90, 60, 100}));
    EXPECT_EQ(sent[1], (Bytes{0x80, 60, 64}));
    // Control change 123 is the MIDI All Notes Off message, the third of the three messages
    // expected.
    EXPECT_EQ(sent[2], (Bytes{0xB0, 123, 0}));
}

TEST_F(KeyboardLinkTest, AUserSendEndsInOneOutcome)
{
    QSignalSpy finished(&link, &KeyboardLink::sendFinished);
    link.send({{0xF0, 0x43, 0xF7, 0xC0, 0x64}, ""});
    // The text given with a send is appended to its outcome, as the second expectation shows.
    link.send({{0xF0, 0x43, 0xF7}, " (no program)"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 2; }, 3000));
    EXPECT_EQ(finished.at(0).at(0).toString(), " Data Sent!");
    EXPECT_EQ(finished.at(1).at(0).toString(), " Data Sent! (no program)");

    output.close();
    // The link learns of the close only through outputChanged. After it, a send fails at once with
    // its reason instead of queueing.
    link.outputChanged();
    link.send({{0xF0, 0x43, 0xF7}, ""});
    ASSERT_EQ(finished.count(), 3);
    EXPECT_EQ(finished.at(2).at(0).toString(), " Nothing sent: output not open");
}

// A child of the breeder heard on the keyboard: only with Live on, its dump
// and program change first, then the test note until it is let go.
TEST_F(KeyboardLinkTest, AVoicePlayedGoesToTheKeyboardOnlyWithLiveOn)
{
    VoiceBuffer voice{};
    const QByteArray bytes = voiceDump(4);
    for (int slot = 1; slot <= kDumpLength; ++slot)
        voice[slot] = static_cast<std::uint8_t>(bytes[slot - 1]);
    // With Live off, playing and stopping a voice sends nothing at all.
    link.playVoice(voice);
    link.stopPlayingVoice();
    EXPECT_TRUE(sentSince(0).empty()) << "Live is off";

    link.setLive(true);
    link.playVoice(voice);
    link.stopPlayingVoice();
    const std::vector<Bytes> sent = sentSince(0);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], Bytes(bytes.begin(), bytes.end()));
    // Program change 0x64 follows the dump, as in a user's send.
    EXPECT_EQ(sent[1], (Bytes{0xC0, 0x64}));
    EXPECT_EQ(sent[2], (Bytes{0x90, 60, 100}));
    // The note-off is sent by stopPlayingVoice, ending the test note that playVoice started.
    EXPECT_EQ(sent[3], (Bytes{0x80, 60, 64}));
}

class EditSessionTest : public testing::Test {
public:
    // Dereferences the lookup, so every name a test uses must exist among the controls.
    const ControlSpec& control(std::string_view name) { return *findControl(name); }

    // The user moves one slider to `value`.
    void move(std::string_view name, int value)
    {
        // Starts from the session's current panel, so only the named slider differs from what is
        // shown.
        PanelSnapshot panel = session.panel();
        panel.sliders[control(name).index] = static_cast<std::int16_t>(value);
        session.controlChanged(control(name), panel);
    }
    int valueOf(std::string_view name) const { return session.panel().sliders[findControl(name)->index]; }

    std::shared_ptr<midi::LoopbackBackend> backend = std::make_shared<midi::LoopbackBackend>();
    midi::MidiInput input{backend, QStringLiteral("MIDIInput1")};
    // The file dialog callback always answers with no file, so nothing in these tests opens a
    // dialog or picks a file.
    Librarian library{input, [](const FileDialogRequest&) { return std::optional<QString>(); }};
    EditSession session{library, PanelSnapshot{}};
};

// An edit after a Compare switch merged with the step before the switch, so
// the voice compared with could not be reached again.
TEST_F(EditSessionTest, ACompareSwitchEndsTheMerge)
{
    move("HScroll24", 10);
    move("HScroll24", 20);
    // Consecutive changes of the same control merge into one history step.
    ASSERT_EQ(session.history().count(), 1) << "one drag is one step";
    // compare() returns true when it switches to the voice compared with, here the empty starting
    // panel.
    EXPECT_TRUE(session.compare());
    EXPECT_EQ(valueOf("HScroll24"), 0) << "the earlier voice";
    // Editing while comparing leaves compare mode and starts a new step instead of merging with
    // the drag.
    move("HScroll24", 30);
    EXPECT_FALSE(session.comparing()) << "editing goes on from the voice shown";
    ASSERT_EQ(session.history().count(), 2);

    session.undo();
    // The first undo goes back to the compared-with voice, which had 0. The second reaches the
    // original empty panel, also 0.
    EXPECT_EQ(valueOf("HScroll24"), 0);
    session.undo();
    EXPECT_EQ(valueOf("HScroll24"), 0);
    session.redo();
    EXPECT_EQ(valueOf("HScroll24"), 20) << "the edited voice is there again";
    session.redo();
    EXPECT_EQ(valueOf("HScroll24"), 30);
}

// A voice put on while comparing (Mutate, a morph, a child) was thrown away
// by the next Compare, which went back to the voice edited before it.
TEST_F(EditSessionTest, AVoicePutOnWhileComparingEndsCompareAndStays)
{
    move("HScroll24", 10);
    ASSERT_TRUE(session.compare());
    PanelSnapshot mutated = session.panel();
    mutated.sliders[control("HScroll25").index] = 77;
    QSignalSpy comparing(&session, &EditSession::comparingChanged);
    // record names the step "Mutate" and runs the change inside it.
    session.record(QStringLiteral("Mutate"), [&] { session.putGenerated(mutated); });
    EXPECT_FALSE(session.comparing());
    ASSERT_EQ(comparing.count(), 1) << "the Compare button comes up";
    EXPECT_FALSE(comparing.front().front().toBool());

    // After the generated voice ended compare, compare starts afresh and shows the panel as it was
    // before the edit to 10, where HScroll24 is 0.
    EXPECT_TRUE(session.compare()) << "Compare starts anew from the voice on the panel";
    // The second call returns false as it leaves compare, bringing back the mutated voice.
    EXPECT_FALSE(session.compare());
    EXPECT_EQ(valueOf("HScroll25"), 77) << "the mutated voice is back";
    EXPECT_EQ(valueOf("HScroll24"), 0);
}

// Locks hold for whatever a generator puts on, made before the lock or after.
TEST_F(EditSessionTest, AGeneratedVoiceKeepsWhatIsLocked)
{
    move("HScroll25", 33);
    PanelSnapshot generated = session.panel();
    generated.sliders[control("HScroll25").index] = 90;
    generated.sliders[control("HScroll24").index] = 60;
    // Locking the Carrier group keeps its controls at their current values when a generated voice
    // is applied.
    ParameterLocks locks;
    locks.groups.push_back(ParameterGroup::Carrier);
    session.setLocks(locks);
    // The locks are set after the generated snapshot was made, and still apply to it.
    session.putGenerated(generated);
    EXPECT_EQ(valueOf("HScroll25"), 33) << "the carrier's level is locked";
    EXPECT_EQ(valueOf("HScroll24"), 60);
}

TEST_F(EditSessionTest, UndoGivesBackTheVoiceAndTheLibraryAStepChanged)
{
    // append returns an optional index, taken with value(), and selecting it makes it the entry
    // writeMessage overwrites.
    library.select(library.append(QStringLiteral("entry"), "F0 1 F7").value());
    const std::string before = library.model().text(0);
    move("HScroll11", 40);
    session.record(QStringLiteral("Editor to Message"), [this] { library.writeMessage(session.pack()); });
    const std::string packed = library.model().text(0);
    ASSERT_NE(packed, before);
    // Two steps: the slider edit, then the packing recorded as "Editor to Message".
    ASSERT_EQ(session.history().count(), 2);

    session.undo();
    // Undoing the packing restores the library entry's old text but not the slider.
    EXPECT_EQ(library.model().text(0), before);
    EXPECT_EQ(valueOf("HScroll11"), 40) << "the panel as it was before packing";
    session.undo();
    EXPECT_EQ(valueOf("HScroll11"), 0);
    session.redo();
    session.redo();
    // Two redos replay both the slider step and the packing.
    EXPECT_EQ(library.model().text(0), packed);
}

// Each generation of the breeder is one step: Undo goes back to the one
// before even with panel edits between, and a slider step carries none.
TEST_F(EditSessionTest, EachGenerationIsOneStepOfTheHistory)
{
    const auto generationOf = [](int level) {
        PanelSnapshot child;
        child.sliders[findControl("HScroll24")->index] = static_cast<std::int16_t>(level);
        // A generation of eight identical children, shared and immutable, so it can be held by
        // history steps.
        return std::make_shared<const Generation>(Generation{std::vector<PanelSnapshot>(8, child)});
    };
    const GenerationRef first = generationOf(11);
    const GenerationRef second = generationOf(22);
    int shown = 0;
    QObject::connect(&session, &EditSession::generationShown, [&shown] { ++shown; });

    session.record(QStringLiteral("Breed"), [&] { session.setGeneration(first); });
    move("HScroll11", 40);
    move("HScroll11", 41);
    session.record(QStringLiteral("Breed"), [&] { session.setGeneration(second); });
    // Three steps: the first Breed, the two merged moves of HScroll11, and the second Breed.
    ASSERT_EQ(session.history().count(), 3);
    EXPECT_EQ(session.history().undoText(), QStringLiteral("Breed"));

    session.undo();
    EXPECT_EQ(session.generation(), first);
    // Undoing the second Breed restores only the earlier generation and leaves the panel edits.
    EXPECT_EQ(valueOf("HScroll11"), 41) << "only the generation went back";
    session.undo();
    EXPECT_EQ(session.generation(), first) << "the slider's step held no generation";
    EXPECT_EQ(valueOf("HScroll11"), 0);
    session.undo();
    EXPECT_EQ(session.generation(), nullptr);
    session.redo();
    session.redo();
    session.redo();
    EXPECT_EQ(session.generation(), second);
    // generationShown fires on each setGeneration and on each undo or redo of a Breed step: 2 + 2
    // + 2 = 6.
    EXPECT_EQ(shown, 2 + 2 + 2) << "two bred, two undone, two redone";
}

TEST_F(EditSessionTest, DecodingOverEditsSaysSoAndBecomesWhatCompareComparesWith)
{
    move("HScroll11", 40);
    // panelEdited is true once the panel differs from the voice it was loaded from.
    EXPECT_TRUE(session.panelEdited());
    const QByteArray dump = voiceDump(0);
    std::string text;
    for (const char byte : dump)
        text += (text.empty() ? "" : " ") + hexToken(static_cast<std::uint8_t>(byte));
    // decode returns true when it threw away edits. The second decode of an unedited panel returns
    // false.
    EXPECT_TRUE(session.decode(text)) << "edits replaced";
    EXPECT_FALSE(session.decode(text));
    move("HScroll11", 12);
    session.compare();
    // After a decode, Compare goes back to the decoded voice rather than to the panel as it was
    // before it.
    EXPECT_EQ(valueOf("HScroll11"), 0) << "the decoded voice";
}

class CollectionLinkTest : public testing::Test {
public:
    QTemporaryDir dir;
    // The database lives in a temporary folder, so each test starts without a collection file.
    QString path = dir.filePath(QStringLiteral("collection.sqlite"));
    CollectionFile file{path};
    CollectionLink link{file};
};

// A run whose voices could not be stored lost them without a word.
TEST_F(CollectionLinkTest, VoicesStayUntilStoredAndAFailureIsSaid)
{
    {
        QFile foreign(path);
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
        // The path is filled with bytes that are no collection before the link first touches it,
        // so storing there fails.
        foreign.write("not a collection at all, and longer than a header would be................................");
    }
    link.noteRunVoice(voiceDump(1), QStringLiteral("Message 0"), QStringLiteral("received"));
    link.noteRunVoice(QByteArray("\xF0\x01\xF7"), QStringLiteral("Message 1"), QStringLiteral("received"));
    link.noteRunVoice(voiceDump(2), QStringLiteral("Random voice"), QStringLiteral("randomized"));
    // The short sysex message is not kept as a run voice. Both full dumps are.
    ASSERT_EQ(link.runVoices().size(), 2u) << "only voice dumps";

    const std::optional<QString> failure = link.keepRunVoices(true);
    ASSERT_TRUE(failure.has_value());
    // The reason begins with how many voices were not stored, here 2.
    EXPECT_TRUE(failure->startsWith(QStringLiteral("2 voices of this run were not kept"))) << failure->toStdString();
    // A failed keep holds on to the voices, so a later attempt can still store them.
    EXPECT_EQ(link.runVoices().size(), 2u);

    ASSERT_TRUE(QFile::remove(path));
    // With the foreign file gone, the keep creates the collection, stores both voices and empties
    // the list.
    EXPECT_FALSE(link.keepRunVoices(true).has_value());
    EXPECT_TRUE(link.runVoices().empty());
    VoiceCollection collection(path);
    ASSERT_FALSE(collection.open().has_value());
    EXPECT_EQ(collection.count(), 2);
}

// A child kept from the breeder is stored through the program's one
// collection, without its window, and lists of voices hear of it.
TEST_F(CollectionLinkTest, AVoiceStoredAtOnceReachesTheOneCollectionAndItsListeners)
{
    QSignalSpy changed(&file, &CollectionFile::voicesChanged);
    // store returns no value on success and signals voicesChanged once.
    EXPECT_FALSE(link.store({voiceDump(1), QStringLiteral("Child 4"), QStringLiteral("edited")}).has_value());
    EXPECT_EQ(changed.count(), 1);
    // A message that is no voice dump is refused with a reason and signals nothing.
    const std::optional<QString> refused = link.store({QByteArray("\xF0\x01\xF7"), QStringLiteral("x"), {}});
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(changed.count(), 1);
    ASSERT_NE(file.collection(), nullptr);
    EXPECT_EQ(file.collection()->count(), 1);
    // The one store and the collection reads share a single connection.
    EXPECT_EQ(file.openConnections(), 1) << "stored through the one connection of this thread";

    link.noteRunVoice(voiceDump(2), QStringLiteral("b"), QStringLiteral("received"));
    // Passing false drops the run's voices without storing them, so the collection still holds
    // one.
    EXPECT_FALSE(link.keepRunVoices(false).has_value()) << "let go unstored when the user says so";
    EXPECT_TRUE(link.runVoices().empty());
    EXPECT_EQ(file.collection()->count(), 1);
}

TEST(KeptChoicesTest, WhatIsChangedIsReadBackByTheNextRun)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("velmora.conf"));
    {
        QSettings settings(file, QSettings::IniFormat);
        KeptChoices kept(&settings);
        // Choices{} holds the defaults, and an unwritten file reads back as them.
        EXPECT_EQ(kept.value(), Choices{}) << "a first run starts from the defaults";
        kept.change([](Choices& choices) {
            choices.setup.note = 72;
            choices.devices.output = QStringLiteral("[JACK] synth:in");
            choices.live = true;
            choices.lastFolder = QStringLiteral("/home/me/voices");
        });
    }
    QSettings settings(file, QSettings::IniFormat);
    // The choices are stored under these keys, so settings written by earlier runs still read
    // back.
    EXPECT_EQ(settings.value(QStringLiteral("testNote/note")).toInt(), 72) << "the keys earlier runs wrote";
    EXPECT_EQ(settings.value(QStringLiteral("midi/output")).toString(), "[JACK] synth:in");
    KeptChoices next(&settings);
    EXPECT_EQ(next.value().setup.note, 72);
    // A choice not changed reads back as its default, here velocity 100.
    EXPECT_EQ(next.value().setup.velocity, 100);
    EXPECT_TRUE(next.value().live);
    EXPECT_EQ(next.value().lastFolder, "/home/me/voices");
    // Only changed choices are written, so keys such as preview/audioApi are absent.
    EXPECT_FALSE(settings.contains(QStringLiteral("preview/audioApi"))) << "a choice never made is not written";
}

}  // namespace
}  // namespace velmora

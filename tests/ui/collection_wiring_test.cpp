/*
 * Drives the main window and its Voices, Grow and Banks windows against a loopback MIDI backend
 * and a collection file in a temporary directory, checking what reaches the collection and the
 * keyboard. The fixture builds a MainWindow with test seams: a random source that always draws the
 * same, a settings file saying whether voices are kept, and a name prompt answered from the names
 * queue. Tests act through buttons, signals or window methods, then open the collection file again
 * to read what was stored. Because the loopback can bring sent messages back as received ones,
 * tests stop input where that would change counts.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "collection/collection_file.h"
#include "collection/collection_model.h"
#include "collection/voice_collection.h"
#include "editor/paced_sender.h"
#include "editor/keyboard_memory.h"
#include "ui/set_window.h"
#include "collection/dump_identity.h"
#include "library/hex_text.h"
#include "midi/loopback_backend.h"
#include "midi/midi_ports.h"
#include "midi/byte_views.h"
#include "ui/collection_window.h"
#include "ui/grow_window.h"
#include "ui/port_control.h"
#include "ui/main_window.h"
#include "worked_example.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using midi::Bytes;

// Each test gets its own temporary directory, so the settings and collection files start absent
// and nothing carries over from another test.
class CollectionWiringTest : public testing::Test {
public:
    std::unique_ptr<MainWindow> makeForm(bool keepVoices = true)
    {
        auto settings = std::make_shared<QSettings>(dir.filePath(QStringLiteral("velmora.conf")), QSettings::IniFormat);
        // keepVoices is written before the window is built, so the setting is already in place
        // when the window starts.
        settings->setValue(QStringLiteral("collection/keepVoices"), keepVoices ? 1 : 0);
        // FixedDraws(0.25) makes every random draw the same, so random and bred voices repeat from
        // run to run; showMessage discards every message, and notices close after 50 ms.
        auto window = std::make_unique<MainWindow>(WindowSeams{.midiBackend = backend,
                                                            .showMessage = [](const QString&) {},
                                                            .randomSource = std::make_unique<FixedDraws>(0.25),
                                                            .noticeAutoClose = 50ms,
                                                            .settings = settings,
                                                            .collectionPath = databasePath(),
                                                            .askName = [this](const QString&, const QString& proposed) {
                                                                // Answers each prompt with the next queued name; an
                                                                // empty QString in the queue comes back as a present
                                                                // but empty answer, which keeps nothing.
                                                                return names.empty() ? std::optional<QString>(proposed)
                                                                                     : std::optional<QString>(names.takeFirst());
                                                            }});
        // Opens port 0 in each direction, the backend's only input and output, so the window can
        // receive and send at once.
        window->ports().input().open(0);
        window->ports().output().open(0);
        return window;
    }

    QString databasePath() const { return dir.filePath(QStringLiteral("collection.sqlite")); }
    // The names the user types when asked, in turn; once none are left, the name proposed.
    QStringList names;

    // What the collection holds, as origin and dump.
    std::vector<std::pair<QString, QByteArray>> kept() const
    {
        // A second VoiceCollection on the same file reads what the program stored; open returns
        // nullopt on success, and at most 100 rows are read, each paired with its origin kind and
        // its dump.
        VoiceCollection collection(databasePath());
        EXPECT_EQ(collection.open(), std::nullopt);
        std::vector<std::pair<QString, QByteArray>> voices;
        for (const VoiceRow& row : collection.rows({}, 0, 100))
            voices.emplace_back(row.origin.kind, collection.dump(row.id));
        return voices;
    }

    // A voice received and a voice made at random in one run.
    void receiveAndRandomize(MainWindow& form)
    {
        form.receiveSysex();
        // The worked example is a voice dump; the note-on that follows is not one, and the wait
        // polls up to five seconds because delivery is asynchronous.
        backend->deliver("PSS-680", HexTextToBytes(kWorkedExampleText));
        backend->deliver("PSS-680", {0x90, 0x3C, 0x40});  // no voice: never kept
        QTRY_COMPARE_WITH_TIMEOUT(form.library().count(), 2, 5000);
        form.ports().input().stop();  // the loopback would bring the random voice back as received
        // The random voice is made from the selected entry and sent to the output, so OutputDone
        // marks the end of the step.
        form.selectEntry(0);
        QSignalSpy sent(&form.ports().output(), &midi::MidiOutput::OutputDone);
        form.findChild<QPushButton*>(QStringLiteral("RANDOMIZATOR"))->click();
        ASSERT_TRUE(sent.wait(5000));
    }

    std::shared_ptr<midi::LoopbackBackend> backend =
        std::make_shared<midi::LoopbackBackend>(std::vector<std::string>{"PSS-680"}, std::vector<std::string>{"PSS-680"});
    QTemporaryDir dir;
};

TEST_F(CollectionWiringTest, WhatARunReceivesOrMakesAtRandomIsKeptWhenItEnds)
{
    auto form = makeForm();
    receiveAndRandomize(*form);
    // The randomized voice is read back from entry 0 as bytes, to match against the collection
    // after closing.
    const QByteArray random = asQBytes(HexTextToBytes(form->library().text(0)));
    EXPECT_FALSE(QFile::exists(databasePath()));  // nothing opens the collection during the run
    // Closing the window ends the run, which is when received and randomized voices are written to
    // the collection.
    form->close();

    const auto voices = kept();
    // Exactly two rows: the note-on added nothing, and each voice is stored once with the origin
    // that says how it came.
    ASSERT_EQ(voices.size(), 2u);
    const auto has = [&](const QString& origin, const QByteArray& dump) {
        return std::ranges::find(voices, std::pair{origin, dump}) != voices.end();
    };
    EXPECT_TRUE(has(QStringLiteral("received"), asQBytes(HexTextToBytes(kWorkedExampleText))));
    EXPECT_TRUE(has(QStringLiteral("randomized"), random));
}

TEST_F(CollectionWiringTest, NothingIsKeptWhenSetupSaysNot)
{
    auto form = makeForm(false);
    receiveAndRandomize(*form);
    form->close();
    // With keepVoices set to 0, the collection file is never even created.
    EXPECT_FALSE(QFile::exists(databasePath()));
}

TEST_F(CollectionWiringTest, TheWindowDecodesSendsAndTakesThePanel)
{
    auto form = makeForm();
    // Opening the Voices window opens the collection, so hasCollection must hold before the
    // window's signals are emitted.
    form->findChild<QPushButton*>(QStringLiteral("CmdCollection"))->click();
    CollectionWindow* window = form->collectionWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->hasCollection());

    const QByteArray voice = asQBytes(HexTextToBytes(kWorkedExampleText));
    // Emitting the window's signals directly tests the main window's handlers without the table;
    // HScroll23 at 100 is the worked example's vibrato delay.
    emit window->decodeRequested(voice);
    EXPECT_EQ(form->findChild<QScrollBar*>(QStringLiteral("HScroll23"))->value(), 100);

    QSignalSpy sent(&form->ports().output(), &midi::MidiOutput::OutputDone);
    // Only the last two messages are compared: the dump as it is, then a two-byte program change.
    emit window->sendToBankRequested(voice, 3);
    ASSERT_TRUE(sent.wait(5000));
    const std::vector<Bytes> out = backend->sent();
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], HexTextToBytes(kWorkedExampleText));
    EXPECT_EQ(out.back(), (Bytes{0xC0, 0x66}));

    // Adding from the panel stores the panel's voice with origin edited, and kept sees it at once,
    // without closing the form.
    emit window->addFromPanelRequested(QStringLiteral("from the panel"));
    const auto voices = kept();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices.front().first, "edited");
}

// Send to Bank said nothing in the window it was pressed in; Enter on a row did nothing.
TEST_F(CollectionWiringTest, SendToBankSaysInItsWindowWhatItSentAndEnterDecodesARow)
{
    auto form = makeForm();
    form->findChild<QPushButton*>(QStringLiteral("CmdCollection"))->click();
    CollectionWindow* window = form->collectionWindow();
    ASSERT_NE(window, nullptr);
    // addVoice stores a row directly; bank index 2 in the combo box is reported as BANK 3 in the
    // status line.
    window->addVoice(asQBytes(HexTextToBytes(kWorkedExampleText)), QStringLiteral("bells"), VoiceOrigin::kReceived);
    auto* table = window->findChild<QTableView*>();
    ASSERT_NE(table, nullptr);
    // The table has focus and a selected row, so both the Send to Bank button and the Return key
    // act on that row.
    table->setFocus();
    table->selectRow(0);
    window->findChild<QComboBox*>(QStringLiteral("bank"))->setCurrentIndex(2);
    auto* status = window->findChild<QLabel*>(QStringLiteral("status"));
    window->findChild<QPushButton*>(QStringLiteral("sendToBank"))->click();
    // The status is set only once sending has finished, hence the polling wait.
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Sent \u201Cbells\u201D to BANK 3."), 5000);

    QSignalSpy decoded(window, &CollectionWindow::decodeRequested);
    // Return on the focused table emits decodeRequested exactly once, and the panel then shows the
    // voice's vibrato delay.
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_EQ(decoded.size(), 1);
    EXPECT_EQ(form->findChild<QScrollBar*>(QStringLiteral("HScroll23"))->value(), 100);
}

// Each window opened a collection of its own and each job a connection:
// up to five on one file. The program opens it once; a child kept from the
// breeder goes there without the Voices window, which shows it once opened.
TEST_F(CollectionWiringTest, EveryWindowShowsTheOneCollectionOpenedOnce)
{
    auto form = makeForm();
    form->showGrow();
    // A child is bred from the panel, played, stopped and kept before the Voices window was ever
    // opened; children are counted from 1 in the status, so playChild(3) reports Child 4.
    form->growWindow()->breedFromPanel();
    form->growWindow()->playChild(3);
    form->growWindow()->stopChild();
    form->growWindow()->childToCollection();
    EXPECT_EQ(form->collectionWindow(), nullptr) << "kept without opening the Voices window";
    EXPECT_EQ(form->growWindow()->status(), "Child 4 of generation 1 is in the collection");
    ASSERT_EQ(kept().size(), 1u);

    // Opening the Banks window and then the Voices window reuses the one collection; once the
    // Voices window's hearing work finishes, up to 30 seconds, exactly two connections are open.
    form->showBanks();
    form->showCollection();
    CollectionWindow* voices = form->collectionWindow();
    ASSERT_TRUE(voices->hasCollection());
    EXPECT_EQ(voices->model()->rowCount(), 1);
    QSignalSpy heard(voices, &CollectionWindow::hearingFinished);
    ASSERT_TRUE(heard.wait(30000));
    EXPECT_EQ(form->collectionFile().openConnections(), 2) << "the window thread's and the work thread's";

    // A second child kept now goes through the same collection, and the open window's model shows
    // the new row without reopening.
    form->growWindow()->childToCollection();
    EXPECT_EQ(voices->model()->rowCount(), 2) << "the open window shows what a part stored";
}

// "Child to Collection" kept "Child 4 of generation 2", origin "edited", and nothing of its parents.
TEST_F(CollectionWiringTest, AKeptChildHasTheNameGivenItsParentsAndHowItWasBred)
{
    auto form = makeForm();
    form->showGrow();
    GrowWindow* grow = form->growWindow();
    grow->breedFromPanel();
    // playChild(1) is Child 2, and the first name in the queue, Glass One, goes to it.
    grow->playChild(1);
    grow->stopChild();
    names << QStringLiteral("Glass One");
    grow->childToCollection();
    // Picking children 2 and 7 and breeding makes generation 2; picking child 3 of that and
    // breeding again makes generation 3.
    grow->findChild<QPushButton*>(QStringLiteral("child2"))->setChecked(true);
    grow->findChild<QPushButton*>(QStringLiteral("child7"))->setChecked(true);
    grow->breedPicked();
    grow->findChild<QPushButton*>(QStringLiteral("child3"))->setChecked(true);
    grow->breedPicked();
    ASSERT_EQ(grow->generations(), 3);
    grow->playChild(4);
    grow->stopChild();
    names << QStringLiteral("Glass Grandchild");
    grow->childToCollection();
    EXPECT_EQ(grow->status(), "Glass Grandchild is in the collection");
    // An empty name in the queue is answered as empty, which the window takes as keeping nothing.
    names << QString();
    grow->childToCollection();
    EXPECT_EQ(grow->status(), "Nothing was kept") << "an empty name keeps nothing";

    VoiceCollection collection(databasePath());
    ASSERT_EQ(collection.open(), std::nullopt);
    const QList<VoiceRow> rows = collection.rows({}, 0, 10);
    // Only two rows: the child given an empty name was never stored.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].name, QStringLiteral("Glass One"));
    EXPECT_EQ(rows[0].made, QStringLiteral("breeder mutate 10 %")) << "the window's amount as it opens";
    // The first child's only parent is the panel, which has a name but no row id.
    EXPECT_EQ(collection.parents(rows[0].id), (QList<VoiceParent>{{.name = QStringLiteral("the panel")}}));
    EXPECT_EQ(rows[1].name, QStringLiteral("Glass Grandchild"));
    EXPECT_EQ(rows[1].made, QStringLiteral("breeder mutate 10 %")) << "bred from one picked child";
    // Every draw the same, generation 2's crosses of two equal children, barely
    // moved, sound as the child kept from generation 1: the parent is that voice.
    EXPECT_EQ(collection.parents(rows[1].id), (QList<VoiceParent>{{.id = rows[0].id, .name = QStringLiteral("Glass One")}}));
    // The search text parent:<id> finds the grandchild by its parent's id, and made:breeder
    // matches both rows by their made text.
    EXPECT_EQ(collection.ids({.search = QStringLiteral("parent:%1").arg(rows[0].id)}), QList<qint64>{rows[1].id});
    EXPECT_EQ(collection.ids({.search = QStringLiteral("made:breeder")}).size(), 2);
}

// Mutate and Morph work on the panel: a voice they made and added from it
// kept nothing of what it grew from. It keeps its parents while the panel
// holds what they made; a voice edited since is the user's own.
TEST_F(CollectionWiringTest, AVoiceMutatedOrMorphedOnThePanelKeepsItsParentsWhenAddedFromIt)
{
    auto form = makeForm();
    // The panel is loaded from library entry 0 and added as Glass, which is then the parent of
    // what mutate makes from it.
    form->appendEntry(QStringLiteral("Glass"), kWorkedExampleText);
    form->selectEntry(0);
    form->showCollection();
    CollectionWindow* voices = form->collectionWindow();
    emit voices->addFromPanelRequested(QStringLiteral("Glass"));
    form->showGrow();
    GrowWindow* grow = form->growWindow();
    // mutate changes the panel, so the next voice added records mutate 10 % and Glass as its
    // parent.
    grow->mutate();
    emit voices->addFromPanelRequested(QStringLiteral("Mutant"));
    // Moving a slider after the mutation makes the panel the user's own: Tweaked gets no made text
    // and no parents.
    form->findChild<QScrollBar*>(QStringLiteral("HScroll23"))->setValue(50);
    emit voices->addFromPanelRequested(QStringLiteral("Tweaked"));
    // End A is the panel, now Tweaked, and end B the selected library entry, Glass; morphTo(40)
    // records morph at 0.4 and both parents, A before B.
    grow->chooseMorphVoice(GrowWindow::MorphEnd::A, GrowWindow::VoiceSource::Panel);
    grow->chooseMorphVoice(GrowWindow::MorphEnd::B, GrowWindow::VoiceSource::Library);
    grow->morphTo(40);
    emit voices->addFromPanelRequested(QStringLiteral("Between"));

    VoiceCollection collection(databasePath());
    ASSERT_EQ(collection.open(), std::nullopt);
    const QList<VoiceRow> rows = collection.rows({}, 0, 10);
    ASSERT_EQ(rows.size(), 4);
    const auto& [glass, mutant, tweaked, between] = std::tie(rows[0], rows[1], rows[2], rows[3]);
    EXPECT_EQ(mutant.name, QStringLiteral("Mutant"));
    EXPECT_EQ(mutant.made, QStringLiteral("mutate 10 %"));
    EXPECT_EQ(collection.parents(mutant.id), (QList<VoiceParent>{{.id = glass.id, .name = QStringLiteral("Glass")}}));
    EXPECT_EQ(tweaked.made, QString());
    EXPECT_TRUE(collection.parents(tweaked.id).isEmpty());
    EXPECT_EQ(between.made, QStringLiteral("morph at 0.4"));
    EXPECT_EQ(collection.parents(between.id),
              (QList<VoiceParent>{{.id = tweaked.id, .name = QStringLiteral("Tweaked")},
                                  {.id = glass.id, .name = QStringLiteral("Glass")}}));
}

// The keyboard cannot be asked what its banks hold: nothing remembered what was last sent to each.
TEST_F(CollectionWiringTest, TheBanksWindowSaysWhatEachBankWasLastSentAndFillsTheSlotsFromIt)
{
    auto form = makeForm();
    const QByteArray example = asQBytes(HexTextToBytes(kWorkedExampleText));
    form->showCollection();
    // The bank-2 dump is stored under the name Glass before anything is sent, so the Banks window
    // can later name bank 2's sound from the collection.
    form->collectionWindow()->addVoice(dumpForBank(example, 2), QStringLiteral("Glass"), VoiceOrigin::kEdited);
    form->showBanks();
    SetWindow* banks = form->setWindow();
    // Nothing has been sent yet, so bank 2 is reported as not known.
    EXPECT_NE(banks->keyboardText().indexOf(QStringLiteral("BANK 2: not known")), -1) << banks->keyboardText().toStdString();
    // Slot index 1 gets a dump for bank 2; slot index 3 gets a dump for bank 4 of a changed sound.
    banks->voiceSlots().put(1, {dumpForBank(example, 2), QStringLiteral("slot two")});
    QByteArray other = example;
    // The & 0x0F keeps the changed byte within 0..15, so 15 wraps to 0.
    other[20] = static_cast<char>((other[20] + 1) & 0x0F);  // another sound: the bank alone is no difference
    banks->voiceSlots().put(3, {dumpForBank(other, 4), QStringLiteral("slot four")});
    // sendSet goes through the paced sender; waiting until it stops running makes sure every
    // filled slot has gone out before the memory is read.
    banks->sendSet();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->pacedSender().running(); }, 10000));

    // Only the two filled slots are remembered, in bank order; bank 2's dump matches the stored
    // voice, so it takes that name, while bank 4's changed sound gets none.
    const QList<KeyboardBank> known = form->keyboardMemory().banks();
    ASSERT_EQ(known.size(), 2);
    EXPECT_EQ(known[0].bank, 2);
    EXPECT_EQ(known[0].name, QStringLiteral("Glass")) << "the collection's name for the sound";
    EXPECT_EQ(known[0].output, QStringLiteral("PSS-680"));
    EXPECT_EQ(known[0].how, QStringLiteral("sent"));
    EXPECT_EQ(known[1].bank, 4);
    EXPECT_EQ(known[1].name, QString()) << "a sound the collection does not hold has no name to give";
    EXPECT_NE(banks->keyboardText().indexOf(QStringLiteral("BANK 2: Glass (sent ")), -1) << banks->keyboardText().toStdString();
    EXPECT_NE(banks->keyboardText().indexOf(QStringLiteral("BANK 4: a voice not in the collection (sent ")), -1);

    // A dump heard from the keyboard is what its bank holds too.
    const QByteArray heard = dumpForBank(example, 5);
    // A bank-5 dump heard from the keyboard adds a third entry, marked received.
    form->receiveSysex();
    backend->deliver("PSS-680", Bytes(heard.begin(), heard.end()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->keyboardMemory().banks().size() == 3; }, 5000));
    EXPECT_EQ(form->keyboardMemory().banks()[2].how, QStringLiteral("received"));

    // All five slots are cleared, then refilled from memory with slot index = bank − 1: index 1
    // from bank 2, index 4 from bank 5; bank 1 was never recorded, so index 0 stays empty.
    for (int slot = 0; slot < 5; ++slot)
        banks->voiceSlots().clear(slot);
    banks->slotsFromKeyboard();
    EXPECT_EQ(banks->voiceSlots().at(1)->dump, dumpForBank(example, 2));
    EXPECT_EQ(banks->voiceSlots().at(1)->name, QStringLiteral("Glass"));
    EXPECT_EQ(banks->voiceSlots().at(4)->dump, dumpForBank(example, 5));
    EXPECT_FALSE(banks->voiceSlots().at(0)) << "a bank not known stays as it was";
}

// A morph could take its ends from the panel and a library entry, not from the Voices window.
TEST_F(CollectionWiringTest, AMorphEndIsTakenFromTheRowSelectedInTheVoicesWindow)
{
    auto form = makeForm();
    form->findChild<QPushButton*>(QStringLiteral("CmdInitVoice"))->click();
    // CmdInitVoice resets the panel; this snapshot is end A, which morphTo(0) must give back
    // exactly.
    const PanelSnapshot start = form->session().panel();
    form->showGrow();
    GrowWindow* grow = form->growWindow();
    grow->chooseMorphVoice(GrowWindow::MorphEnd::A, GrowWindow::VoiceSource::Panel);
    grow->chooseMorphVoice(GrowWindow::MorphEnd::B, GrowWindow::VoiceSource::Collection);
    // With the Voices window not yet open, choosing it as a source only sets this status.
    EXPECT_EQ(grow->status(), QStringLiteral("Select one voice in the Voices window first"));

    form->findChild<QPushButton*>(QStringLiteral("CmdCollection"))->click();
    CollectionWindow* window = form->collectionWindow();
    window->addVoice(asQBytes(HexTextToBytes(kWorkedExampleText)), QStringLiteral("bells"), VoiceOrigin::kReceived);
    // Selecting the row makes it the voice for end B; morphTo(100) gives all of B, and morphTo(0)
    // all of A.
    window->findChild<QTableView*>()->selectRow(0);
    grow->chooseMorphVoice(GrowWindow::MorphEnd::B, GrowWindow::VoiceSource::Collection);
    EXPECT_EQ(grow->findChild<QLabel*>(QStringLiteral("morphEnds"))->text(),
              QStringLiteral("A: the panel's voice; B: \"bells\""));
    grow->morphTo(100);
    EXPECT_EQ(form->findChild<QScrollBar*>(QStringLiteral("HScroll23"))->value(), 100) << "the worked example's vibrato delay";
    grow->morphTo(0);
    EXPECT_EQ(form->session().panel(), start);
}

TEST_F(CollectionWiringTest, FilesGivenToTheProgramOpenIntoTheList)
{
    auto form = makeForm();
    const QString file = dir.filePath(QStringLiteral("voice.syx"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(asQBytes(HexTextToBytes(kWorkedExampleText)));
    }
    // openFiles reads a raw .syx file into the library and selects the new entry; its text is the
    // worked example's hex text again.
    form->openFiles({file});
    ASSERT_EQ(form->library().count(), 1);
    EXPECT_EQ(form->library().text(0), kWorkedExampleText);
    EXPECT_EQ(form->selectedEntry(), 0);

    // A file of five voices and a file of one, given together, said "5 voices opened".
    const QString five = dir.filePath(QStringLiteral("gigset.syx"));
    {
        QFile out(five);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Five copies of the dump in one file become five library entries.
        for (int voice = 0; voice < 5; ++voice)
            out.write(asQBytes(HexTextToBytes(kWorkedExampleText)));
    }
    form->openFiles({five, file});
    // The earlier entry plus 5 + 1 new ones gives 7; the status counts only the six opened by this
    // call.
    EXPECT_EQ(form->library().count(), 7);
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("LblInQueue"))->text(), " 6 voices opened");
}

}  // namespace
}  // namespace velmora

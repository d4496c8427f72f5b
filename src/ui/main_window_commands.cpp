// The main window's commands: each is what one button runs, done by the
// parts that own the state it changes.

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QCoreApplication>
#include <QPushButton>

#include "collection/collection_file.h"
#include "collection/sound_seeds.h"
#include "collection/voice_collection.h"
#include "collection_window.h"
#include "core/pack.h"
#include "core/dump_framing.h"
#include "core/unpack.h"
#include "dropped_files.h"
#include "entry_choice.h"
#include "editor/keyboard_memory.h"
#include "ui/compare_window.h"
#include "editor/match_run.h"
#include "grow_window.h"
#include "match_window.h"
#include "inspector_window.h"
#include "library/entry_send.h"
#include "library/hex_text.h"
#include "main_window.h"
#include "midi/byte_views.h"
#include "midi/midi_ports.h"
#include "notices.h"
#include "port_control.h"
#include "preview_window.h"
#include "set_window.h"
#include "shell.h"

namespace velmora {

namespace {
// The voices the collection heard nearest to a target that a match starts from.
constexpr int kMatchSeeds = 32;
}  // namespace
void MainWindow::editorToMessage()
{
    try {
        if (!librarian_->writeMessage(session_->pack()))
            errRandom().showModelessly();  // no entry selected to hold the message
        setStatus(QStringLiteral("Copyed to message..."));
    } catch (const std::exception&) {
        errRandom().showModally();
    }
}

void MainWindow::clearList()
{
    librarian_->clear();
}

// Decoding an entry over edits not yet packed is one step of the history,
// and the status line says how to get the edits back.
void MainWindow::entryChosen(int row)
{
    session_->record(QStringLiteral("Decode entry"), [this, row] {
        const bool editsReplaced = session_->panelEdited();
        const std::string text = librarian_->model().text(row);
        if (!librarian_->writeMessage(text))
            errRandom().showModelessly();
        if (text.size() > kLongestDecodableText) {
            refuseDecode(QStringLiteral(" from listSysEx click "));
            return;
        }
        messageToEditor();
        if (editsReplaced)
            setStatus(QStringLiteral(" Edits replaced: Ctrl+Z undoes"));
    });
}

void MainWindow::messageToEditor()
{
    const int row = selectedEntry();
    const std::string text = row >= 0 ? librarian_->model().text(row) : std::string();
    // A text over 200 characters cannot be a voice dump; the entry being
    // decoded is the one that is checked.
    if (text.size() > kLongestLibraryText) {
        refuseDecode(QStringLiteral(" from copy to editor "));
        return;
    }
    decodeOntoPanel(text);
}

// The decoding itself, for an entry or a voice from the collection alike.
void MainWindow::decodeOntoPanel(const std::string& text)
{
    session_->decode(text);
    refreshInspector();
}

void MainWindow::refuseDecode(const QString& place)
{
    errDialog().setCallerText(place);
    errDialog().showModally();
}

void MainWindow::refuseLoadedFile()
{
    errDialog().setCallerText(QStringLiteral("from OPEN"));
    errDialog().showModally();
}

void MainWindow::toggleInspector()
{
    InspForm_->toggle();
    refreshInspector();
}

void MainWindow::refreshInspector()
{
    InspForm_->refresh(session_->voiceBuffer());
}

void MainWindow::saveSysex()
{
    librarian_->saveSysex();
}

void MainWindow::openSysex()
{
    librarian_->openSysex();
}

// Several files at once say what they opened together, not what the last one did.
void MainWindow::openFiles(const QStringList& paths)
{
    const int before = librarian_->model().count();
    for (const QString& path : paths)
        session_->record(QStringLiteral("Open SysEx"), [this, &path] { librarian_->openFile(path); });
    const int opened = librarian_->model().count() - before;
    if (paths.size() > 1 && opened > 0 && !librarian_->model().full())
        setStatus(QStringLiteral(" %1 voices opened").arg(opened));
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    openFiles(localFiles(event->mimeData()));
    event->acceptProposedAction();
}

// The status line says waiting only while the input really waits.
void MainWindow::receiveSysex()
{
    librarian_->startReceiving();
}

// A send with nothing to send says so, and never that data was sent.
void MainWindow::sendSysex()
{
    setStatus(QStringLiteral(" Sending data..."));
    const int row = selectedEntry();
    if (row < 0) {
        setStatus(QStringLiteral(" Nothing sent: no entry chosen"));
        return;
    }
    const EntrySend send = entrySend(librarian_->model().text(row), session_->voiceBuffer()[kBankSlot]);
    if (send.bytes.empty()) {
        setStatus(QStringLiteral(" Nothing sent: entry is empty"));
        return;
    }
    link_->send(send);
}

void MainWindow::sendFromEditor()
{
    editorToMessage();
    sendSysex();
    if (selectedEntry() >= 0)
        session_->rememberReference();  // what Compare compares with: the voice just sent
}

void MainWindow::randomizeAndSend()
{
    if (selectedEntry() < 0) {
        errRandom().showModally();
        return;
    }
    const bool optimized = optima->checkState() == Qt::Checked;
    RandomSource& source = *seams_.randomSource;
    PanelSnapshot panel = session_->panel();
    randomizeVoice(panel, optimized ? RandomizeMode::Optimized : RandomizeMode::Plain,
                   [&source] { return source.draw(); });
    // The draws are the same with locks or without; what is locked stays.
    session_->putGenerated(panel);
    sendFromEditor();
    collectionLink_->noteRunVoice(asQBytes(dumpBytes(session_->voiceBuffer())), QStringLiteral("Random voice"),
                                  VoiceOrigin::kRandomized);
}

void MainWindow::showSetup()
{
    shell_->showSetup();
}

void MainWindow::showAbout()
{
    shell_->showAbout();
}

void MainWindow::exitNow()
{
    silenceNote();
    keepRunVoices();
    keepGeometry();
    shell_->exitNow();
}

void MainWindow::initVoice()
{
    session_->initVoice();
}

// The panel, packed as "Editor to Message" packs it, as a new entry of its own.
void MainWindow::newEntry()
{
    if (librarian_->model().full()) {
        setStatus(QStringLiteral(" Library full: Clear List first"));
        return;
    }
    std::string text = session_->pack();
    const int row = librarian_->model().count();
    appendEntry(QStringLiteral("New voice %1 Length=%2").arg(row).arg(kDumpLength), text);
    entryChoice_->selectQuietly(row);  // the panel already holds this voice
    librarian_->showMessageText(std::move(text));
    setStatus(QStringLiteral(" New entry added"));
}

// Swaps the panel between the voice as edited and the voice as it was when
// last decoded or sent; the library stays as it is.
void MainWindow::compare()
{
    const bool comparing = session_->compare();
    setStatus(comparing ? QStringLiteral(" Compare: the earlier voice") : QStringLiteral(" Compare off: edited voice"));
}

// Opened at its first use: the collection's file is read then, never at start-up.
void MainWindow::showCollection()
{
    if (!collectionLink_->enabled()) {
        setStatus(QStringLiteral(" No collection in this run"));
        return;
    }
    if (!collectionWindow_) {
        collectionWindow_ =
            new CollectionWindow(*collectionFile_, *collectionJobs_, {.showMessage = seams_.showMessage}, this);
        collectionWindow_->setWindowFlag(Qt::Window);
        connect(collectionWindow_, &CollectionWindow::decodeRequested, this, [this](const QByteArray& dump) {
            session_->record(QStringLiteral("Decode from the collection"), [this, dump] { decodeDump(dump); });
        });
        connect(collectionWindow_, &CollectionWindow::sendToBankRequested, this, &MainWindow::sendToBank);
        connect(collectionWindow_, &CollectionWindow::compareRequested, this,
                [this](const QString& nameA, const QByteArray& dumpA, const QString& nameB, const QByteArray& dumpB) {
                    CompareWindow& compare = showCompare();
                    compare.setSide(CompareWindow::Side::A, nameA, panelOfDump(asPlainBytes(dumpA)),
                                    CompareWindow::Source::Collection);
                    if (dumpB.isEmpty())
                        compare.chooseSide(CompareWindow::Side::B, CompareWindow::Source::Panel);
                    else
                        compare.setSide(CompareWindow::Side::B, nameB, panelOfDump(asPlainBytes(dumpB)),
                                        CompareWindow::Source::Collection);
                });
        connect(collectionWindow_, &CollectionWindow::similarToPanelRequested, this, [this] {
            collectionWindow_->showSimilarTo(asQBytes(dumpBytes(session_->packedVoice())), tr("the panel's voice"));
        });
        // A voice Mutate, Morph or the breeder put on the panel keeps how it was made and its parents.
        connect(collectionWindow_, &CollectionWindow::addFromPanelRequested, this, [this](const QString& name) {
            const QByteArray dump = asQBytes(dumpBytes(session_->packedVoice()));
            const std::optional<Lineage> made = session_->panelMade();
            if (!made) {
                collectionWindow_->addVoice(dump, name, VoiceOrigin::kEdited);
                return;
            }
            collectionWindow_->addGrownVoice(dump, name, made->made, parentDumps(*made), made->parentNames);
        });
    }
    collectionWindow_->show();
    collectionWindow_->raise();
    collectionWindow_->activateWindow();
}

SlotVoice MainWindow::panelSlotVoice() const
{
    const int entry = librarian_->selected();
    const QString name = entry >= 0 ? librarian_->model().line(entry).trimmed() : QStringLiteral("Panel voice");
    return {asQBytes(dumpBytes(session_->packedVoice())), name.isEmpty() ? QStringLiteral("Panel voice") : name};
}

void MainWindow::showBanks()
{
    if (!setWindow_) {
        SetWindowSeams seams;
        seams.panelVoice = [this] { return panelSlotVoice(); };
        seams.setupPause = [this] { return std::chrono::milliseconds(setupOptions().liveGapMs); };
        seams.askName = seams_.askName;
        seams.choose = seams_.pickFile;
        seams.showMessage = seams_.showMessage;
        seams.keyboardBanks = [this] { return keyboardMemory_->banks(); };
        setWindow_ = new SetWindow(*voiceSlots_, *pacedSender_, *recorder_, *keptSets_, std::move(seams), this);
        connect(keyboardMemory_, &KeyboardMemory::changed, setWindow_, &SetWindow::showKeyboard);
        connect(setWindow_, &SetWindow::decodeRequested, this, [this](const QByteArray& dump) {
            session_->record(QStringLiteral("Decode from a slot"), [this, dump] { decodeDump(dump); });
        });
        // A slot is heard through the preview on the test note, the panel left as it is.
        connect(setWindow_, &SetWindow::auditionRequested, this, [this](const QByteArray& dump) {
            ensurePreviewWindow().audition(panelOfDump(asPlainBytes(dump)), setupOptions().note);
        });
        connect(setWindow_, &SetWindow::auditionEnded, this, [this] {
            if (previewWindow_)
                previewWindow_->endAudition();
        });
    }
    setWindow_->show();
    setWindow_->raise();
    setWindow_->activateWindow();
}

QByteArray MainWindow::dumpOfPanel(const PanelSnapshot& panel) const
{
    return asQBytes(dumpBytes(session_->packedVoice(panel)));
}

std::vector<QByteArray> MainWindow::parentDumps(const Lineage& lineage) const
{
    std::vector<QByteArray> dumps;
    for (const PanelSnapshot& parent : lineage.parents)
        dumps.push_back(dumpOfPanel(parent));
    return dumps;
}

namespace {

// A voice for a morph's end, when the bytes hold one.
GrowSeams::NamedVoice namedVoice(const QString& name, const std::vector<std::uint8_t>& bytes)
{
    if (!isFramedVoiceDump(bytes))
        return std::nullopt;
    return std::pair{name, panelOfDump(bytes)};
}

}  // namespace

// The selected library entry's voice and its line; nothing when none holds a voice.
GrowSeams::NamedVoice MainWindow::selectedLibraryVoice() const
{
    const int entry = librarian_->selected();
    if (entry < 0)
        return std::nullopt;
    return namedVoice(librarian_->model().line(entry).trimmed(), HexTextToBytes(librarian_->model().text(entry)));
}

// The voice of the one row selected in the Voices window and its name.
GrowSeams::NamedVoice MainWindow::selectedCollectionVoice() const
{
    const auto row = collectionWindow_ ? collectionWindow_->selectedVoice() : std::nullopt;
    return row ? namedVoice(row->first, asPlainBytes(row->second)) : std::nullopt;
}

void MainWindow::showGrow()
{
    if (!growWindow_) {
        GrowSeams seams;
        seams.libraryVoice = [this] { return selectedLibraryVoice(); };
        seams.collectionVoice = [this] { return selectedCollectionVoice(); };
        seams.audition = [this](const PanelSnapshot& voice) {
            ensurePreviewWindow().audition(voice, setupOptions().note);
        };
        // Live on: the child goes to the keyboard's bank as the panel would, and the test note plays it.
        seams.playOnKeyboard = [this](const PanelSnapshot& voice) { link_->playVoice(session_->packedVoice(voice)); };
        seams.endAudition = [this] {
            if (previewWindow_)
                previewWindow_->endAudition();
            link_->stopPlayingVoice();
        };
        seams.toLibrary = [this](const PanelSnapshot& voice, const QString& name) {
            const QByteArray dump = dumpOfPanel(voice);
            session_->record(QStringLiteral("Child to library"),
                             [&] { appendEntry(name, BytesToHexText(asPlainBytes(dump))); });
        };
        seams.toCollection = [this](const PanelSnapshot& voice, const QString& name, const Lineage& lineage) {
            return collectionLink_->store({dumpOfPanel(voice), name, VoiceOrigin::kEdited, {}, lineage.made,
                                           parentDumps(lineage), lineage.parentNames});
        };
        seams.askName = seams_.askName;
        seams.draw = [this] { return seams_.randomSource->draw(); };
        seams.openMatch = [this] { showMatch(); };
        seams.panelName = [this] { return panelSlotVoice().name; };
        growWindow_ = new GrowWindow(*session_, std::move(seams), this);
    }
    growWindow_->show();
    growWindow_->raise();
    growWindow_->activateWindow();
}

CompareWindow& MainWindow::showCompare()
{
    if (!compareWindow_) {
        CompareSeams seams;
        seams.libraryVoice = [this] { return selectedLibraryVoice(); };
        seams.collectionVoice = [this] { return selectedCollectionVoice(); };
        seams.slotVoice = [this](int slot) -> CompareSeams::NamedVoice {
            const std::optional<SlotVoice>& held = voiceSlots_->at(slot);
            return held ? namedVoice(held->name, asPlainBytes(held->dump)) : std::nullopt;
        };
        seams.audition = [this](const PanelSnapshot& voice) { ensurePreviewWindow().audition(voice, setupOptions().note); };
        seams.endAudition = [this] {
            if (previewWindow_)
                previewWindow_->endAudition();
        };
        compareWindow_ = new CompareWindow(*session_, std::move(seams), this);
    }
    compareWindow_->show();
    compareWindow_->raise();
    compareWindow_->activateWindow();
    return *compareWindow_;
}

MatchRun& MainWindow::matchRun()
{
    if (!matchRun_) {
        // The collection's nearest voices are read on its own thread and come back on this one.
        matchRun_ = new MatchRun([this](const synth::SoundFeatures& sound, std::function<void(std::vector<PanelSnapshot>)> answer) {
            if (!collectionFile_->enabled())
                return answer({});
            // The answer goes through the application, which outlives every
            // window; the search checks on the window's thread that it is still wanted.
            collectionFile_->post([sound, answer](VoiceCollection* collection) {
                std::vector<PanelSnapshot> seeds;
                try {
                    if (collection)
                        seeds = panelsNearestTo(*collection, sound, kMatchSeeds);
                } catch (const CollectionError&) {
                    // Without the collection's voices the search starts from random ones alone.
                }
                QMetaObject::invokeMethod(QCoreApplication::instance(), [answer, seeds] { answer(seeds); },
                                          Qt::QueuedConnection);
            });
        });
    }
    return *matchRun_;
}

void MainWindow::showMatch()
{
    if (!matchWindow_) {
        MatchSeams seams;
        seams.chooseFile = seams_.chooseFile;
        if (seams_.audioOutput)
            seams.makeOutput = seams_.audioOutput;
        seams.audioChoice = {kept_.value().audioApi.toStdString(), kept_.value().audioDevice.toStdString()};
        seams.toLibrary = [this](const PanelSnapshot& voice, const QString& name) {
            const QByteArray dump = dumpOfPanel(voice);
            session_->record(QStringLiteral("Match to library"),
                             [&] { appendEntry(name, BytesToHexText(asPlainBytes(dump))); });
        };
        seams.toCollection = [this](const PanelSnapshot& voice, const QString& name, const QString& file) {
            return collectionLink_->store(
                {dumpOfPanel(voice), name, VoiceOrigin::kMatched, file, QStringLiteral("match %1").arg(QFileInfo(file).fileName())});
        };
        seams.toSlot = [this](const PanelSnapshot& voice, const QString& name, int slot) {
            voiceSlots_->put(slot, {dumpOfPanel(voice), name});
        };
        matchWindow_ = new MatchWindow(*session_, matchRun(), std::move(seams), this);
    }
    matchWindow_->show();
    matchWindow_->raise();
    matchWindow_->activateWindow();
}

// As a click on a library entry decodes it, without an entry.
void MainWindow::decodeDump(const QByteArray& dump)
{
    session_->decodeDump(asPlainBytes(dump));
    refreshInspector();
}

// The dump, renumbered for the bank already, then the bank's program, as Send SysEx sends an entry.
void MainWindow::sendToBank(const QByteArray& dump, int bank)
{
    setStatus(QStringLiteral(" Sending data..."));
    // The collection's window says how this send ended, beside the status line.
    connect(link_, &KeyboardLink::sendFinished, collectionWindow_,
            [window = collectionWindow_](const QString& status, bool sent) { window->sendFinished(sent, status); },
            Qt::SingleShotConnection);
    link_->send(entrySend(asPlainBytes(dump), bank - 1));
}

void MainWindow::keepRunVoices()
{
    if (const std::optional<QString> failure = collectionLink_->keepRunVoices(setupOptions().keepVoices != 0))
        showMessage(*failure);
    keyboardMemory_->keepAtEnd(setupOptions().keepVoices != 0);
}

// Live needs a bank: the keyboard plays the voice from the bank's program.
void MainWindow::setLive(bool on)
{
    if (on && !isBankChosen(session_->panel())) {
        live_->setChecked(false);
        setStatus(QStringLiteral(" Live needs a bank: choose one"));
        return;
    }
    live_->setChecked(on);
    link_->setLive(on);
    kept_.change([on](Choices& choices) { choices.live = on; });
    setStatus(on ? QStringLiteral(" Live on") : QStringLiteral(" Live off"));
    if (on)
        link_->sendFollowedVoice();
}

// The keyboard link follows the session by itself; the preview is this window's.
void MainWindow::voiceChanged()
{
    if (previewWindow_)
        previewWindow_->setVoice(session_->panel());
}

// The device gone, Live and Play wait for it; back, the keyboard gets the voice on the panel.
void MainWindow::linkStateChanged(LinkState state)
{
    if (state == LinkState::Gone) {
        setStatus(live() ? QStringLiteral(" Live paused: MIDI device gone")
                         : QStringLiteral(" MIDI device gone: output closed"));
        shell_->watchForOutput(ports_->output().chosenDeviceName());
    } else if (state == LinkState::Reopened && live()) {
        link_->sendFollowedVoice();
    }
}

// Made at its first use: the sound device is opened then, never at start-up.
PreviewWindow& MainWindow::ensurePreviewWindow()
{
    if (!previewWindow_) {
        previewWindow_ = new PreviewWindow(seams_.audioOutput ? seams_.audioOutput : audio::makeRtAudioOutput, &kept_,
                                           this);
        // The status line is one short line: the details (API, rate, period) stay in the preview's own.
        connect(previewWindow_, &PreviewWindow::statusChanged, this,
                [this](const QString& text) { setStatus(text.section(QStringLiteral(" ("), 0, 0)); });
        connect(previewWindow_, &PreviewWindow::shownChanged, buttons_.at("CmdPreview"), &QPushButton::setChecked);
        connect(&ports_->input(), &midi::MidiInput::MessageHeard, previewWindow_, &PreviewWindow::playMidi);
        previewWindow_->setVoice(session_->panel());
    }
    return *previewWindow_;
}

void MainWindow::togglePreview()
{
    QPushButton* toggle = buttons_.at("CmdPreview");
    ensurePreviewWindow();
    if (toggle->isChecked()) {
        previewWindow_->setVoice(session_->panel());
        previewWindow_->show();
        previewWindow_->raise();
    } else {
        previewWindow_->hide();
    }
}

void MainWindow::playNote()
{
    if (link_->state() == LinkState::Gone) {
        setStatus(QStringLiteral(" Play paused: MIDI device gone"));
        return;
    }
    link_->pressNote();
}

void MainWindow::stopNote()
{
    link_->releaseNote();
}

void MainWindow::silenceNote()
{
    link_->silenceNote();
}

}  // namespace velmora

#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMessageBox>

#include "collection/collection_file.h"
#include "collection/collection_jobs.h"
#include "collection/voice_collection.h"
#include "editor/keyboard_memory.h"
#include "editor/kept_sets.h"
#include "command_button.h"
#include "editor/paced_sender.h"
#include "editor/recorder.h"
#include "entry_choice.h"
#include "inspector_window.h"
#include "midi/loopback_backend.h"
#include "midi/midi_ports.h"
#include "notices.h"
#include "port_control.h"
#include "preview_window.h"
#include "proportional_scaler.h"
#include "editor/match_run.h"
#include "grow_window.h"
#include "match_window.h"
#include "collection_window.h"
#include "set_window.h"
#include "status_line.h"
#include "twips.h"
#include "window_place.h"

namespace velmora {
namespace {

// The restored window's client area.
constexpr int kFormWidth = 11880, kFormHeight = 8265;

enum class Face { White, WindowColour };

using Command = void (MainWindow::*)();

struct ButtonSpec {
    std::string_view name;
    std::string_view caption;
    TwipsRect place;
    Command command;
    char accessKey;  // Alt and this letter press the button
    Face face = Face::White;
    bool visible = true;  // hidden buttons stand for commands that other commands run
};

const std::array kButtons{
    ButtonSpec{"Command6", "Inspector On/Off", {6660, 1440, 1095, 495}, &MainWindow::toggleInspector, 'T'},
    ButtonSpec{"Command2", "Send from Editor", {7920, 1440, 1095, 495}, &MainWindow::sendFromEditor, 'F'},
    ButtonSpec{"RANDOMIZATOR", "Randomize and Send", {9180, 1440, 1095, 495}, &MainWindow::randomizeAndSend, 'A'},
    ButtonSpec{"Command5", "Open SysEx", {7020, 2520, 1215, 495}, &MainWindow::openSysex, 'O'},
    ButtonSpec{"command4", "Save SysEx", {8460, 2520, 1215, 495}, &MainWindow::saveSysex, 'S'},
    ButtonSpec{"Command1", "Editor to Message", {9900, 2520, 1215, 495}, &MainWindow::editorToMessage, 'M'},
    ButtonSpec{"CmdReceiveSysex", "Receive SysEx", {7020, 3150, 1215, 495}, &MainWindow::receiveSysex, 'R',
               Face::WindowColour},
    ButtonSpec{"CmdSendSysex", "Send SysEx", {8460, 3150, 1245, 495}, &MainWindow::sendSysex, 'D', Face::WindowColour},
    ButtonSpec{"Command7", "Clear List", {9900, 3150, 1215, 495}, &MainWindow::clearList, 'L'},
    ButtonSpec{"Command8", "SETUP", {6390, 7470, 1095, 465}, &MainWindow::showSetup, 'U'},
    ButtonSpec{"Command9", "ABOUT", {7650, 7470, 1095, 465}, &MainWindow::showAbout, 'B'},
    ButtonSpec{"commExit", "E X I T", {10620, 7470, 1095, 465}, &MainWindow::exitNow, 'X'},
    ButtonSpec{"copytoed", "message to editor", {1440, 8010, 1215, 495}, &MainWindow::messageToEditor, 0, Face::White,
               false},
    ButtonSpec{"Command3", "Inspector", {270, 8010, 1095, 495}, &MainWindow::refreshInspector, 0, Face::White, false},
    // The strip under the unknown parameters, free in the window's layout.
    ButtonSpec{"CmdInitVoice", "Init Voice", {180, 7650, 915, 465}, &MainWindow::initVoice, 'I'},
    ButtonSpec{"CmdNewEntry", "New Entry", {1185, 7650, 915, 465}, &MainWindow::newEntry, 'N'},
    ButtonSpec{"CmdCompare", "Compare", {2190, 7650, 915, 465}, &MainWindow::compare, 'C'},
    // "Voices": the lasting voice collection; a button this narrow has no room for the longer word.
    ButtonSpec{"CmdCollection", "Voices", {4200, 7650, 915, 465}, &MainWindow::showCollection, 'V'},
    ButtonSpec{"CmdPreview", "Preview", {5205, 7650, 915, 465}, &MainWindow::togglePreview, 'P'},
    // "Grow Voices": mutate, morph and breed; beside the feedback level, where the carrier has none.
    ButtonSpec{"CmdGrow", "Grow Voices", {4140, 5880, 1365, 330}, &MainWindow::showGrow, 'G'},
    // "Banks": the five user voices as one set; in the free stretch after Live.
    ButtonSpec{"CmdBanks", "Banks", {9570, 7470, 915, 465}, &MainWindow::showBanks, 'K'},
};

// The order in which Tab walks the buttons after the panel: the library, then the commands.
constexpr std::array<std::string_view, 19> kButtonTabOrder{
    "Command5", "command4", "Command1", "CmdReceiveSysex", "CmdSendSysex", "Command7",
    "Command6", "Command2", "RANDOMIZATOR", "CmdInitVoice", "CmdNewEntry", "CmdCompare",
    "CmdCollection", "CmdPreview", "CmdGrow", "Command8", "Command9", "CmdBanks", "commExit",
};

// The frame around the library area, from 6390,2070 to 11700,7380.
constexpr std::array<std::pair<std::string_view, TwipsRect>, 4> kLibraryFrame{{
    {"Line2", {6390, 2070, 5310, 15}},
    {"Line3", {6390, 7380, 5310, 15}},
    {"Line4", {6390, 2070, 15, 5310}},
    {"Line5", {11700, 2070, 15, 5325}},
}};

}  // namespace

MainWindow::MainWindow(WindowSeams seams, QWidget* parent)
    : QWidget(parent), seams_(std::move(seams)), kept_(seams_.settings.get()),
      CMDialog1(this, seams_.chooseFile, &kept_), panel_(this)
{
    setObjectName(QStringLiteral("PSSForm"));
    setWindowTitle(QStringLiteral("VELMORA"));
    resize(pixels(kFormWidth), pixels(kFormHeight));
    // Smaller, the captions would be cut; larger, everything grows with the window.
    setMinimumSize(size());
    setAcceptDrops(true);
    paintWhite(this);
    if (!seams_.midiBackend)
        seams_.midiBackend = std::make_shared<midi::LoopbackBackend>();
    if (!seams_.randomSource)
        seams_.randomSource = std::make_unique<SeededSource>();

    ports_ = new PortControl(*this, seams_.midiBackend, [this](const QString& text) { showMessage(text); });
    librarian_ = new Librarian(ports_->input(), [this](const FileDialogRequest& request) { return CMDialog1.ask(request); },
                               this);
    session_ = new EditSession(*librarian_, panel_.snapshot(), this);
    link_ = new KeyboardLink(ports_->output(), this);
    link_->follow(*session_);
    voiceSlots_ = new VoiceSlots(this);
    pacedSender_ = new PacedSender(*link_, this);
    recorder_ = new Recorder(ports_->input(), this);
    collectionFile_ = new CollectionFile(seams_.collectionPath, seams_.collectionBusyWait, this);
    collectionJobs_ = new CollectionJobs(*collectionFile_, this);
    keptSets_ = new KeptSets(collectionFile_->enabled() ? collectionFile_ : nullptr, this);
    collectionLink_ = new CollectionLink(*collectionFile_, this);
    keyboardMemory_ = new KeyboardMemory(
        *collectionFile_, [this] { return ports_->output().chosenDeviceName(); },
        [this] { return ports_->input().chosenDeviceName(); }, this);
    connect(link_, &KeyboardLink::voiceSent, keyboardMemory_, &KeyboardMemory::voiceSent);
    shell_ = new Shell(*this, *ports_, &kept_, seams_.deviceWatch);
    InspForm_ = new InspectorWindow(this);
    checksumm = panel_.checksumLabel();

    buildLibraryArea();
    buildCommandButtons();
    buildLiveControls();
    buildHistoryActions();
    bindSession();
    bindLibrary();
    bindLink();
    bindShell();
    buildKeyboardUse();
    takeSetupOptions(kept_.value().setup);
    live_->setChecked(kept_.value().live);
    link_->setLive(kept_.value().live);
    // Ctrl+Space whichever control has the focus, and the focus leaving
    // "Receive SysEx": both through eventFilter.
    qApp->installEventFilter(this);
    // Resized or maximized, the whole panel and library grow with the window.
    new ProportionalScaler(*this, size());
}

// The windows go before the parts they show: the collection's windows use its file to the end.
MainWindow::~MainWindow()
{
    delete collectionWindow_;
    delete setWindow_;
    delete growWindow_;
    delete matchWindow_;
    delete matchRun_;
}

void MainWindow::buildLibraryArea()
{
    makeCaption(this, "Label25", "LIBRARY", {8640, 2160, 825, 195})->setAlignment(Qt::AlignCenter);
    makeCaption(this, "Label27", "SYSEX MESSAGES LIST", {8010, 4050, 2145, 195});
    for (const auto& [name, place] : kLibraryFrame) {
        auto* line = new QFrame(this);
        line->setObjectName(captionText(name));
        line->setFrameShape(place.height > place.width ? QFrame::VLine : QFrame::HLine);
        line->setGeometry(pixelRect(place));
    }

    LblInQueue = new StatusLine(QStringLiteral(" MIDI Sysex Status"), this);
    LblInQueue->setObjectName(QStringLiteral("LblInQueue"));
    LblInQueue->setGeometry(pixelRect({7740, 3780, 2595, 225}));

    ListSysex = new QListView(this);
    ListSysex->setObjectName(QStringLiteral("ListSysex"));
    ListSysex->setModel(&librarian_->model());
    ListSysex->setSelectionModel(&librarian_->selection());
    ListSysex->setSelectionMode(QAbstractItemView::SingleSelection);
    ListSysex->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListSysex->setUniformItemSizes(true);
    // An entry that holds a voice can be dragged to a slot of the five banks.
    ListSysex->setDragDropMode(QAbstractItemView::DragOnly);
    ListSysex->setGeometry(pixelRect({6480, 4320, 5145, 2955}));
    entryChoice_ = new EntryChoice(*ListSysex, *librarian_, this);
}

void MainWindow::buildCommandButtons()
{
    for (const ButtonSpec& spec : kButtons) {
        auto* button = new CommandButton(captionText(spec.caption), this);
        button->setObjectName(captionText(spec.name));
        button->setFont(captionFont());
        button->setGeometry(pixelRect(spec.place));
        button->setVisible(spec.visible);
        if (spec.face == Face::White)
            paintWhiteFace(button);
        if (spec.accessKey != 0) {
            button->setAccessKey(QLatin1Char(spec.accessKey));
            button->setToolTip(
                QStringLiteral("%1 (%2)").arg(button->text(), button->shortcut().toString(QKeySequence::NativeText)));
        }
        button->setAccessibleName(button->text());
        connect(button, &QPushButton::clicked, this,
                [this, command = spec.command, what = button->text()] { runCommand(what, command); });
        buttons_[spec.name] = button;
    }
    receiveButton_ = buttons_.at("CmdReceiveSysex");
    buttons_.at("CmdCompare")->setCheckable(true);
    buttons_.at("CmdPreview")->setCheckable(true);

    optima = new QCheckBox(this);
    optima->setObjectName(QStringLiteral("optima"));
    optima->setGeometry(pixelRect({10350, 1710, 195, 195}));
    QLabel* optimaCaption = makeCaption(this, "Label52", "Optimized Randomizing", {10620, 1530, 1110, 465});
    optimaCaption->setWordWrap(true);
    placeLabel(optimaCaption, {10620, 1530, 1110, 465});
}

// What a command changes is one step of the history.
void MainWindow::runCommand(const QString& what, void (MainWindow::*command)())
{
    session_->record(what, [this, command] { (this->*command)(); });
}

// The free stretch between "ABOUT" and "E X I T" holds Live; Play sits in the strip under the unknown parameters.
void MainWindow::buildLiveControls()
{
    live_ = new QCheckBox(this);
    live_->setObjectName(QStringLiteral("CheckLive"));
    live_->setGeometry(pixelRect({8880, 7590, 195, 195}));
    live_->setAccessibleName(QStringLiteral("Live"));
    live_->setToolTip(QStringLiteral("Live: every change of the panel goes to the keyboard at once"));
    makeCaption(this, "LabelLive", "Live", {9120, 7560, 0, 195});
    connect(live_, &QCheckBox::clicked, this, &MainWindow::setLive);

    play_ = new CommandButton(QStringLiteral("Play"), this);
    play_->setObjectName(QStringLiteral("CmdPlay"));
    play_->setFont(captionFont());
    play_->setGeometry(pixelRect({3195, 7650, 915, 465}));
    paintWhiteFace(play_);
    play_->setAccessibleName(QStringLiteral("Play the test note"));
    play_->setToolTip(QStringLiteral("Play: holds the test note (Ctrl+Space)"));
    connect(play_, &QPushButton::pressed, this, &MainWindow::playNote);
    connect(play_, &QPushButton::released, this, &MainWindow::stopNote);
}

// Tab walks the panel column by column, then the library, then the commands.
void MainWindow::buildKeyboardUse()
{
    std::vector<QWidget*> order = panel_.tabOrder();
    optima->setAccessibleName(QStringLiteral("Optimized Randomizing"));
    order.push_back(ListSysex);
    // Live and Play are walked where they stand: Play after Compare, Live after ABOUT.
    for (std::string_view name : kButtonTabOrder) {
        order.push_back(buttons_.at(name));
        if (name == "RANDOMIZATOR")
            order.push_back(optima);
        if (name == "CmdCompare")
            order.push_back(play_);
        if (name == "Command9")
            order.push_back(live_);
    }
    ListSysex->setAccessibleName(QStringLiteral("SYSEX MESSAGES LIST"));
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void MainWindow::buildHistoryActions()
{
    undo_ = new QAction(QStringLiteral("Undo"), this);
    undo_->setShortcuts(QKeySequence::Undo);
    redo_ = new QAction(QStringLiteral("Redo"), this);
    redo_->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    for (QAction* action : {undo_, redo_}) {
        action->setShortcutContext(Qt::WindowShortcut);
        action->setEnabled(false);
        addAction(action);
    }
    connect(undo_, &QAction::triggered, session_, &EditSession::undo);
    connect(redo_, &QAction::triggered, session_, &EditSession::redo);
}

// The session says what the panel shows; each change of a control is handed
// to it as one snapshot of the whole panel.
void MainWindow::bindSession()
{
    panel_.setChangeListener([this](const ControlSpec& control) { session_->controlChanged(control, panel_.snapshot()); });
    connect(session_, &EditSession::panelShown, this, [this](const PanelSnapshot& panel) { panel_.show(panel); });
    connect(session_, &EditSession::checksumShown, checksumm, &QLabel::setText);
    connect(session_, &EditSession::voiceChanged, this, &MainWindow::voiceChanged);
    connect(session_, &EditSession::comparingChanged, buttons_.at("CmdCompare"), &QPushButton::setChecked);
    connect(session_, &EditSession::historyChanged, this, [this] {
        EditHistory& history = session_->history();
        undo_->setEnabled(history.canUndo());
        redo_->setEnabled(history.canRedo());
        undo_->setText(QStringLiteral("Undo %1").arg(history.undoText()));
        redo_->setText(QStringLiteral("Redo %1").arg(history.redoText()));
    });
}

void MainWindow::bindLibrary()
{
    connect(librarian_, &Librarian::status, this, &MainWindow::setStatus);
    connect(librarian_, &Librarian::message, this, &MainWindow::showMessage);
    connect(librarian_, &Librarian::fileRefused, this, &MainWindow::refuseLoadedFile);
    connect(librarian_, &Librarian::received, this, [this](const QByteArray& bytes, const QString& line) {
        collectionLink_->noteRunVoice(bytes, line, VoiceOrigin::kReceived);
        keyboardMemory_->messageReceived(bytes);
    });
    // Whether they fill the slots is the slots' own state.
    connect(librarian_, &Librarian::received, voiceSlots_, &VoiceSlots::received);
    connect(entryChoice_, &EntryChoice::chosen, this, [this](int row) {
        if (!session_->applying())
            entryChosen(row);
    });
    // Queued, so that messages arriving together are all waiting when the
    // library takes them, and are taken in one go.
    connect(&ports_->input(), &midi::MidiInput::MessageReceived, this,
            [this] { session_->record(QStringLiteral("Receive SysEx"), [this] { librarian_->takeReceived(); }); },
            Qt::QueuedConnection);
    // What arrived cut short is never stored; the user hears of it all the same.
    connect(&ports_->input(), &midi::MidiInput::MessageCutShort, this,
            [this] { setStatus(QStringLiteral(" Cut-short sysex dropped")); });
}

void MainWindow::bindLink()
{
    connect(link_, &KeyboardLink::sendFinished, this, [this](const QString& status) { setStatus(status); });
    connect(link_, &KeyboardLink::stateChanged, this, &MainWindow::linkStateChanged);
}

void MainWindow::bindShell()
{
    connect(shell_, &Shell::deviceNews, this, &MainWindow::setStatus);
    connect(shell_, &Shell::outputChanging, link_, &KeyboardLink::outputChanging);
    connect(shell_, &Shell::outputChanged, link_, &KeyboardLink::outputChanged);
    connect(shell_, &Shell::setupLoaded, this, [this](SetupWindow& setup) {
        setup.setSetupOptions(kept_.value().setup);
        connect(&setup, &SetupWindow::okPressed, this, [this, &setup] { takeSetupOptions(setup.setupOptions()); });
    });
}

void MainWindow::takeSetupOptions(const SetupOptions& options)
{
    kept_.change([&options](Choices& choices) { choices.setup = options; });
    link_->setOptions(options);
}

void MainWindow::startUp()
{
    InspForm_->turnOff();
    shell_->startUp();
}

bool MainWindow::restoreKeptGeometry()
{
    return seams_.settings && restoreGeometry(kept_.value().windowGeometry);
}

void MainWindow::keepGeometry()
{
    kept_.change([geometry = saveGeometry()](Choices& choices) { choices.windowGeometry = geometry; });
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    silenceNote();
    keepRunVoices();
    keepGeometry();
    shell_->closeMainWindow();
    QWidget::closeEvent(event);
}

// A note never outlasts the window's attention: leaving the window ends it.
void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && link_)
        silenceNote();
    QWidget::changeEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the program passes here (for Ctrl+Space): the cheap tests come first.
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this && testNoteKey(event))
            return true;
    }
    // Receiving lasts while "Receive SysEx" holds the focus.
    if (type == QEvent::FocusOut && watched == receiveButton_)
        librarian_->stopReceiving();
    return QWidget::eventFilter(watched, event);
}

// Ctrl+Space holds the test note wherever the focus is in the window; the
// key's own repeats while held are no new notes.
bool MainWindow::testNoteKey(QEvent* event)
{
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Space)
        return false;
    if (event->type() == QEvent::KeyPress && key->modifiers() == Qt::ControlModifier) {
        if (!key->isAutoRepeat())
            link_->pressNoteByKey();
        return true;
    }
    if (event->type() == QEvent::KeyRelease && link_->noteHeldByKey()) {
        if (!key->isAutoRepeat())
            link_->releaseNoteByKey();
        return true;
    }
    return false;
}

void MainWindow::setStatus(const QString& text)
{
    LblInQueue->setText(text);
    // Commands that go on working show their progress at once.
    if (LblInQueue->isVisible())
        LblInQueue->repaint();
}

void MainWindow::showMessage(const QString& text)
{
    if (seams_.showMessage)
        seams_.showMessage(text);
    else
        QMessageBox::warning(this, windowTitle(), text, QMessageBox::Ok);
}

std::optional<int> MainWindow::appendEntry(const QString& line, std::string text)
{
    return librarian_->append(line, std::move(text));
}

Notice& MainWindow::errDialog()
{
    if (!ErrDialog)
        ErrDialog = new Notice(errDialogLayout(), this, seams_.noticeAutoClose);
    return *ErrDialog;
}

Notice& MainWindow::errRandom()
{
    if (!ErrRandom) {
        ErrRandom = new Notice(errRandomLayout(), this, seams_.noticeAutoClose);
        // With no message to work on, the user is led to open one.
        ErrRandom->setFollowUp([this] { runCommand(QStringLiteral("Open SysEx"), &MainWindow::openSysex); });
    }
    return *ErrRandom;
}

bool MainWindow::inspectorOn() const
{
    return InspForm_->isOn();
}

}  // namespace velmora

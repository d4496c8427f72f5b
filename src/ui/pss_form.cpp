/*
 * Builds and runs the main window's own side: the library area, the command buttons, hidden
 * controls, the undo history and the keyboard order, all placed from twips tables and converted to
 * pixels. Each button in kButtons is made, looked up by name in buttons_, and wired so its click
 * runs its PSSForm command inside recordChange, making every command one history step. The
 * constructor's order matters: the library, buttons and hidden controls must exist before
 * PortControl and Shell are made over the window, and the history captures its first state only
 * after everything is built. One application-wide event filter handles the test-note key, ends
 * receiving when "Receive SysEx" loses the focus, and notes the selection before each press on the
 * list.
 */
#include "pss_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QUndoStack>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSettings>

#include "command_button.h"
#include "inspector_window.h"
#include "library_model.h"
#include "midi/live_sender.h"
#include "midi/loopback_backend.h"
#include "midi/test_note.h"
#include "notices.h"
#include "port_control.h"
#include "proportional_scaler.h"
#include "shell.h"
#include "status_line.h"
#include "twips.h"
#include "window_place.h"

namespace velmora {
namespace {

// The restored window's client area.
constexpr int kFormWidth = 11880, kFormHeight = 8265;

// Settings key under which saveGeometry's bytes are kept between runs.
const QString kGeometryKey = QStringLiteral("window/geometry");

// White buttons get paintWhiteFace; WindowColour buttons keep the window's default face.
enum class Face { White, WindowColour };

using Command = void (PSSForm::*)();

// One row per button: the name is its object name and its key in buttons_, the place is in twips,
// and an accessKey of 0 gives no shortcut and no tooltip.
struct ButtonSpec {
    std::string_view name;
    std::string_view caption;
    TwipsRect place;
    Command command;
    char accessKey;  // Alt and this letter press the button
    Face face = Face::White;
    bool visible = true;  // hidden buttons stand for commands that other commands run
};

// Every name that buttons_.at looks up later (tab order, CmdReceiveSysex, CmdCompare, CmdPreview)
// must be here, or at throws std::out_of_range. Of the 19 rows, the 2 hidden ones are left out of
// kButtonTabOrder, which is why it holds 17.
const std::array kButtons{
    ButtonSpec{"Command6", "Inspector On/Off", {6660, 1440, 1095, 495}, &PSSForm::toggleInspector, 'T'},
    ButtonSpec{"Command2", "Send from Editor", {7920, 1440, 1095, 495}, &PSSForm::sendFromEditor, 'F'},
    ButtonSpec{"RANDOMIZATOR", "Randomize and Send", {9180, 1440, 1095, 495}, &PSSForm::randomizeAndSend, 'A'},
    ButtonSpec{"Command5", "Open SysEx", {7020, 2520, 1215, 495}, &PSSForm::openSysex, 'O'},
    ButtonSpec{"command4", "Save SysEx", {8460, 2520, 1215, 495}, &PSSForm::saveSysex, 'S'},
    ButtonSpec{"Command1", "Editor to Message", {9900, 2520, 1215, 495}, &PSSForm::editorToMessage, 'M'},
    ButtonSpec{"CmdReceiveSysex", "Receive SysEx", {7020, 3150, 1215, 495}, &PSSForm::receiveSysex, 'R',
               Face::WindowColour},
    ButtonSpec{"CmdSendSysex", "Send SysEx", {8460, 3150, 1245, 495}, &PSSForm::sendSysex, 'D', Face::WindowColour},
    ButtonSpec{"Command7", "Clear List", {9900, 3150, 1215, 495}, &PSSForm::clearList, 'L'},
    ButtonSpec{"Command8", "SETUP", {6390, 7470, 1095, 465}, &PSSForm::showSetup, 'U'},
    ButtonSpec{"Command9", "ABOUT", {7650, 7470, 1095, 465}, &PSSForm::showAbout, 'B'},
    ButtonSpec{"commExit", "E X I T", {10620, 7470, 1095, 465}, &PSSForm::exitNow, 'X'},
    ButtonSpec{"copytoed", "message to editor", {1440, 8010, 1215, 495}, &PSSForm::messageToEditor, 0, Face::White,
               false},
    ButtonSpec{"Command3", "Inspector", {270, 8010, 1095, 495}, &PSSForm::refreshInspector, 0, Face::White, false},
    // The strip under the unknown parameters, free in the window's layout.
    ButtonSpec{"CmdInitVoice", "Init Voice", {180, 7650, 915, 465}, &PSSForm::initVoice, 'I'},
    ButtonSpec{"CmdNewEntry", "New Entry", {1185, 7650, 915, 465}, &PSSForm::newEntry, 'N'},
    ButtonSpec{"CmdCompare", "Compare", {2190, 7650, 915, 465}, &PSSForm::compare, 'C'},
    // "Voices": the lasting voice collection; a button this narrow has no room for the longer word.
    ButtonSpec{"CmdCollection", "Voices", {4200, 7650, 915, 465}, &PSSForm::showCollection, 'V'},
    ButtonSpec{"CmdPreview", "Preview", {5205, 7650, 915, 465}, &PSSForm::togglePreview, 'P'},
};

// The order in which Tab walks the buttons after the panel: the library, then the commands.
constexpr std::array<std::string_view, 17> kButtonTabOrder{
    "Command5", "command4", "Command1", "CmdReceiveSysex", "CmdSendSysex", "Command7",
    "Command6", "Command2", "RANDOMIZATOR", "CmdInitVoice", "CmdNewEntry", "CmdCompare",
    "CmdCollection", "CmdPreview", "Command8", "Command9", "commExit",
};

// The frame around the library area, from 6390,2070 to 11700,7380.
constexpr std::array<std::pair<std::string_view, TwipsRect>, 4> kLibraryFrame{{
    {"Line2", {6390, 2070, 5310, 15}},
    {"Line3", {6390, 7380, 5310, 15}},
    {"Line4", {6390, 2070, 15, 5310}},
    {"Line5", {11700, 2070, 15, 5325}},
}};

}  // namespace

// Members start in declaration order, and seams_ is declared before CMDialog1, so the file dialog
// reads seams that have already been moved in.
PSSForm::PSSForm(WindowSeams seams, QWidget* parent)
    : QWidget(parent), seams_(std::move(seams)), CMDialog1(this, seams_.chooseFile, seams_.settings.get()), panel_(this),
      library_(new LibraryModel(this)), receiveStatus_(QStringLiteral(" Receiving data..."))
{
    setObjectName(QStringLiteral("PSSForm"));
    setWindowTitle(QStringLiteral("VELMORA"));
    // Children are placed in twips against this size, and the scaler made at the end takes it as
    // its design size.
    resize(pixels(kFormWidth), pixels(kFormHeight));
    paintWhite(this);
    // Empty seams are filled here so that later code can use the backend and random source without
    // checking.
    if (!seams_.midiBackend)
        seams_.midiBackend = std::make_shared<midi::LoopbackBackend>();
    if (!seams_.randomSource)
        seams_.randomSource = std::make_unique<SeededSource>();
    checksumm = panel_.checksumLabel();
    buildLibraryArea();
    buildCommandButtons();
    buildHiddenControls();
    // Made after the controls it works on; its messages go through showMessage, so a test's
    // showMessage seam sees them.
    ports_ = new PortControl(*this, seams_.midiBackend, [this](const QString& text) { showMessage(text); });
    // The shell needs ports_, so it must come second.
    shell_ = new Shell(*this, *ports_, seams_.settings.get());
    connect(shell_, &Shell::deviceNews, this, &PSSForm::setStatus);
    connectList();
    connectPorts();
    buildHistory();
    buildLiveEditing();
    buildKeyboardUse();
    // Ctrl+Space whichever control has the focus, the focus leaving "Receive
    // SysEx", and presses on the list: all through eventFilter.
    qApp->installEventFilter(this);
    // Resized or maximized, the whole panel and library grow with the window.
    new ProportionalScaler(*this, size());
}

// Tab walks the panel column by column, then the library, then the commands.
void PSSForm::buildKeyboardUse()
{
    std::vector<QWidget*> order = panel_.tabOrder();
    // The randomizing checkbox joins the order right after RANDOMIZATOR, as the loop below does.
    optima->setAccessibleName(QStringLiteral("Optimized Randomizing"));
    order.push_back(ListSysex);
    for (std::string_view name : kButtonTabOrder) {
        order.push_back(buttons_.at(name));
        if (name == "RANDOMIZATOR")
            order.push_back(optima);
    }
    ListSysex->setAccessibleName(QStringLiteral("SYSEX MESSAGES LIST"));
    // Links neighbours pairwise: with three widgets, calls go 0→1, then 1→2.
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void PSSForm::buildHistory()
{
    history_ = new QUndoStack(this);
    // Beyond 500 steps, the oldest ones are dropped.
    history_->setUndoLimit(500);
    QAction* undo = history_->createUndoAction(this);
    undo->setShortcuts(QKeySequence::Undo);
    QAction* redo = history_->createRedoAction(this);
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    for (QAction* action : {undo, redo}) {
        // With WindowShortcut the keys work from any control in this window, but only after
        // addAction hands the actions to the window.
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    panel_.setChangeListener([this](const ControlSpec& control) { panelChanged(control); });
    // Entries added from outside any command (tests, later windows) are part of every state after them.
    connect(library_, &LibraryModel::modelReset, this, &PSSForm::libraryChangedOutsideHistory);
    connect(library_, &LibraryModel::rowsInserted, this, &PSSForm::libraryChangedOutsideHistory);
    connect(library_, &LibraryModel::rowsRemoved, this, &PSSForm::libraryChangedOutsideHistory);
    connect(library_, &LibraryModel::dataChanged, this, &PSSForm::libraryChangedOutsideHistory);
    // The baseline that the first recorded change is compared against; Compare's reference starts
    // from the same state.
    recorded_ = captureState();
    reference_ = recorded_;
}

PSSForm::~PSSForm() = default;

void PSSForm::startUp()
{
    // -1 means the Inspector is off; toggleInspector flips it to 1.
    inspbrojac = -1;
    receiveStatus_ = QStringLiteral(" Receiving data...");
    shell_->startUp();
}

bool PSSForm::restoreKeptGeometry()
{
    // False with no settings, or when the kept bytes are missing or invalid, since restoreGeometry
    // rejects empty data.
    return seams_.settings && restoreGeometry(seams_.settings->value(kGeometryKey).toByteArray());
}

void PSSForm::keepGeometry()
{
    if (seams_.settings)
        seams_.settings->setValue(kGeometryKey, saveGeometry());
}

void PSSForm::closeEvent(QCloseEvent* event)
{
    // Same order as exitNow: end the note while the ports still exist, and keep the run's voices
    // and geometry before the shell closes.
    silenceNote();
    keepRunVoices();
    keepGeometry();
    shell_->closeMainWindow();
    QWidget::closeEvent(event);
}

// A note sounding on the old output would never end once the port changes.
void PSSForm::showSetup()
{
    silenceNote();
    shell_->showSetup();
    // The port may have changed in setup, so the live sender starts over.
    liveSender_->reset();
}

void PSSForm::showAbout()
{
    shell_->showAbout();
}

void PSSForm::exitNow()
{
    silenceNote();
    keepRunVoices();
    keepGeometry();
    shell_->exitNow();
}

void PSSForm::buildLibraryArea()
{
    makeCaption(this, "Label25", "LIBRARY", {8640, 2160, 825, 195})->setAlignment(Qt::AlignCenter);
    makeCaption(this, "Label27", "SYSEX MESSAGES LIST", {8010, 4050, 2145, 195});
    for (const auto& [name, place] : kLibraryFrame) {
        auto* line = new QFrame(this);
        line->setObjectName(captionText(name));
        // The orientation follows the shape: Line4 is 15 wide by 5310 tall, so it is a VLine;
        // Line2 is the reverse, so it is an HLine.
        line->setFrameShape(place.height > place.width ? QFrame::VLine : QFrame::HLine);
        line->setGeometry(pixelRect(place));
    }

    LblInQueue = new StatusLine(QStringLiteral(" MIDI Sysex Status"), this);
    LblInQueue->setObjectName(QStringLiteral("LblInQueue"));
    LblInQueue->setGeometry(pixelRect({7740, 3780, 2595, 225}));

    ListSysex = new QListView(this);
    ListSysex->setObjectName(QStringLiteral("ListSysex"));
    ListSysex->setModel(library_);
    // With single selection, selectedEntry sees at most one row.
    ListSysex->setSelectionMode(QAbstractItemView::SingleSelection);
    ListSysex->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListSysex->setUniformItemSizes(true);
    ListSysex->setGeometry(pixelRect({6480, 4320, 5145, 2955}));
}

void PSSForm::buildCommandButtons()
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
            // Qt's key codes for letters equal their upper-case ASCII, so 'O' becomes Key_O; the
            // tooltip then reads something like "Open SysEx (Alt+O)".
            const QKeySequence key(QKeyCombination(Qt::AltModifier, Qt::Key(spec.accessKey)));
            button->setShortcut(key);
            button->setToolTip(QStringLiteral("%1 (%2)").arg(button->text(), key.toString(QKeySequence::NativeText)));
        }
        button->setAccessibleName(button->text());
        // What a command changes is one step of the history.
        connect(button, &QPushButton::clicked, this, [this, command = spec.command, what = button->text()] {
            recordChange(what, [this, command] { (this->*command)(); });
        });
        // The string_view keys point into kButtons' static literals, so they stay valid for the
        // window's life.
        buttons_[spec.name] = button;
    }
    // Kept so the event filter can compare a focus-out target without a map lookup.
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

void PSSForm::buildHiddenControls()
{
    // The message view: never shown, it holds the text of the message last
    // built or shown; each write of it is stored in the selected entry.
    TextSysex = new QPlainTextEdit(QStringLiteral("SysEx View\r\n"), this);
    TextSysex->setObjectName(QStringLiteral("TextSysex"));
    TextSysex->setGeometry(pixelRect({2610, 8100, 5115, 765}));
    TextSysex->hide();
}

// Choosing an entry decodes it, and so does clicking the entry that is
// selected already. A click on empty space leaves nothing selected, and then
// no command has an entry to act on.
void PSSForm::connectList()
{
    // Decodes only a row that differs from the last one shown, and never while the history is
    // putting a state back; lastSelected_ updates either way. Going from -1 to row 2 decodes row
    // 2, while clearing to -1 decodes nothing.
    connect(ListSysex->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const int row = selectedEntry();
        const bool another = row != lastSelected_;
        lastSelected_ = row;
        if (row >= 0 && another && !applying_)
            entryClicked(row);
    });
    // Decodes again only when the clicked row was already selected before the press, because a
    // click that newly selects a row has been decoded by selectionChanged.
    connect(ListSysex, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.row() == selectedBeforePress_ && index.row() == selectedEntry())
            entryClicked(index.row());
    });
}

bool PSSForm::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the program passes here (for Ctrl+Space): the cheap tests come first.
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        // Only keys aimed at this window's own widgets can play the test note; consuming the event
        // stops it from reaching the widget.
        if (widget && widget->window() == this && testNoteKey(event))
            return true;
    }
    // Receiving lasts while "Receive SysEx" holds the focus.
    if (type == QEvent::FocusOut && watched == receiveButton_)
        stopReceiving();
    if (type == QEvent::MouseButtonPress && watched == ListSysex->viewport())
        selectedBeforePress_ = selectedEntry();
    return QWidget::eventFilter(watched, event);
}

int PSSForm::selectedEntry() const
{
    const QModelIndexList selected = ListSysex->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.constFirst().row();
}

void PSSForm::selectEntry(int row)
{
    QItemSelectionModel* selection = ListSysex->selectionModel();
    // Any row outside 0..count-1, such as a row equal to count, clears the selection instead.
    if (row < 0 || row >= library_->count()) {
        selection->clear();
        return;
    }
    // Going through the selection model fires selectionChanged, so a newly chosen row decodes just
    // as a click would.
    selection->setCurrentIndex(library_->index(row), QItemSelectionModel::ClearAndSelect);
}

void PSSForm::setStatus(const QString& text)
{
    LblInQueue->setText(text);
}

std::optional<int> PSSForm::appendEntry(const QString& line, std::string text)
{
    const std::optional<int> row = library_->append(line, std::move(text));
    // The model returns no row when it is full; the caller gets nullopt as well.
    if (!row)
        setStatus(QStringLiteral(" Library full: Clear List first"));
    return row;
}

Notice& PSSForm::errDialog()
{
    // Created at first use and parented to this window; its auto-close time comes from the seams.
    if (!ErrDialog)
        ErrDialog = new Notice(errDialogLayout(), this, seams_.noticeAutoClose);
    return *ErrDialog;
}

Notice& PSSForm::errRandom()
{
    if (!ErrRandom) {
        ErrRandom = new Notice(errRandomLayout(), this, seams_.noticeAutoClose);
        // With no message to work on, the user is led to open one.
        ErrRandom->setFollowUp([this] { recordChange(QStringLiteral("Open SysEx"), [this] { openSysex(); }); });
    }
    return *ErrRandom;
}

void PSSForm::showMessage(const QString& text)
{
    if (seams_.showMessage)
        seams_.showMessage(text);
    else
        QMessageBox::warning(this, windowTitle(), text, QMessageBox::Ok);
}

void PSSForm::toggleInspector()
{
    // Negation swaps -1 and 1, which are the only values startUp and this toggle ever give it.
    inspbrojac = static_cast<std::int16_t>(-inspbrojac);
    refreshInspector();
}

void PSSForm::refreshInspector()
{
    // Created at first use; its fields are refreshed from the voice buffer even when it is hidden.
    if (!InspForm_)
        InspForm_ = new InspForm(this);
    InspForm_->showFields(voiceBuffer_);
    if (inspbrojac == 1)
        InspForm_->show();
    else
        InspForm_->hide();
}

}  // namespace velmora

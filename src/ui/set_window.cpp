/*
 * Shows and edits five voice slots, one per user bank, and sends them, their kept sets and
 * arbitrary files to the keyboard. Each slot is drawn by a SlotBox frame whose handlers call back
 * into SetWindow, so clicks, drags and drops become calls on the shared VoiceSlots, whose changed
 * signal redraws every box through showSlots. Sends are turned into PacedItem lists and handed to
 * PacedSender; its itemStarted, itemFinished and finished signals drive the progress bar and
 * status line, with run_ recording whether the current run is a set or a file. Named sets go
 * through KeptSets, recording through Recorder, and every dialog, the panel voice and the keyboard
 * record come through seams_ when a seam is given.
 */
#include "set_window.h"

#include <utility>

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "collection/dump_identity.h"
#include "collection/set_files.h"
#include "collection/voice_collection.h"
#include "collection/voice_drag.h"
#include "dropped_files.h"
#include "editor/kept_sets.h"
#include "editor/librarian.h"
#include "editor/paced_sender.h"
#include "editor/recorder.h"
#include "library/entry_send.h"
#include "library/hex_text.h"
#include "library/syx_file.h"
#include "library/syx_messages.h"
#include "midi/byte_views.h"
#include "window_place.h"

namespace velmora {

namespace {

// A slot dragged to another place in this window.
constexpr const char* kSlotMime = "application/x-velmora-slot";
// A file to send is read up to this size: a great many dumps, and no accident.
constexpr std::size_t kLargestFileToSend = std::size_t{16} << 20;
// What Send File waits after each message beyond its cable time, unless the user sets another pause.
constexpr int kDefaultFilePauseMs = 20;

// Slots are counted from 0 but shown from 1: slot 0 reads "BANK 1".
QString slotCaption(int slot)
{
    return QStringLiteral("BANK %1").arg(slot + 1);
}

// Only this window's own slot format counts, and only when it parses as an integer from 0 to
// kSlots - 1: "3" gives 3, while "7", "-1" or "x" give nullopt, so a foreign or malformed payload
// is treated as no slot drag at all.
std::optional<int> draggedSlot(const QMimeData* mime)
{
    if (!mime || !mime->hasFormat(QString::fromLatin1(kSlotMime)))
        return std::nullopt;
    bool ok = false;
    const int slot = mime->data(QString::fromLatin1(kSlotMime)).toInt(&ok);
    return ok && slot >= 0 && slot < VoiceSlots::kSlots ? std::optional<int>(slot) : std::nullopt;
}

// Voices carried as dragged voices win; local files are read for voices only when the drag carried
// none, and either way their order is kept.
std::vector<SlotVoice> voicesOfDrag(const QMimeData* mime)
{
    std::vector<SlotVoice> voices;
    for (const DraggedVoice& voice : draggedVoices(mime))
        voices.push_back({voice.dump, voice.name, voice.collectionId});
    return voices.empty() ? VoiceSlots::voicesOfFiles(localFiles(mime)) : voices;
}

// A slot's voice as Send SysEx sends an entry for its bank: the dump
// renumbered for the bank, then the bank's program change.
PacedItem slotSend(int slot, const SlotVoice& voice)
{
    // Banks are numbered from 1, so slot 0's dump is renumbered for bank 1; the slot becomes the
    // item's tag, which itemStarted later turns back into a slot number.
    const QByteArray dump = dumpForBank(voice.dump, slot + 1);
    return {slot, asQBytes(entrySend(asPlainBytes(dump), slot).bytes)};
}

}  // namespace

// A place that takes drops: a slot, or the place that empties one.
class SlotBox : public QFrame {
public:
    // A default-constructed handler means "do nothing" for pressed, doubleClicked and voice, which
    // are checked before each call; dropped is called without a check in dropEvent, so each box
    // must be given one.
    struct Handlers {
        std::function<void()> pressed;
        std::function<void()> doubleClicked;
        std::function<void(const QMimeData*, Qt::KeyboardModifiers)> dropped;
        std::function<std::optional<SlotVoice>()> voice;  // what a drag from here carries
    };

    // A negative slot marks the emptying box: it takes no focus, and its name label wraps instead
    // of being cut short.
    SlotBox(int slot, Handlers handlers, QWidget* parent) : QFrame(parent), slot_(slot), handlers_(std::move(handlers))
    {
        setAcceptDrops(true);
        setFrameShape(QFrame::StyledPanel);
        // Tab reaches every slot; a slot with the focus is the one the keys act on.
        setFocusPolicy(slot >= 0 ? Qt::StrongFocus : Qt::NoFocus);
        auto* layout = new QVBoxLayout(this);
        // Labels stack top to bottom as title, name, detail, outcome; all but the name label wrap.
        for (QLabel** label : {&title_, &name_, &detail_, &outcome_}) {
            *label = new QLabel(this);
            (*label)->setWordWrap(label != &name_);
            layout->addWidget(*label);
        }
        QFont bold = title_->font();
        bold.setBold(true);
        title_->setFont(bold);
        // The stretch keeps the labels at the top however tall the box grows.
        layout->addStretch(1);
        setMinimumSize(130, 110);
    }

    // The selected box is drawn sunken with a two-pixel line, the rest raised with one.
    void show(const QString& title, const QString& name, const QString& detail, const QString& outcome, bool selected)
    {
        title_->setText(title);
        // A voice's long name stays on one line, cut short, and is read whole in the tooltip.
        name_->setText(slot_ < 0 ? name : name_->fontMetrics().elidedText(name, Qt::ElideRight, std::max(60, width() - 16)));
        name_->setWordWrap(slot_ < 0);
        name_->setToolTip(name);
        // Kept uncut so that nameShown gives the whole name even when the label shows it
        // shortened.
        fullName_ = name;
        detail_->setText(detail);
        outcome_->setText(outcome);
        setFrameShadow(selected ? QFrame::Sunken : QFrame::Raised);
        setLineWidth(selected ? 2 : 1);
    }
    QString nameShown() const { return fullName_; }

protected:
    // Reaching a slot with Tab selects it just as a click does, so the keys then act on that slot.
    void focusInEvent(QFocusEvent* event) override
    {
        if (handlers_.pressed)
            handlers_.pressed();
        QFrame::focusInEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            // Kept so that mouseMoveEvent can tell a drag from a shaky click.
            pressedAt_ = event->position().toPoint();
            if (handlers_.pressed)
                handlers_.pressed();
        }
        QFrame::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // A drag starts only with the left button held, a voice handler present, and a move of at
        // least the platform's drag distance from the press; the emptying box has no voice handler
        // and so never starts one.
        if (!(event->buttons() & Qt::LeftButton) || !handlers_.voice ||
            (event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance())
            return;
        const std::optional<SlotVoice> voice = handlers_.voice();
        // An empty slot yields no voice and so cannot be dragged.
        if (!voice)
            return;
        auto* mime = new QMimeData;
        // The voice goes in as a dragged voice so other targets can take a copy, and the slot
        // number in this window's own format so a drop here can swap or move instead.
        putDraggedVoices(*mime, {{voice->dump, voice->name, voice->collectionId}});
        mime->setData(QString::fromLatin1(kSlotMime), QByteArray::number(slot_));
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        // exec runs the drag to its end before returning; the drag is parented to this box, and
        // the mime data is handed to the drag.
        drag->exec(Qt::MoveAction | Qt::CopyAction);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (handlers_.doubleClicked)
            handlers_.doubleClicked();
        QFrame::mouseDoubleClickEvent(event);
    }
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        const QMimeData* mime = event->mimeData();
        // Only drags that dropMime can use are accepted; anything else is left unaccepted, so no
        // drop follows.
        if (draggedSlot(mime) || !draggedVoices(mime).empty() || !localFiles(mime).isEmpty())
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override
    {
        // Modifiers are read at drop time, so Shift held on release picks a move over a swap.
        handlers_.dropped(event->mimeData(), event->modifiers());
        event->acceptProposedAction();
    }

private:
    int slot_;
    Handlers handlers_;
    // Press position in box coordinates, compared against each later move.
    QPoint pressedAt_;
    QLabel* title_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* detail_ = nullptr;
    QLabel* outcome_ = nullptr;
    // The whole name as last given to show, before any eliding.
    QString fullName_;
};

SetWindow::SetWindow(VoiceSlots& five, PacedSender& sender, Recorder& recorder, KeptSets& sets, SetWindowSeams seams,
                     QWidget* parent)
    : QWidget(parent, Qt::Window), slots_(five), sender_(sender), recorder_(recorder), kept_(sets),
      seams_(std::move(seams))
{
    setObjectName(QStringLiteral("SetWindow"));
    setWindowTitle(tr("Banks: the five user voices"));
    // The widgets must exist before the connections below, which use receiveInto_, sets_, record_
    // and recordStatus_.
    buildWindow();
    connect(&slots_, &VoiceSlots::changed, this, &SetWindow::showSlots);
    connect(&slots_, &VoiceSlots::receivedInto, this, [this](int slot) {
        setStatus(tr("A voice received for bank %1 is in slot %1 (Undo gives back what was there)").arg(slot + 1));
    });
    // Keeps the check box in step when the fill-from-received setting changes anywhere else.
    connect(&slots_, &VoiceSlots::fillsFromReceivedChanged, receiveInto_, &QCheckBox::setChecked);
    // A changed collection rebuilds the list while keeping the set named in it chosen when it
    // still exists.
    connect(&kept_, &KeptSets::changed, this, [this] { listSets(sets_->currentText()); });
    connect(&sender_, &PacedSender::itemStarted, this, &SetWindow::itemStarted);
    connect(&sender_, &PacedSender::itemFinished, this, &SetWindow::itemFinished);
    connect(&sender_, &PacedSender::finished, this, &SetWindow::sendFinished);
    // Shared by progress and by growing losses, so both show the same counts and losses line.
    const auto showRecording = [this] {
        recordStatus_->setText(tr("Recording: %1 messages, %2 bytes").arg(recorder_.messages()).arg(recorder_.bytes()) +
                               Recorder::lossesText(recorder_.losses()));
    };
    connect(&recorder_, &Recorder::progress, this, showRecording);
    connect(&recorder_, &Recorder::lossesGrew, this, showRecording);
    connect(&recorder_, &Recorder::failed, this, [this](const QString& why) { showMessage(why); });
    // The button goes back to its starting caption here, not in toggleRecording, so a recording
    // that ends by itself also restores it.
    connect(&recorder_, &Recorder::stopped, this, [this](int messages, qint64 bytes, const QString& path) {
        record_->setText(tr("&Record..."));
        recordStatus_->setText(tr("Recorded %1 messages (%2 bytes) to %3").arg(messages).arg(bytes).arg(path) +
                               Recorder::lossesText(recorder_.losses()));
    });
    // First drawing of the slots and the set list, which the signals only redo on change.
    showSlots();
    listSets();
}

SetWindow::~SetWindow() = default;

void SetWindow::buildWindow()
{
    // Rows run top to bottom: slots, send row, set row, file row, status line, keyboard row.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildSlots());
    layout->addWidget(buildSendRow());
    layout->addWidget(buildSetRow());
    layout->addWidget(buildFileRow());
    // The status label must exist before anything calls setStatus, including the check just below.
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    layout->addWidget(status_);
    // Below everything written before it, so that each of those keeps its place.
    layout->addWidget(buildKeyboardRow());
    if (!kept_.available())
        setStatus(tr("No collection: sets cannot be kept in this run"));
    fitWithinScreen(*this);
}

// Below the written rows: the keyboard cannot be asked what it holds, so the program says what it sent.
QWidget* SetWindow::buildKeyboardRow()
{
    auto* area = new QWidget(this);
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    onKeyboard_ = new QLabel(area);
    onKeyboard_->setObjectName(QStringLiteral("onKeyboard"));
    // Selectable so the listing can be copied out.
    onKeyboard_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* fill = new QPushButton(tr("Slots from Key&board"), area);
    fill->setObjectName(QStringLiteral("slotsFromKeyboard"));
    fill->setToolTip(tr("Fill the five slots with what each bank was last sent"));
    connect(fill, &QPushButton::clicked, this, &SetWindow::slotsFromKeyboard);
    row->addWidget(onKeyboard_, 1);
    // The button keeps to the top beside the several lines of bank text.
    row->addWidget(fill, 0, Qt::AlignTop);
    showKeyboard();
    return area;
}

QString SetWindow::keyboardText() const
{
    // Without a keyboardBanks seam the list is empty and every bank reads as not known.
    const QList<KeyboardBank> banks = seams_.keyboardBanks ? seams_.keyboardBanks() : QList<KeyboardBank>{};
    QStringList lines{tr("On the keyboard, as last sent from here:")};
    for (int bank = 1; bank <= VoiceSlots::kSlots; ++bank) {
        // Each bank from 1 to 5 takes the first entry with that bank number; entries for other
        // numbers are never shown.
        const auto held = std::ranges::find(banks, bank, &KeyboardBank::bank);
        if (held == banks.end()) {
            lines << tr("BANK %1: not known").arg(bank);
            continue;
        }
        const QString name = held->name.isEmpty() ? tr("a voice not in the collection") : held->name;
        // Local time to the minute.
        const QString when = held->at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        // A received voice is worded as heard from an output; any other how is shown as given,
        // followed by time and output.
        lines << (held->how == QLatin1String("received")
                      ? tr("BANK %1: %2 (heard %3 from %4)").arg(bank).arg(name, when, held->output)
                      : tr("BANK %1: %2 (%3 %4 to %5)").arg(bank).arg(name, held->how, when, held->output));
    }
    return lines.join(QLatin1Char('\n'));
}

void SetWindow::showKeyboard()
{
    if (onKeyboard_)
        onKeyboard_->setText(keyboardText());
}

void SetWindow::slotsFromKeyboard()
{
    // Same source as keyboardText, so the slots get exactly what the listing shows.
    const QList<KeyboardBank> banks = seams_.keyboardBanks ? seams_.keyboardBanks() : QList<KeyboardBank>{};
    if (banks.isEmpty())
        return setStatus(tr("Nothing is known of the keyboard yet: nothing was sent to it from here"));
    // Starting from the current slots means banks with no record keep their present voices.
    VoiceSlots::Voices voices = slots_.voices();
    for (const KeyboardBank& held : banks)
        voices.at(static_cast<std::size_t>(held.bank - 1)) = SlotVoice{held.dump, held.name.isEmpty() ? tr("BANK %1").arg(held.bank) : held.name};
    // One putAll for all five, labelled for undo; false comes back when the slots already hold
    // this.
    if (slots_.putAll(voices, tr("Slots from keyboard")))
        setStatus(tr("The slots hold what the keyboard was last sent"));
    else
        setStatus(tr("The slots hold that already"));
}

QWidget* SetWindow::buildSlots()
{
    auto* area = new QWidget(this);
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    for (int slot = 0; slot < VoiceSlots::kSlots; ++slot) {
        auto* column = new QVBoxLayout;
        // Each handler captures its own slot by value, so the closures stay right after the loop
        // ends.
        SlotBox::Handlers handlers{
            [this, slot] { selectSlot(slot); },
            [this, slot] {
                if (const auto& voice = slots_.at(slot))
                    emit decodeRequested(voice->dump);
            },
            [this, slot](const QMimeData* mime, Qt::KeyboardModifiers modifiers) { dropMime(slot, mime, modifiers); },
            [this, slot] { return slots_.at(slot); },
        };
        auto* box = new SlotBox(slot, std::move(handlers), area);
        box->setObjectName(QStringLiteral("slot%1").arg(slot + 1));
        box->setAccessibleName(slotCaption(slot));
        // boxes_ and slotCommands_ are both filled in slot order, so index N is slot N in both.
        boxes_[static_cast<std::size_t>(slot)] = box;
        column->addWidget(box, 1);
        auto* fromPanel = new QPushButton(tr("Panel to slot %1").arg(slot + 1), area);
        fromPanel->setObjectName(QStringLiteral("panelToSlot%1").arg(slot + 1));
        connect(fromPanel, &QPushButton::clicked, this, [this, slot] { panelToSlot(slot); });
        auto* send = new QPushButton(tr("Send slot %1").arg(slot + 1), area);
        send->setObjectName(QStringLiteral("sendSlot%1").arg(slot + 1));
        connect(send, &QPushButton::clicked, this, [this, slot] { sendSlot(slot); });
        column->addWidget(fromPanel);
        column->addWidget(send);
        slotCommands_.push_back(send);
        row->addLayout(column);
    }
    // Emptying by drag: a slot dropped here is emptied.
    SlotBox::Handlers emptying{{}, {}, [this](const QMimeData* mime, Qt::KeyboardModifiers) {
                                   if (const std::optional<int> slot = draggedSlot(mime))
                                       slots_.clear(*slot);
                               }, {}};
    auto* trash = new SlotBox(-1, std::move(emptying), area);
    trash->setObjectName(QStringLiteral("emptySlot"));
    // Drawn once here, as showSlots redraws only the five slot boxes.
    trash->show(tr("Empty"), tr("Drop a slot here to empty it (or select it and press Delete)"), {}, {}, false);
    trash->setMinimumWidth(110);
    row->addWidget(trash);
    return area;
}

QWidget* SetWindow::buildSendRow()
{
    auto* area = new QWidget(this);
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    // Makes a named button, wires it and adds it to the row in call order, which is the order on
    // screen.
    const auto button = [this, area, row](const char* name, const QString& caption, std::function<void()> run) {
        auto* made = new QPushButton(caption, area);
        made->setObjectName(QLatin1String(name));
        connect(made, &QPushButton::clicked, this, std::move(run));
        row->addWidget(made);
        return made;
    };
    play_ = new QPushButton(tr("&Play"), area);
    play_->setObjectName(QStringLiteral("play"));
    play_->setToolTip(tr("Plays the selected slot through the preview while held (or hold Space)"));
    // pressed and released rather than clicked, so the voice plays only while the button is held.
    connect(play_, &QPushButton::pressed, this, &SetWindow::playSelected);
    connect(play_, &QPushButton::released, this, &SetWindow::stopPlaying);
    row->addWidget(play_);
    sendSet_ = button("sendSet", tr("&Send Set"), [this] { sendSet(); });
    cancel_ = button("cancel", tr("&Cancel"), [this] { cancelSend(); });
    progress_ = new QProgressBar(area);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setFormat(QStringLiteral("%v of %m"));
    progress_->setVisible(false);  // shown while a run goes on
    row->addWidget(progress_, 1);
    // Undo and Redo act straight on VoiceSlots; their enabled state and tooltips follow in
    // showSlots.
    undo_ = button("undo", tr("&Undo"), [this] { slots_.undo(); });
    redo_ = button("redo", tr("R&edo"), [this] { slots_.redo(); });
    receiveInto_ = new QCheckBox(tr("Received voices fill their ban&k's slot"), area);
    receiveInto_->setObjectName(QStringLiteral("receiveIntoSlots"));
    // Starts from the slots' own setting; the toggled connection and the one made in the
    // constructor keep the two in step after.
    receiveInto_->setChecked(slots_.fillsFromReceived());
    connect(receiveInto_, &QCheckBox::toggled, &slots_, &VoiceSlots::setFillsFromReceived);
    row->addWidget(receiveInto_);
    return area;
}

QWidget* SetWindow::buildSetRow()
{
    auto* area = new QWidget(this);
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    auto* setsLabel = new QLabel(tr("Se&ts:"), area);
    row->addWidget(setsLabel);
    sets_ = new QComboBox(area);
    setsLabel->setBuddy(sets_);
    sets_->setObjectName(QStringLiteral("sets"));
    sets_->setAccessibleName(tr("Sets kept in the collection"));
    sets_->setMinimumContentsLength(18);
    row->addWidget(sets_, 1);
    struct SetCommand {
        const char* name;
        const char* caption;
        std::function<void()> run;
    };
    // Order matters: enableCommands treats index 0 as Open, and index 5 becomes undoDelete_ below,
    // so reordering this table breaks both.
    const SetCommand commands[] = {
        {"openSet", QT_TR_NOOP("&Open"), [this] { openSet(sets_->currentText()); }},
        {"saveSetAs", QT_TR_NOOP("Sa&ve As..."), [this] { saveSetAs(); }},
        {"renameSet", QT_TR_NOOP("Ren&ame..."), [this] { renameSet(); }},
        {"duplicateSet", QT_TR_NOOP("&Duplicate..."), [this] { duplicateSet(); }},
        {"deleteSet", QT_TR_NOOP("De&lete"), [this] { deleteSet(); }},
        {"undoDeleteSet", QT_TR_NOOP("U&ndo Delete"), [this] { undoDeleteSet(); }},
        {"importSetFile", QT_TR_NOOP("&Import Set File..."), [this] { importSetFile(); }},
        {"exportSetFile", QT_TR_NOOP("E&xport Set File..."), [this] { exportSetFile(); }},
    };
    for (const SetCommand& command : commands) {
        // QT_TR_NOOP only marks the caption for translation; tr here is what translates it.
        auto* button = new QPushButton(tr(command.caption), area);
        button->setObjectName(QLatin1String(command.name));
        connect(button, &QPushButton::clicked, this, command.run);
        row->addWidget(button);
        setCommands_.push_back(button);
    }
    undoDelete_ = setCommands_[5];
    return area;
}

QWidget* SetWindow::buildFileRow()
{
    auto* area = new QWidget(this);
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    sendFile_ = new QPushButton(tr("Send &File..."), area);
    sendFile_->setObjectName(QStringLiteral("sendFile"));
    connect(sendFile_, &QPushButton::clicked, this, &SetWindow::sendFile);
    row->addWidget(sendFile_);
    auto* pauseLabel = new QLabel(tr("pause after each &message: cable time +"), area);
    row->addWidget(pauseLabel);
    filePause_ = new QSpinBox(area);
    pauseLabel->setBuddy(filePause_);
    filePause_->setObjectName(QStringLiteral("filePause"));
    // Pause from 0 to 5000 ms, starting at kDefaultFilePauseMs.
    filePause_->setRange(0, 5000);
    filePause_->setSuffix(QStringLiteral(" ms"));
    filePause_->setValue(kDefaultFilePauseMs);
    filePause_->setAccessibleName(tr("Pause after each message sent from a file"));
    row->addWidget(filePause_);
    record_ = new QPushButton(tr("&Record..."), area);
    record_->setObjectName(QStringLiteral("record"));
    connect(record_, &QPushButton::clicked, this, &SetWindow::toggleRecording);
    row->addWidget(record_);
    recordStatus_ = new QLabel(Recorder::leftOut(), area);
    recordStatus_->setObjectName(QStringLiteral("recordStatus"));
    row->addWidget(recordStatus_, 1);
    return area;
}

// Each slot shows its voice's name and the bank its dump was made for.
void SetWindow::showSlots()
{
    for (int slot = 0; slot < VoiceSlots::kSlots; ++slot) {
        const std::optional<SlotVoice>& voice = slots_.at(slot);
        QString detail;
        if (voice) {
            // The bank the dump was made for can differ from the slot's: a bank-3 dump in slot 0
            // reads "bank 3, goes to bank 1", since slotSend renumbers it on sending.
            const int bank = bankOf(voice->dump);
            detail = bank == slot + 1 ? tr("bank %1").arg(bank) : tr("bank %1, goes to bank %2").arg(bank).arg(slot + 1);
        }
        // An empty slot shows "(empty)" with no detail line.
        boxes_[static_cast<std::size_t>(slot)]->show(slotCaption(slot), voice ? voice->name : tr("(empty)"), detail,
                                                     outcome(slot), slot == selected_);
    }
    // Undo and Redo state is refreshed on every redraw, so each change to the slots updates them.
    undo_->setEnabled(slots_.canUndo());
    undo_->setToolTip(slots_.undoText());
    redo_->setEnabled(slots_.canRedo());
    redo_->setToolTip(slots_.redoText());
    enableCommands();
}

void SetWindow::enableCommands()
{
    // While the sender runs, every send command is off and only Cancel is on.
    const bool idle = !sender_.running();
    sendSet_->setEnabled(idle && slots_.filled() > 0);
    for (int slot = 0; slot < VoiceSlots::kSlots; ++slot)
        slotCommands_[static_cast<std::size_t>(slot)]->setEnabled(idle && slots_.at(slot).has_value());
    sendFile_->setEnabled(idle);
    cancel_->setEnabled(!idle);
    // Each set command first needs a writable collection; those naming a chosen set also need a
    // non-empty list.
    const bool kept = kept_.writable();
    for (QPushButton* button : setCommands_)
        button->setEnabled(kept);
    const bool chosen = kept && sets_->count() > 0;
    for (const char* name : {"openSet", "renameSet", "duplicateSet", "deleteSet"})
        findChild<QPushButton*>(QLatin1String(name))->setEnabled(chosen);
    // Set after the loops on purpose: Open needs only a readable collection, overriding the
    // writable rule above.
    setCommands_[0]->setEnabled(kept_.available() && sets_->count() > 0);  // Open reads alone
    undoDelete_->setEnabled(kept && kept_.canUndoRemove());
}

bool SetWindow::receivesIntoSlots() const
{
    return slots_.fillsFromReceived();
}

QString SetWindow::status() const
{
    return status_->text();
}

// What the newest send of the set did with the slot; nothing once another set is opened.
QString SetWindow::outcome(int slot) const
{
    // Asks the sender, which keeps outcomes per tag, and the tag of a set run is the slot.
    return sender_.outcome(slot);
}

void SetWindow::selectSlot(int slot)
{
    // Redraws all boxes so the sunken frame moves to the new slot.
    selected_ = slot;
    showSlots();
}

void SetWindow::setStatus(const QString& text)
{
    status_->setText(text);
}

void SetWindow::showMessage(const QString& text)
{
    // The text always reaches the status line; a showMessage seam replaces the message box when
    // given.
    setStatus(text);
    if (seams_.showMessage)
        seams_.showMessage(text);
    else
        QMessageBox::information(this, windowTitle(), text);
}

std::optional<QString> SetWindow::askName(const QString& prompt, const QString& proposed)
{
    // nullopt means cancelled; an accepted empty name is passed on as it is.
    if (seams_.askName)
        return seams_.askName(prompt, proposed);
    bool ok = false;
    const QString name = QInputDialog::getText(this, windowTitle(), prompt, QLineEdit::Normal, proposed, &ok);
    return ok ? std::optional<QString>(name) : std::nullopt;
}

QString SetWindow::choose(SetWindowSeams::Pick pick)
{
    if (seams_.choose)
        return seams_.choose(pick);
    // Every pick returns an empty string when the user cancels, which callers treat as "do
    // nothing".
    const QString filter = tr("SysEx files (*.syx);;All files (*)");
    switch (pick) {
    case SetWindowSeams::Pick::SetFileToRead:
        return QFileDialog::getOpenFileName(this, tr("Import a set of five voices"), {}, filter);
    case SetWindowSeams::Pick::FileToSend:
        return QFileDialog::getOpenFileName(this, tr("Send a file"), {}, filter);
    case SetWindowSeams::Pick::SetFileToWrite:
        return QFileDialog::getSaveFileName(this, tr("Export the set"), {}, filter);
    case SetWindowSeams::Pick::FileToRecord:
        return QFileDialog::getSaveFileName(this, tr("Record into"), {}, filter);
    }
    // Reached only for a value outside the four handled.
    return {};
}

void SetWindow::panelToSlot(int slot)
{
    // Without a panel seam the button does nothing at all.
    if (!seams_.panelVoice)
        return;
    // put is true when the slot changed; the status says so only then, while the selection moves
    // either way.
    if (slots_.put(slot, seams_.panelVoice()))
        setStatus(tr("The panel's voice is in slot %1").arg(slot + 1));
    selectSlot(slot);
}

void SetWindow::dropMime(int slot, const QMimeData* mime, Qt::KeyboardModifiers modifiers)
{
    // Checked first because a slot drag also carries its voice: taken as voices, a drag between
    // slots would copy instead of swap or move.
    if (const std::optional<int> from = draggedSlot(mime)) {
        // A slot of this window: swapped, or moved with Shift held.
        if (modifiers & Qt::ShiftModifier)
            slots_.move(*from, slot);
        else
            slots_.swap(*from, slot);
        selectSlot(slot);
        return;
    }
    dropVoices(slot, voicesOfDrag(mime));
}

void SetWindow::dropVoices(int slot, const std::vector<SlotVoice>& voices)
{
    // A drop with neither dragged voices nor readable voices in its files changes nothing.
    if (voices.empty()) {
        setStatus(tr("Nothing to put in a slot: no voice dump in what was dropped"));
        return;
    }
    VoiceSlots::Voices after = slots_.voices();
    std::size_t taken = 0;
    // Fills from the drop slot rightward and stops at slot 5: four voices dropped on BANK 4 fill
    // slots 4 and 5, taken is 2, and the status reads "2 voices put in slots; 2 more did not fit".
    for (int place = slot; place < VoiceSlots::kSlots && taken < voices.size(); ++place)
        after[static_cast<std::size_t>(place)] = voices[taken++];
    const QString what = taken == 1 ? tr("Fill slot %1").arg(slot + 1)
                                    : tr("Fill slots %1 to %2").arg(slot + 1).arg(slot + static_cast<int>(taken));
    // All filled slots change in one putAll labelled with what.
    slots_.putAll(after, what);
    setStatus(voices.size() > taken ? tr("%1 voices put in slots; %2 more did not fit").arg(taken).arg(voices.size() - taken)
                                    : what);
    selectSlot(slot);
}

// Every filled slot to its own bank: the dump renumbered for it, then the program change the bank needs.
void SetWindow::sendSet()
{
    // An empty slot still gets an item with no bytes and a note, so the bar counts all five and
    // each slot gets an outcome.
    std::vector<PacedItem> items;
    for (int slot = 0; slot < VoiceSlots::kSlots; ++slot) {
        const std::optional<SlotVoice>& voice = slots_.at(slot);
        if (!voice) {
            items.push_back({slot, {}, tr("empty, nothing sent")});
            continue;
        }
        items.push_back(slotSend(slot, *voice));
    }
    // Without a setupPause seam the pause beyond cable time is zero.
    startSending(std::move(items), seams_.setupPause ? seams_.setupPause() : std::chrono::milliseconds(0),
                 tr("the set"), Run::Set);
}

void SetWindow::sendSlot(int slot)
{
    const std::optional<SlotVoice>& voice = slots_.at(slot);
    if (!voice)
        return;
    // One item with no added pause; Run::Set so its status and outcome read as a slot send.
    startSending({slotSend(slot, *voice)}, std::chrono::milliseconds(0), tr("slot %1").arg(slot + 1), Run::Set);
}

void SetWindow::startSending(std::vector<PacedItem> items, std::chrono::milliseconds pause, const QString& what,
                             Run run)
{
    // Counted before items is moved into the sender inside the lambda.
    const int total = static_cast<int>(items.size());
    // The lambda captures by reference and startRun calls it before returning, so items and pause
    // are still alive.
    startRun(total, what, run, [&] { return sender_.start(std::move(items), PacedSender::cableTimePlus(pause)); });
}

void SetWindow::startRun(int total, const QString& what, Run run, const std::function<bool()>& start)
{
    // A range of at least 1 keeps a zero total from turning the bar into a busy indicator, which
    // QProgressBar shows for a range of 0 to 0.
    progress_->setRange(0, std::max(total, 1));
    progress_->setValue(0);
    progress_->setVisible(true);
    // Set before start() so that signals from the run find the run kind in place.
    run_ = run;
    // A refused start resets the run kind and hides the bar again.
    if (!start()) {
        run_ = Run::None;
        progress_->setVisible(false);
        return;
    }
    // When the sender is no longer running, the status line is left as the finish wrote it.
    if (sender_.running())
        setStatus(tr("Sending %1...").arg(what));
    showSlots();
}

void SetWindow::cancelSend()
{
    sender_.cancel();
}

void SetWindow::itemStarted(int tag, int place, int total)
{
    if (run_ == Run::Set) {
        // For set runs the tag is the slot, shown from 1; the redraw shows the new outcome.
        setStatus(tr("Sending slot %1 (%2 of %3)...").arg(tag + 1).arg(place).arg(total));
        showSlots();
    } else if (run_ == Run::File) {
        setStatus(tr("Sending message %1 of %2...").arg(place).arg(total));
    }
}

void SetWindow::itemFinished(int, bool, const QString&)
{
    // Advances once per item whatever its result, so the bar ends at the total.
    progress_->setValue(progress_->value() + 1);
    if (run_ == Run::Set)
        showSlots();
}

QString SetWindow::counted(int count, Run run)
{
    // counted(1, File) gives "1 message", counted(3, Set) gives "3 voices".
    if (run == Run::File)
        return count == 1 ? tr("1 message") : tr("%1 messages").arg(count);
    return count == 1 ? tr("1 voice") : tr("%1 voices").arg(count);
}

void SetWindow::sendFinished(int sent, int notSent, bool cancelled)
{
    // Reads the run kind and clears it in one step, so later item signals find no run.
    const Run run = std::exchange(run_, Run::None);
    progress_->setVisible(false);
    QString line;
    if (cancelled)
        line = tr("Cancelled: %1 sent, %2 not").arg(counted(sent, run)).arg(notSent);
    else
        line = notSent == 0 ? tr("Sent: %1").arg(counted(sent, run))
                            : tr("Sent %1, %2 not sent").arg(counted(sent, run)).arg(notSent);
    // The sender's failure text is added only for a run that was not cancelled.
    if (!cancelled && !sender_.failure().isEmpty())
        line += QStringLiteral(" (%1)").arg(sender_.failure());
    // JACK drops what a late cycle carried without a word to the sender: "Sent" alone would claim too much.
    if (sent > 0 && sender_.fellBehind() > 0)
        line += tr("; the MIDI system fell behind %1 time(s) meanwhile, and what was sent then may not have arrived")
                    .arg(sender_.fellBehind());
    setStatus(line);
    showSlots();
}

void SetWindow::playSelected()
{
    // Plays nothing for an empty slot, and nothing new while one is already playing, as when Space
    // is pressed with Play held.
    const std::optional<SlotVoice>& voice = slots_.at(selected_);
    if (!voice || playing_)
        return;
    playing_ = true;
    setStatus(tr("Playing slot %1: %2").arg(selected_ + 1).arg(voice->name));
    emit auditionRequested(voice->dump);
}

void SetWindow::stopPlaying()
{
    // Emits auditionEnded only if playSelected started one, so a stray release or a hide emits
    // nothing.
    if (!std::exchange(playing_, false))
        return;
    emit auditionEnded();
}

void SetWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        // Auto-repeat is ignored so holding Space plays once; the release below ends it likewise.
        if (!event->isAutoRepeat())
            playSelected();
        return;
    }
    // Delete and the arrows act on slots only while a slot has the focus, never on a focused button.
    const bool onSlot = std::find(boxes_.begin(), boxes_.end(), focusWidget()) != boxes_.end();
    if (onSlot && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        slots_.clear(selected_);
        return;
    }
    if (onSlot && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        // Clamped at both ends: Left on slot 0 stays on slot 0, Right on slot 4 stays on slot 4.
        selectSlot(std::clamp(selected_ + (event->key() == Qt::Key_Left ? -1 : 1), 0, VoiceSlots::kSlots - 1));
        // Focus follows the selection so the next arrow still finds a slot focused.
        boxes_[static_cast<std::size_t>(selected_)]->setFocus();
        return;
    }
    if (onSlot && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (const auto& voice = slots_.at(selected_))
            emit decodeRequested(voice->dump);
        return;
    }
    // Undo and Redo work wherever the focus is in this window, unlike the slot keys.
    if (event->matches(QKeySequence::Undo)) {
        slots_.undo();
        return;
    }
    if (event->matches(QKeySequence::Redo)) {
        slots_.redo();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SetWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        if (!event->isAutoRepeat())
            stopPlaying();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void SetWindow::hideEvent(QHideEvent* event)
{
    // A hidden window gets no key or button release, so a playing voice is ended here.
    stopPlaying();
    QWidget::hideEvent(event);
}

QStringList SetWindow::setNames() const
{
    QStringList names;
    // Names in list order, which is the order kept_.sets gave them.
    for (int i = 0; i < sets_->count(); ++i)
        names << sets_->itemText(i);
    return names;
}

void SetWindow::listSets(const QString& current)
{
    // Blocks the combo box's signals while it is emptied and refilled.
    const QSignalBlocker quiet(sets_);
    sets_->clear();
    QString problem;
    for (const VoiceSet& set : kept_.sets(&problem))
        sets_->addItem(set.name, set.id);
    if (!problem.isEmpty())
        setStatus(problem);
    // A name no longer listed gives findText -1, clamped to 0, so the first set is chosen; an
    // empty name leaves the choice the refill made.
    if (!current.isEmpty())
        sets_->setCurrentIndex(std::max(0, sets_->findText(current)));
    enableCommands();
}

void SetWindow::chooseSet(qint64 id)
{
    // An id not in the list leaves the choice as it was.
    if (const int index = sets_->findData(id); index >= 0)
        sets_->setCurrentIndex(index);
    enableCommands();
}

std::optional<qint64> SetWindow::chosenSetId() const
{
    // An empty list has index -1 and so no chosen set.
    if (sets_->currentIndex() < 0)
        return std::nullopt;
    return sets_->currentData().toLongLong();
}

// A command's outcome: the list shows the set it names, and the user hears how it went.
void SetWindow::tell(const SetOutcome& outcome)
{
    // Any kind other than Done or Failed leaves both the status line and the dialogs alone.
    if (outcome.set)
        chooseSet(*outcome.set);
    if (outcome.kind == SetOutcome::Kind::Done)
        setStatus(outcome.text);
    else if (outcome.kind == SetOutcome::Kind::Failed)
        showMessage(outcome.text);
}

void SetWindow::openSet(const QString& name)
{
    const SetOutcome opened = kept_.open(name, slots_);
    // A set opened successfully drops outcomes of earlier sends, which belonged to the old slots.
    if (opened.kind == SetOutcome::Kind::Done)
        sender_.forgetOutcomes();
    // A set not found is said on the status line alone, as the list offers only sets that exist.
    if (opened.kind == SetOutcome::Kind::Failed)
        setStatus(opened.text);
    else
        tell(opened);
    showSlots();
}

void SetWindow::saveSetAs()
{
    if (!kept_.available())
        return;
    // The current set's name is proposed; cancelling saves nothing.
    if (const std::optional<QString> name = askName(tr("Name of the set"), sets_->currentText()))
        tell(kept_.saveAs(*name, slots_.voices()));
}

void SetWindow::renameSet()
{
    const std::optional<qint64> id = chosenSetId();
    if (!id)
        return;
    if (const std::optional<QString> name = askName(tr("New name of the set"), sets_->currentText()))
        tell(kept_.rename(*id, *name));
}

void SetWindow::duplicateSet()
{
    const std::optional<qint64> id = chosenSetId();
    if (!id)
        return;
    // Proposes the current name with " copy" after it.
    if (const std::optional<QString> name = askName(tr("Name of the copy"), tr("%1 copy").arg(sets_->currentText())))
        tell(kept_.duplicate(*id, *name));
}

void SetWindow::deleteSet()
{
    // Removed without asking; Undo Delete can call it back through kept_.undoRemove.
    if (const std::optional<qint64> id = chosenSetId())
        tell(kept_.remove(*id));
}

void SetWindow::undoDeleteSet()
{
    tell(kept_.undoRemove());
}

// A file of exactly five voice dumps becomes a set of the collection, and opens into the slots.
void SetWindow::importSetFile()
{
    // Without a collection there is nowhere to keep the imported set.
    if (!kept_.available())
        return;
    const QString path = choose(SetWindowSeams::Pick::SetFileToRead);
    if (path.isEmpty())
        return;
    // KeptSets is given a way to ask for a name and calls it with its own proposal; it also fills
    // the slots.
    const SetOutcome imported = kept_.importFile(
        path, [this](const QString& proposed) { return askName(tr("Name of the set"), proposed); }, slots_);
    if (imported.kind == SetOutcome::Kind::Done)
        sender_.forgetOutcomes();
    tell(imported);
    showSlots();
}

// The five slots as one .syx, banks 1 to 5 in order.
void SetWindow::exportSetFile()
{
    // Checked before asking for a path, so the user picks no file that will not be written.
    if (const std::optional<QString> problem = KeptSets::notExportable(slots_.voices())) {
        showMessage(*problem);
        return;
    }
    const QString path = choose(SetWindowSeams::Pick::SetFileToWrite);
    if (!path.isEmpty())
        tell(KeptSets::exportFile(path, slots_.voices()));
}

// Every message of any file, in order, each after the cable time of the one
// before plus the pause set here. The file is read as it is sent, a message
// at a time, so that its size never shows in memory.
void SetWindow::sendFile()
{
    // A cancelled pick sends nothing.
    const QString path = choose(SetWindowSeams::Pick::FileToSend);
    if (path.isEmpty())
        return;
    // Reading is capped at kLargestFileToSend, 16 << 20 bytes, that is 16,777,216; a refused file
    // has no items and a reason in refusal.
    FileMessages file = fileMessages(path, kLargestFileToSend);
    if (!file.items) {
        showMessage(file.refusal);
        return;
    }
    // A readable file with no message is refused before any run starts.
    if (file.items->total() == 0) {
        showMessage(tr("%1 holds no MIDI message").arg(QFileInfo(path).fileName()));
        return;
    }
    const std::chrono::milliseconds pause(filePause_->value());
    // The file name stands for the run in the status; file.items is moved into the sender inside
    // the lambda, which startRun calls before returning.
    startRun(file.items->total(), QFileInfo(path).fileName(), Run::File, [&] {
        return sender_.start(std::move(file.items), PacedSender::cableTimePlus(pause));
    });
}

void SetWindow::toggleRecording()
{
    // The same button starts and stops; stopping resets its caption through Recorder::stopped.
    if (recorder_.recording()) {
        recorder_.stop();
        return;
    }
    const QString path = choose(SetWindowSeams::Pick::FileToRecord);
    if (path.isEmpty())
        return;
    // start gives a reason on failure and nothing on success; the caption changes only once
    // recording has begun.
    if (const std::optional<QString> why = recorder_.start(path)) {
        showMessage(*why);
        return;
    }
    record_->setText(tr("Stop &Recording"));
    recordStatus_->setText(tr("Recording into %1. %2").arg(path, Recorder::leftOut()));
}

}  // namespace velmora

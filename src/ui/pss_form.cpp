#include "pss_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include "command_button.h"
#include "inspector_window.h"
#include "midi/loopback_backend.h"
#include "notices.h"
#include "port_control.h"
#include "twips.h"
#include "window_place.h"

namespace velmora {
namespace {

// The restored window's client area.
constexpr int kFormWidth = 11880, kFormHeight = 8265;

enum class Face { White, WindowColour };

struct ButtonSpec {
    std::string_view name;
    std::string_view caption;
    TwipsRect place;
    Face face = Face::White;
    bool visible = true;  // hidden buttons are pressed from code only
};

constexpr std::array kButtons{
    ButtonSpec{"Command6", "Inspector On/Off", {6660, 1440, 1095, 495}},
    ButtonSpec{"Command2", "Send from Editor", {7920, 1440, 1095, 495}},
    ButtonSpec{"RANDOMIZATOR", "Randomize and Send", {9180, 1440, 1095, 495}},
    ButtonSpec{"Command5", "Open SysEx", {7020, 2520, 1215, 495}},
    ButtonSpec{"command4", "Save SysEx", {8460, 2520, 1215, 495}},
    ButtonSpec{"Command1", "Editor to Message", {9900, 2520, 1215, 495}},
    ButtonSpec{"CmdReceiveSysex", "Receive SysEx", {7020, 3150, 1215, 495}, Face::WindowColour},
    ButtonSpec{"CmdSendSysex", "Send SysEx", {8460, 3150, 1245, 495}, Face::WindowColour},
    ButtonSpec{"Command7", "Clear List", {9900, 3150, 1215, 495}},
    ButtonSpec{"Command8", "SETUP", {6390, 7470, 1095, 465}},
    ButtonSpec{"Command9", "ABOUT", {7650, 7470, 1095, 465}},
    ButtonSpec{"commExit", "E X I T", {10620, 7470, 1095, 465}},
    ButtonSpec{"copytoed", "message to editor", {1440, 8010, 1215, 495}, Face::White, false},
    ButtonSpec{"Command3", "Inspector", {270, 8010, 1095, 495}, Face::White, false},
};


// The frame around the library area, from 6390,2070 to 11700,7380.
constexpr std::array<std::pair<std::string_view, TwipsRect>, 4> kLibraryFrame{{
    {"Line2", {6390, 2070, 5310, 15}},
    {"Line3", {6390, 7380, 5310, 15}},
    {"Line4", {6390, 2070, 15, 5310}},
    {"Line5", {11700, 2070, 15, 5325}},
}};

}  // namespace

PSSForm::PSSForm(QWidget* parent, std::shared_ptr<midi::MidiBackend> midiBackend)
    : QWidget(parent), CMDialog1(this), panel_(this)
{
    setObjectName(QStringLiteral("PSSForm"));
    setWindowTitle(QStringLiteral("VELMORA"));
    resize(pixels(kFormWidth), pixels(kFormHeight));
    paintWhite(this);
    buildLibraryArea();
    buildCommandButtons();
    buildHiddenControls();
    connectCommands();
    portControl_ = new PortControl(*this, midiBackend ? std::move(midiBackend)
                                                      : std::make_shared<midi::LoopbackBackend>());
    connectPorts();
}

void PSSForm::startUp()
{
    inspbrojac = -1;
    receiveStatus = QStringLiteral(" Receiving data...");
    portControl_->startUp();
}

void PSSForm::closeEvent(QCloseEvent* event)
{
    portControl_->closeMainWindow();
    QWidget::closeEvent(event);
}

void PSSForm::buildLibraryArea()
{
    makeCaption(this, "Label25", "LIBRARY", {8640, 2160, 825, 195})->setAlignment(Qt::AlignCenter);
    makeCaption(this, "Label27", "SYSEX MESSAGES LIST", {8010, 4050, 2145, 195});
    for (const auto& [name, place] : kLibraryFrame) {
        auto* line = new QFrame(this);
        line->setObjectName(captionText(name));
        line->setFrameShape(place.height > place.width ? QFrame::VLine : QFrame::HLine);
        line->setGeometry(pixelRect(place));
    }

    // The status line: green text on an opaque black, repainted under each new text.
    LblInQueue = new QLabel(QStringLiteral(" MIDI Sysex Status"), this);
    LblInQueue->setObjectName(QStringLiteral("LblInQueue"));
    LblInQueue->setFont(captionFont());
    LblInQueue->setGeometry(pixelRect({7740, 3780, 2595, 225}));
    QPalette status = LblInQueue->palette();
    status.setColor(QPalette::Window, Qt::black);
    status.setColor(QPalette::WindowText, QColor(0x00, 0xff, 0x00));
    LblInQueue->setPalette(status);
    LblInQueue->setAutoFillBackground(true);

    ListSysex = new QListWidget(this);
    ListSysex->setObjectName(QStringLiteral("ListSysex"));
    ListSysex->setSelectionMode(QAbstractItemView::SingleSelection);
    ListSysex->setSortingEnabled(false);
    ListSysex->setGeometry(pixelRect({6480, 4320, 5145, 2955}));

    checksumm = findChild<QLabel*>(QStringLiteral("checksumm"));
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
        // Commands arrive one by one; until a command is built its button stays disabled.
        button->setEnabled(false);
    }

    auto* optima = new QCheckBox(this);
    optima->setObjectName(QStringLiteral("optima"));
    optima->setGeometry(pixelRect({10350, 1710, 195, 195}));
    QLabel* optimaCaption = makeCaption(this, "Label52", "Optimized Randomizing", {10620, 1530, 1110, 465});
    optimaCaption->setWordWrap(true);
    placeLabel(optimaCaption, {10620, 1530, 1110, 465});
}

void PSSForm::buildHiddenControls()
{
    // The message view: never shown, it holds the text of the message last
    // built or shown, and every change of it is stored in the current entry.
    TextSysex = new QPlainTextEdit(QStringLiteral("SysEx View\r\n"), this);
    TextSysex->setObjectName(QStringLiteral("TextSysex"));
    TextSysex->setGeometry(pixelRect({2610, 8100, 5115, 765}));
    TextSysex->hide();
}

void PSSForm::connectCommands()
{
    using Command = void (PSSForm::*)();
    static const std::array<std::pair<const char*, Command>, 11> kCommands{{
        {"Command1", &PSSForm::editorToMessage},
        {"Command7", &PSSForm::clearList},
        {"copytoed", &PSSForm::messageToEditor},
        {"Command6", &PSSForm::toggleInspector},
        {"Command3", &PSSForm::refreshInspector},
        {"command4", &PSSForm::saveSysex},
        {"Command5", &PSSForm::openSysex},
        {"CmdReceiveSysex", &PSSForm::receiveSysex},
        {"CmdSendSysex", &PSSForm::sendSysex},
        {"Command2", &PSSForm::sendFromEditor},
        {"RANDOMIZATOR", &PSSForm::randomizeAndSend},
    }};
    bindCommands(this, this, kCommands);

    // A click on an entry decodes it: making another entry current does, and
    // so does clicking the entry that is current already.
    connect(ListSysex, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            entryClicked(row);
    });
    connect(ListSysex, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = ListSysex->row(item);
        if (row == rowBeforePress_)
            entryClicked(row);
    });
    ListSysex->viewport()->installEventFilter(this);
}

bool PSSForm::eventFilter(QObject* watched, QEvent* event)
{
    // Receiving lasts while "Receive SysEx" holds the focus.
    if (event->type() == QEvent::FocusOut && watched->objectName() == QLatin1String("CmdReceiveSysex"))
        stopReceiving();
    if (watched == ListSysex->viewport() && event->type() == QEvent::MouseButtonPress)
        rowBeforePress_ = ListSysex->currentRow();
    return QWidget::eventFilter(watched, event);
}

void PSSForm::setStatus(const QString& text)
{
    LblInQueue->setText(text);
}

std::optional<int> PSSForm::appendEntry(const QString& line, std::string text)
{
    const std::optional<int> index = library_.append(std::move(text));
    if (!index) {
        setStatus(QStringLiteral(" Library full: Clear List first"));
        return std::nullopt;
    }
    ListSysex->addItem(line);
    return index;
}

Notice& PSSForm::errDialog()
{
    if (!ErrDialog)
        ErrDialog = new Notice(errDialogLayout(), this);
    return *ErrDialog;
}

Notice& PSSForm::errRandom()
{
    if (!ErrRandom) {
        ErrRandom = new Notice(errRandomLayout(), this);
        // With no message to work on, the user is led to open one.
        ErrRandom->setFollowUp([this] { findChild<QPushButton*>(QStringLiteral("Command5"))->click(); });
    }
    return *ErrRandom;
}

void PSSForm::showMessage(const QString& text)
{
    if (messageBox_)
        messageBox_(text);
    else
        QMessageBox::warning(this, windowTitle(), text, QMessageBox::Ok);
}

void PSSForm::toggleInspector()
{
    inspbrojac = static_cast<std::int16_t>(-inspbrojac);
    findChild<QPushButton*>(QStringLiteral("Command3"))->click();
}

void PSSForm::refreshInspector()
{
    if (!InspForm_)
        InspForm_ = new InspForm(this);
    InspForm_->showFields(voiceBuffer_);
    if (inspbrojac == 1)
        InspForm_->show();
    else
        InspForm_->hide();
}

}  // namespace velmora

#include "pss_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>

#include "command_button.h"
#include "twips.h"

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
};

// The frame around the library area, from 6390,2070 to 11700,7380.
constexpr std::array<std::pair<std::string_view, TwipsRect>, 4> kLibraryFrame{{
    {"Line2", {6390, 2070, 5310, 15}},
    {"Line3", {6390, 7380, 5310, 15}},
    {"Line4", {6390, 2070, 15, 5310}},
    {"Line5", {11700, 2070, 15, 5325}},
}};

void paintBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(widget->backgroundRole(), colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QLabel* makeFormLabel(QWidget* form, std::string_view name, std::string_view text, const TwipsRect& place)
{
    auto* label = new QLabel(captionText(text), form);
    label->setObjectName(captionText(name));
    label->setFont(captionFont());
    placeLabel(label, place);
    return label;
}

}  // namespace

PSSForm::PSSForm(QWidget* parent) : QWidget(parent), panel_(this)
{
    setObjectName(QStringLiteral("PSSForm"));
    setWindowTitle(QStringLiteral("VELMORA"));
    resize(pixels(kFormWidth), pixels(kFormHeight));
    paintBackground(this, Qt::white);
    buildLibraryArea();
    buildCommandButtons();
}

void PSSForm::buildLibraryArea()
{
    makeFormLabel(this, "Label25", "LIBRARY", {8640, 2160, 825, 195})->setAlignment(Qt::AlignCenter);
    makeFormLabel(this, "Label27", "SYSEX MESSAGES LIST", {8010, 4050, 2145, 195});
    for (const auto& [name, place] : kLibraryFrame) {
        auto* line = new QFrame(this);
        line->setObjectName(captionText(name));
        line->setFrameShape(place.height > place.width ? QFrame::VLine : QFrame::HLine);
        line->setGeometry(pixelRect(place));
    }

    LblInQueue = makeFormLabel(this, "LblInQueue", " MIDI Sysex Status", {7740, 3780, 2595, 225});
    LblInQueue->setStyleSheet(QStringLiteral("QLabel { color: #00ff00; background-color: black; }"));

    ListSysex = new QListWidget(this);
    ListSysex->setObjectName(QStringLiteral("ListSysex"));
    ListSysex->setSelectionMode(QAbstractItemView::SingleSelection);
    ListSysex->setSortingEnabled(false);
    ListSysex->setGeometry(pixelRect({6480, 4320, 5145, 2955}));
}

void PSSForm::buildCommandButtons()
{
    for (const ButtonSpec& spec : kButtons) {
        auto* button = new CommandButton(captionText(spec.caption), this);
        button->setObjectName(captionText(spec.name));
        button->setFont(captionFont());
        button->setGeometry(pixelRect(spec.place));
        if (spec.face == Face::White) {
            QPalette palette = button->palette();
            palette.setColor(QPalette::Button, Qt::white);
            button->setPalette(palette);
        }
        // Commands arrive one by one; until a command is built its button stays disabled.
        button->setEnabled(false);
    }
    auto* exitButton = findChild<QPushButton*>(QStringLiteral("commExit"));
    exitButton->setEnabled(true);
    connect(exitButton, &QPushButton::clicked, qApp, &QApplication::quit);

    auto* optima = new QCheckBox(this);
    optima->setObjectName(QStringLiteral("optima"));
    optima->setGeometry(pixelRect({10350, 1710, 195, 195}));
    QLabel* optimaCaption = makeFormLabel(this, "Label52", "Optimized Randomizing", {10620, 1530, 1110, 465});
    optimaCaption->setWordWrap(true);
    placeLabel(optimaCaption, {10620, 1530, 1110, 465});
}

}  // namespace velmora

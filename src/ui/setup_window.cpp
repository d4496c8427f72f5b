#include "setup_window.h"

#include <array>
#include <map>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "midi/midi_ports.h"
#include "twips.h"
#include "window_place.h"

namespace velmora {
namespace {

constexpr TwipsRect kClientArea{0, 0, 6240, 1020};

enum class Kind { Label, DeviceList, Button };

struct SetupControl {
    Kind kind;
    std::string_view name;
    std::string_view caption;
    TwipsRect place;
};

constexpr std::array kControls{
    SetupControl{Kind::Label, "Label1", "MIDI In Device", {210, 90, 2115, 255}},
    SetupControl{Kind::Label, "Label2", "MIDI Out Device", {2550, 90, 2025, 255}},
    SetupControl{Kind::DeviceList, "ComboMidiIn", "", {180, 390, 2265, 315}},
    SetupControl{Kind::DeviceList, "ComboMidiOut", "", {2520, 390, 2265, 315}},
    SetupControl{Kind::Button, "CmdOk", "Ok", {5070, 90, 1005, 375}},
    SetupControl{Kind::Button, "CmdCancel", "Cancel", {5070, 540, 1005, 375}},
};

// The status bytes the input holds back while it is open: timing clock, the
// undefined F9 and active sensing.
constexpr std::array kFilteredStatusBytes{249, 254, 248};

void setFilters(midi::MidiInput& input, bool holdBack)
{
    for (int status : kFilteredStatusBytes)
        input.setFilter(status, holdBack);
}

}  // namespace

PSSset::PSSset(midi::MidiInput& input, midi::MidiOutput& output, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), input_(input), output_(output)
{
    setObjectName(QStringLiteral("PSSset"));
    setFixedSize(pixelRect(kClientArea).size());
    paintWhite(this);
    build();
    load();
}

void PSSset::build()
{
    std::map<std::string_view, QWidget*> built;
    for (const SetupControl& spec : kControls) {
        QWidget* control = nullptr;
        switch (spec.kind) {
        case Kind::Label:
            makeCaption(this, spec.name, spec.caption, spec.place);
            continue;
        case Kind::DeviceList:
            control = new QComboBox(this);  // a pick-only list: no typing
            break;
        case Kind::Button:
            control = new QPushButton(captionText(spec.caption), this);
            break;
        }
        control->setObjectName(captionText(spec.name));
        control->setFont(captionFont(false));
        control->setGeometry(pixelRect(spec.place));
        built[spec.name] = control;
    }
    ComboMidiIn = static_cast<QComboBox*>(built.at("ComboMidiIn"));
    ComboMidiOut = static_cast<QComboBox*>(built.at("ComboMidiOut"));
    connect(static_cast<QPushButton*>(built.at("CmdOk")), &QPushButton::clicked, this, &PSSset::ok);
    connect(static_cast<QPushButton*>(built.at("CmdCancel")), &QPushButton::clicked, this, &PSSset::cancel);
}

// Lists the devices, the output first, and opens each port on its first
// entry. Opening the output on device -1 asks for a close first, even of a
// port that is not open.
void PSSset::load()
{
    centreOnScreen(this);
    const int outputs = output_.deviceCount();
    for (int device = -1; device < outputs; ++device)
        ComboMidiOut->addItem(output_.deviceName(device));
    ComboMidiOut->setCurrentIndex(0);
    output_.close();
    output_.open(-1);

    const int inputs = input_.deviceCount();
    for (int device = 0; device < inputs; ++device)
        ComboMidiIn->addItem(input_.deviceName(device));
    // With no input device the list stays empty; opening then finds nothing and says so quietly.
    ComboMidiIn->setCurrentIndex(0);
    SYSEX1::OpenMidiIn(*this);
}

void PSSset::showModally()
{
    exec();
}

void PSSset::ok()
{
    SYSEX1::OpenMidiIn(*this);
    SYSEX1::OpenMidiOut(*this);
    hide();
}

void PSSset::cancel()
{
    unloadRequested_ = true;
    hide();
}

void PSSset::reject()
{
    cancel();
}

namespace SYSEX1 {

void OpenMidiIn(PSSset& setup)
{
    midi::MidiInput& input = setup.input();
    if (input.state() > 0) {
        input.close();
        setFilters(input, false);
    }
    input.open(setup.comboMidiIn()->currentIndex());
    setFilters(input, true);
}

void OpenMidiOut(PSSset& setup)
{
    midi::MidiOutput& output = setup.output();
    if (output.state() > 0 || output.deviceId() == -1)
        output.close();
    output.open(setup.comboMidiOut()->currentIndex() - 1);
}

}  // namespace SYSEX1

}  // namespace velmora

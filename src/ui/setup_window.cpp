#include "setup_window.h"

#include <array>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "midi/midi_ports.h"
#include "twips.h"
#include "window_place.h"

namespace velmora {
namespace {

using midi::kCloseDevice;
using midi::kOpenDevice;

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
        input.Filter(status, holdBack);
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
    }
    ComboMidiIn = findChild<QComboBox*>(QStringLiteral("ComboMidiIn"));
    ComboMidiOut = findChild<QComboBox*>(QStringLiteral("ComboMidiOut"));
    connect(findChild<QPushButton*>(QStringLiteral("CmdOk")), &QPushButton::clicked, this, &PSSset::ok);
    connect(findChild<QPushButton*>(QStringLiteral("CmdCancel")), &QPushButton::clicked, this, &PSSset::cancel);
}

// Lists the devices, the output first, and opens each port on its first entry.
void PSSset::load()
{
    centreOnScreen(this);
    const int outputs = output_.DeviceCount();
    for (int device = -1; device < outputs; ++device) {
        output_.DeviceID(device);
        ComboMidiOut->addItem(output_.DeviceName());
    }
    ComboMidiOut->setCurrentIndex(0);
    output_.DeviceID(-1);
    SYSEX1::OpenMidiOut(*this);

    const int inputs = input_.DeviceCount();
    for (int device = 0; device < inputs; ++device) {
        input_.DeviceID(device);
        ComboMidiIn->addItem(input_.DeviceName());
    }
    // With no input device the list stays empty; opening then finds nothing and says so quietly.
    ComboMidiIn->setCurrentIndex(0);
    input_.DeviceID(0);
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
    if (input.State() > 0) {
        input.Action(kCloseDevice);
        setFilters(input, false);
    }
    input.DeviceID(setup.comboMidiIn()->currentIndex());
    input.Action(kOpenDevice);
    setFilters(input, true);
}

void OpenMidiOut(PSSset& setup)
{
    midi::MidiOutput& output = setup.output();
    if (output.State() > 0 || output.DeviceID() == -1)
        output.Action(kCloseDevice);
    output.DeviceID(setup.comboMidiOut()->currentIndex() - 1);
    output.Action(kOpenDevice);
}

}  // namespace SYSEX1

}  // namespace velmora

#include "setup_window.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "midi/midi_ports.h"
#include "twips.h"
#include "window_place.h"

namespace velmora {
namespace {

// The device lists' area, and under it a strip of sound options.
constexpr TwipsRect kClientArea{0, 0, 6240, 1020};
constexpr int kSetupStripHeight = 1260;
constexpr TwipsRect kKeepVoicesPlace{210, 1860, 5800, 255};

struct OptionField {
    std::string_view name;
    std::string_view caption;
    TwipsRect captionPlace;
    TwipsRect place;
    int min, max;
    std::string_view suffix;
};

constexpr std::array kSetupFields{
    OptionField{"SpinLiveGap", "Live: pause after each dump", {210, 1110, 0, 255}, {3000, 1080, 1200, 315}, 0, 2000, " ms"},
    OptionField{"SpinNoteChannel", "Test note: channel", {210, 1500, 0, 255}, {1800, 1470, 600, 315}, 1, 16, ""},
    OptionField{"SpinNote", "note", {2550, 1500, 0, 255}, {3000, 1470, 600, 315}, 0, 127, ""},
    OptionField{"SpinVelocity", "velocity", {3750, 1500, 0, 255}, {4500, 1470, 600, 315}, 1, 127, ""},
};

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

// A dialog of the desktop's own, with a title bar to move it by.
SetupWindow::SetupWindow(midi::MidiInput& input, midi::MidiOutput& output, QWidget* owner, const RememberedDevices& remembered)
    : QDialog(owner, Qt::Dialog), input_(input), output_(output)
{
    setObjectName(QStringLiteral("PSSset"));
    setFixedSize(pixelRect({0, 0, kClientArea.width, kClientArea.height + kSetupStripHeight}).size());
    paintWhite(this);
    build();
    setWindowTitle(QStringLiteral("VELMORA Setup"));
    buildSetupOptions();
    load(remembered);
    // Devices plugged in or started while the window shows appear in its lists.
    auto* hotPlug = new QTimer(this);
    hotPlug->setInterval(1000);
    connect(hotPlug, &QTimer::timeout, this, &SetupWindow::rescanWhenChanged);
    hotPlug->start();
}

void SetupWindow::build()
{
    std::map<std::string_view, QWidget*> built;
    for (const SetupControl& spec : kControls) {
        QWidget* control = nullptr;
        switch (spec.kind) {
        case Kind::Label:
            built[spec.name] = makeCaption(this, spec.name, spec.caption, spec.place);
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
    // Each list is named by the caption above it, for screen readers too.
    for (const auto& [label, list] : {std::pair{"Label1", ComboMidiIn}, std::pair{"Label2", ComboMidiOut}}) {
        auto* caption = static_cast<QLabel*>(built.at(label));
        caption->setBuddy(list);
        list->setAccessibleName(caption->text());
    }
    connect(static_cast<QPushButton*>(built.at("CmdOk")), &QPushButton::clicked, this, &SetupWindow::ok);
    connect(static_cast<QPushButton*>(built.at("CmdCancel")), &QPushButton::clicked, this, &SetupWindow::cancel);
}

void SetupWindow::buildSetupOptions()
{
    std::vector<QSpinBox*> boxes;
    // A row flows left to right: no box is narrower than its largest value
    // needs, and nothing starts before what stands left of it has ended.
    constexpr int kGap = 6;
    std::map<int, int> rowEnds;  // a row's top, to the right edge of what stands in it
    for (const OptionField& field : kSetupFields) {
        int& rowEnd = rowEnds[field.place.y];
        QLabel* caption =
            makeCaption(this, std::string(field.name) + "Caption", field.caption, field.captionPlace, captionFont(false));
        caption->move(std::max(caption->x(), rowEnd + (rowEnd > 0 ? kGap : 0)), caption->y());
        auto* box = new QSpinBox(this);
        box->setObjectName(captionText(field.name));
        box->setFont(captionFont(false));
        box->setRange(field.min, field.max);
        box->setSuffix(captionText(field.suffix));
        box->setAccessibleName(captionText(field.caption));
        caption->setBuddy(box);
        QRect place = pixelRect(field.place);
        place.moveLeft(std::max(place.left(), caption->geometry().right() + kGap));
        place.setWidth(std::max(place.width(), box->sizeHint().width()));
        box->setGeometry(place);
        rowEnd = place.right();
        boxes.push_back(box);
    }
    liveGap_ = boxes[0];
    noteChannel_ = boxes[1];
    note_ = boxes[2];
    velocity_ = boxes[3];
    keepVoices_ = new QCheckBox(QStringLiteral("Keep received and random voices in the collection"), this);
    keepVoices_->setObjectName(QStringLiteral("CheckKeepVoices"));
    keepVoices_->setFont(captionFont(false));
    keepVoices_->setGeometry(pixelRect(kKeepVoicesPlace));
    auto* rescanButton = new QPushButton(QStringLiteral("Rescan"), this);
    rescanButton->setObjectName(QStringLiteral("CmdRescan"));
    rescanButton->setFont(captionFont(false));
    rescanButton->setToolTip(QStringLiteral("List the MIDI devices anew"));
    rescanButton->setGeometry(pixelRect({5070, 1080, 1005, 375}));
    connect(rescanButton, &QPushButton::clicked, this, &SetupWindow::rescan);
    setSetupOptions({});
}

void SetupWindow::setSetupOptions(const SetupOptions& options)
{
    liveGap_->setValue(options.liveGapMs);
    noteChannel_->setValue(options.noteChannel);
    note_->setValue(options.note);
    velocity_->setValue(options.velocity);
    keepVoices_->setChecked(options.keepVoices != 0);
}

SetupOptions SetupWindow::setupOptions() const
{
    return {liveGap_->value(), noteChannel_->value(), note_->value(), velocity_->value(), keepVoices_->isChecked() ? 1 : 0};
}

namespace {

QStringList deviceNames(midi::MidiPort& port, int first)
{
    QStringList names;
    const int count = port.deviceCount();
    for (int device = first; device < count; ++device)
        names << port.deviceName(device);
    return names;
}

// A list as wide as its names when open, each name whole in its tooltip.
void showNames(QComboBox* list, const QStringList& names)
{
    const QString chosen = list->currentText();
    list->clear();
    list->addItems(names);
    int widest = list->width();
    for (int i = 0; i < names.size(); ++i) {
        list->setItemData(i, names[i], Qt::ToolTipRole);
        widest = std::max(widest, list->fontMetrics().horizontalAdvance(names[i]) + 40);
    }
    list->view()->setMinimumWidth(widest);
    list->setCurrentIndex(std::max(0, static_cast<int>(names.indexOf(chosen))));
    list->setToolTip(list->currentText());
}

// The entry of `name` in `list`, or the first entry when it is not listed.
int entryOf(const QComboBox* list, const QString& name, QStringList& missing)
{
    if (name.isEmpty())
        return 0;
    const int entry = list->findText(name, Qt::MatchExactly);
    if (entry >= 0)
        return entry;
    missing << name;
    return 0;
}

}  // namespace

void SetupWindow::fillLists()
{
    showNames(ComboMidiOut, deviceNames(output_, -1));
    showNames(ComboMidiIn, deviceNames(input_, 0));
}

void SetupWindow::rescan()
{
    fillLists();
}

// Shown, the lists are those of the system now, not of the last time it was shown.
void SetupWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    fillLists();
}

void SetupWindow::rescanWhenChanged()
{
    if (!isVisible())
        return;
    const QStringList outputs = deviceNames(output_, -1);
    const QStringList inputs = deviceNames(input_, 0);
    const auto listed = [](const QComboBox* list) {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->itemText(i);
        return names;
    };
    if (outputs != listed(ComboMidiOut) || inputs != listed(ComboMidiIn))
        fillLists();
}

RememberedDevices SetupWindow::chosenDevices() const
{
    return {ComboMidiIn->currentText(), ComboMidiOut->currentText()};
}

// Lists the devices, the output first, and opens each port on the device
// remembered from an earlier run, or else on its first entry. Opening the
// output asks for a close first, even of a port that is not open.
void SetupWindow::load(const RememberedDevices& remembered)
{
    centreOnScreen(this);
    showNames(ComboMidiOut, deviceNames(output_, -1));
    ComboMidiOut->setCurrentIndex(entryOf(ComboMidiOut, remembered.output, missing_));
    output_.close();
    output_.open(ComboMidiOut->currentIndex() - 1);

    showNames(ComboMidiIn, deviceNames(input_, 0));
    // With no input device the list stays empty; opening then finds nothing and says so quietly.
    ComboMidiIn->setCurrentIndex(entryOf(ComboMidiIn, remembered.input, missing_));
    SYSEX1::OpenMidiIn(*this);
}

void SetupWindow::showModally()
{
    exec();
}

void SetupWindow::ok()
{
    SYSEX1::OpenMidiIn(*this);
    SYSEX1::OpenMidiOut(*this);
    hide();
    emit okPressed();
}

void SetupWindow::cancel()
{
    unloadRequested_ = true;
    hide();
}

void SetupWindow::reject()
{
    cancel();
}

namespace SYSEX1 {

void OpenMidiIn(SetupWindow& setup)
{
    midi::MidiInput& input = setup.input();
    if (input.state() > 0) {
        input.close();
        setFilters(input, false);
    }
    // By the name shown: the list may be older than the system's own.
    input.openNamed(setup.comboMidiIn()->currentText(), 0);
    setFilters(input, true);
}

void OpenMidiOut(SetupWindow& setup)
{
    midi::MidiOutput& output = setup.output();
    if (output.state() > 0 || output.deviceId() == -1)
        output.close();
    output.openNamed(setup.comboMidiOut()->currentText(), -1);
}

}  // namespace SYSEX1

}  // namespace velmora

#include "port_control.h"

#include <array>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "about_window.h"
#include "midi/midi_error.h"
#include "midi/midi_ports.h"
#include "pss_form.h"
#include "setup_window.h"
#include "twips.h"
#include "window_place.h"

namespace velmora {
namespace {

using midi::kCloseDevice;
using midi::kStop;

// The hidden group of input filters: each box holds back one status byte.
// Nothing shows the group; the boxes stay checked as the setup leaves them.
struct FilterBox {
    std::string_view box;
    std::string_view caption;  // the box's own caption
    std::string_view label;
    std::string_view labelText;
    int top;
    int statusByte;
};

constexpr std::array kFilterBoxes{
    FilterBox{"CheckMIDIFilter3", "", "Label28", "MIDI time clock", 8280, 248},
    FilterBox{"CheckMIDIFilter1", "Active Sensing", "Label29", "Active Sensing", 8730, 254},
    FilterBox{"CheckMIDIFilter2", "Undefined F9", "Label30", "Undefined F9", 9270, 249},
};
constexpr int kFilterBoxLeft = 4320, kFilterLabelLeft = 4680;

// Reports the user need not see: closing a port that is not open and the like.
bool isHarmless(int code)
{
    return code == midi::kNothingToReport || code == midi::kHarmless;
}

}  // namespace

PortControl::PortControl(PSSForm& form, std::shared_ptr<midi::MidiBackend> backend)
    : QObject(&form), form_(form), backend_(std::move(backend))
{
    setObjectName(QStringLiteral("PortControl"));
    MIDIInput1 = new midi::MidiInput(backend_, QStringLiteral("MIDIInput1"), &form);
    MIDIOutput1 = new midi::MidiOutput(backend_, QStringLiteral("MIDIOutput1"), &form);
    for (midi::MidiPort* port : {static_cast<midi::MidiPort*>(MIDIInput1), static_cast<midi::MidiPort*>(MIDIOutput1)})
        connect(port, &midi::MidiPort::MidiError, this, &PortControl::midiError);
    buildFilterGroup();
    connectButtons();
}

PortControl::~PortControl() = default;

PSSset* PortControl::setupWindow() const
{
    return PSSset_;
}

void PortControl::buildFilterGroup()
{
    makeCaption(&form_, "Label26", "MIDI FILTERS", {4410, 7920, 0, 195})->hide();
    for (const FilterBox& spec : kFilterBoxes) {
        auto* box = new QCheckBox(captionText(spec.caption), &form_);
        box->setObjectName(captionText(spec.box));
        box->setFont(captionFont(false));
        box->setGeometry(pixelRect({kFilterBoxLeft, spec.top, spec.caption.empty() ? 255 : 1575, 255}));
        box->setChecked(true);
        box->hide();
        connect(box, &QCheckBox::clicked, this,
                [this, status = spec.statusByte](bool checked) { MIDIInput1->Filter(status, checked); });
        makeCaption(&form_, spec.label, spec.labelText, {kFilterLabelLeft, spec.top, 0, 195})->hide();
    }
}

void PortControl::connectButtons()
{
    using Command = void (PortControl::*)();
    static const std::array<std::pair<const char*, Command>, 3> kCommands{{
        {"Command8", &PortControl::showSetup},
        {"Command9", &PortControl::showAbout},
        {"commExit", &PortControl::exitNow},
    }};
    bindCommands(&form_, this, kCommands);
}

void PortControl::startUp()
{
    centreOnScreen(&form_);
    showAbout();
    showSetup();
}

// A loaded setup window shows its earlier lists and reopens nothing until
// "Ok"; an unloaded one loads anew, listing the devices and opening the ports.
void PortControl::showSetup()
{
    if (PSSset_ == nullptr)
        PSSset_ = new PSSset(*MIDIInput1, *MIDIOutput1, &form_);
    PSSset_->showModally();
    if (PSSset_ != nullptr && PSSset_->unloadRequested())
        delete PSSset_;
}

void PortControl::showAbout()
{
    if (AboutFrm_ == nullptr)
        AboutFrm_ = new AboutFrm(&form_);
    AboutFrm_->showModally();
}

// "E X I T" closes the ports whatever their states and ends the run at once.
void PortControl::exitNow()
{
    MIDIInput1->Action(kStop);
    MIDIInput1->Action(kCloseDevice);
    MIDIOutput1->Action(kCloseDevice);
    emit runEnded();
}

void PortControl::closeMainWindow()
{
    if (MIDIInput1->State() != midi::kOpen && MIDIInput1->State() != midi::kClosed)
        MIDIInput1->Action(kStop);
    if (MIDIInput1->State() != midi::kClosed)
        MIDIInput1->Action(kCloseDevice);
    MIDIOutput1->Action(kCloseDevice);
    emit runEnded();
}

void PortControl::midiError(int code, const QString& text)
{
    if (!isHarmless(code))
        form_.showMessage(text);
}

}  // namespace velmora

#include "port_control.h"

#include <array>

#include <QCheckBox>
#include <QLabel>
#include <QWidget>

#include "midi/midi_error.h"
#include "midi/midi_ports.h"
#include "twips.h"
#include "window_place.h"

namespace velmora {
namespace {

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

PortControl::PortControl(QWidget& form, std::shared_ptr<midi::MidiBackend> backend, MessageBox showMessage)
    : QObject(&form), backend_(std::move(backend)), showMessage_(std::move(showMessage))
{
    setObjectName(QStringLiteral("PortControl"));
    MIDIInput1 = new midi::MidiInput(backend_, QStringLiteral("MIDIInput1"), this);
    MIDIOutput1 = new midi::MidiOutput(backend_, QStringLiteral("MIDIOutput1"), this);
    for (midi::MidiPort* port : {static_cast<midi::MidiPort*>(MIDIInput1), static_cast<midi::MidiPort*>(MIDIOutput1)})
        connect(port, &midi::MidiPort::MidiError, this, &PortControl::midiError);
    buildFilterGroup(form);
}

PortControl::~PortControl() = default;

void PortControl::buildFilterGroup(QWidget& form)
{
    makeCaption(&form, "Label26", "MIDI FILTERS", {4410, 7920, 0, 195})->hide();
    for (const FilterBox& spec : kFilterBoxes) {
        auto* box = new QCheckBox(captionText(spec.caption), &form);
        box->setObjectName(captionText(spec.box));
        box->setFont(captionFont(false));
        box->setGeometry(pixelRect({kFilterBoxLeft, spec.top, spec.caption.empty() ? 255 : 1575, 255}));
        box->setChecked(true);
        box->hide();
        connect(box, &QCheckBox::clicked, this,
                [this, status = spec.statusByte](bool checked) { MIDIInput1->setFilter(status, checked); });
        makeCaption(&form, spec.label, spec.labelText, {kFilterLabelLeft, spec.top, 0, 195})->hide();
    }
}

void PortControl::midiError(int code, const QString& text)
{
    if (!isHarmless(code))
        showMessage_(text);
}

}  // namespace velmora

#pragma once

#include <functional>
#include <memory>

#include <QObject>

class QWidget;

namespace velmora {

namespace midi {
class MidiBackend;
class MidiInput;
class MidiOutput;
}  // namespace midi

// The main window's two MIDI ports MIDIInput1 and MIDIOutput1, the handler of
// their MidiError event, and the hidden group of input filters.
class PortControl : public QObject {
    Q_OBJECT

public:
    using MessageBox = std::function<void(const QString& text)>;

    // The filter group is placed on `form`; failures the user must see go to `showMessage`.
    PortControl(QWidget& form, std::shared_ptr<midi::MidiBackend> backend, MessageBox showMessage);
    ~PortControl() override;

    midi::MidiInput& input() const { return *MIDIInput1; }
    midi::MidiOutput& output() const { return *MIDIOutput1; }

private:
    void buildFilterGroup(QWidget& form);
    void midiError(int code, const QString& text);

    std::shared_ptr<midi::MidiBackend> backend_;
    MessageBox showMessage_;
    midi::MidiInput* MIDIInput1 = nullptr;
    midi::MidiOutput* MIDIOutput1 = nullptr;
};

}  // namespace velmora

#pragma once

#include <QDialog>
#include <QStringList>

#include "editor/kept_choices.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

namespace velmora {

namespace midi {
class MidiInput;
class MidiOutput;
}  // namespace midi

// The device setup window. Loading it (constructing it) lists the devices and
// opens both ports on the first entries, the output first. "Ok" reopens the
// ports on the chosen pair and hides the window, which keeps its lists;
// "Cancel" asks for the window to be unloaded, leaving the ports as they are.
class SetupWindow : public QDialog {
    Q_OBJECT

public:
    // Loading opens the remembered devices when they are listed, else the first entries.
    SetupWindow(midi::MidiInput& input, midi::MidiOutput& output, QWidget* owner, const RememberedDevices& remembered = {});

    // Shows the window and returns once it has been hidden or cancelled.
    void showModally();
    // Whether "Cancel" asked for the window to go; its owner then deletes it.
    bool unloadRequested() const { return unloadRequested_; }

    midi::MidiInput& input() const { return input_; }
    midi::MidiOutput& output() const { return output_; }
    QComboBox* comboMidiIn() const { return ComboMidiIn; }
    QComboBox* comboMidiOut() const { return ComboMidiOut; }

    // Remembered devices that loading did not find, as their names.
    const QStringList& missingDevices() const { return missing_; }
    RememberedDevices chosenDevices() const;
    // Lists the devices anew, keeping the choices that are still there; opens nothing.
    void rescan();

    // The strip of sound options under the device lists.
    void setSetupOptions(const SetupOptions& options);
    SetupOptions setupOptions() const;

signals:
    // "Ok" has reopened the ports; the sound options are to be taken.
    void okPressed();

public:
    void reject() override;  // Escape answers like "Cancel"

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void buildSetupOptions();
    void load(const RememberedDevices& remembered);
    void fillLists();
    void rescanWhenChanged();
    void ok();
    void cancel();

    midi::MidiInput& input_;
    midi::MidiOutput& output_;
    QComboBox* ComboMidiIn = nullptr;
    QComboBox* ComboMidiOut = nullptr;
    QSpinBox* liveGap_ = nullptr;
    QSpinBox* noteChannel_ = nullptr;
    QSpinBox* note_ = nullptr;
    QSpinBox* velocity_ = nullptr;
    QCheckBox* keepVoices_ = nullptr;
    bool unloadRequested_ = false;
    QStringList missing_;
};

// The code module of the device setup: each procedure (re)opens one port on
// the device the setup window's list has selected.
namespace SYSEX1 {

// Closes the input if it is open, with its filters off, opens the selected
// input device and turns the filters for 248, 249 and 254 on.
void OpenMidiIn(SetupWindow& setup);
// Closes the output if it is open or set to device -1, then opens the
// selected output device (entry k is device k - 1).
void OpenMidiOut(SetupWindow& setup);

}  // namespace SYSEX1

}  // namespace velmora

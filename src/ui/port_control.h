#pragma once

#include <memory>

#include <QObject>
#include <QPointer>

namespace velmora {

class AboutFrm;
class PSSset;
class PSSForm;

namespace midi {
class MidiBackend;
class MidiInput;
class MidiOutput;
}  // namespace midi

// The main window's MIDI ports and its shell: the two ports MIDIInput1 and
// MIDIOutput1, their MidiError handler, the hidden filter group, "SETUP",
// "ABOUT", "E X I T", start-up and closing the window.
class PortControl : public QObject {
    Q_OBJECT

public:
    PortControl(PSSForm& form, std::shared_ptr<midi::MidiBackend> backend);
    ~PortControl() override;

    midi::MidiInput& input() const { return *MIDIInput1; }
    midi::MidiOutput& output() const { return *MIDIOutput1; }
    PSSset* setupWindow() const;  // nothing while unloaded
    AboutFrm* aboutWindow() const { return AboutFrm_; }

    // Centres the main window, then shows About and the setup window, each
    // modally; the ports are open when it returns.
    void startUp();
    // Closing the main window: stops the input if it is started, closes it if
    // it is open, closes the output, and ends the run.
    void closeMainWindow();

signals:
    // The run is over: the program ends at once.
    void runEnded();

private:
    void buildFilterGroup();
    void connectButtons();
    void showSetup();   // Command8
    void showAbout();   // Command9
    void exitNow();     // commExit
    void midiError(int code, const QString& text);

    PSSForm& form_;
    std::shared_ptr<midi::MidiBackend> backend_;
    midi::MidiInput* MIDIInput1 = nullptr;
    midi::MidiOutput* MIDIOutput1 = nullptr;
    QPointer<PSSset> PSSset_;
    AboutFrm* AboutFrm_ = nullptr;
};

}  // namespace velmora

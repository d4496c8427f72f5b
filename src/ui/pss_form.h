#pragma once

#include <functional>
#include <memory>

#include <QWidget>

#include "core/unpack.h"
#include "core/voice_buffer.h"
#include "library/message_library.h"
#include "file_dialog.h"
#include "panel_view.h"
#include "random/randomizer.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;

namespace velmora {

class InspForm;
class Notice;
class PortControl;

namespace midi {
class MidiBackend;
}

// The main window: the parameter panel, the library area and the shell's
// buttons. It owns the editor's state for the whole run. Every command is the
// click of one button; commands that chain press other buttons from code,
// which runs their handling at once, nested, to its end.
class PSSForm : public QWidget {
    Q_OBJECT

public:
    // The ports reach their devices through `midiBackend`; without one they
    // see an empty in-process MIDI system.
    explicit PSSForm(QWidget* parent = nullptr, std::shared_ptr<midi::MidiBackend> midiBackend = {});

    // Start-up, as the program runs it before showing the window: About, then
    // the device setup, each modally. Tests build the window without it.
    void startUp();
    // The MIDI ports, the device setup, About and exit.
    PortControl& portControl() { return *portControl_; }

    // The draws of "Randomize and Send"; tests script them.
    void setRandomSource(std::unique_ptr<RandomSource> source) { randomSource_ = std::move(source); }

    PanelView& panel() { return panel_; }
    const VoiceBuffer& voiceBuffer() const { return voiceBuffer_; }
    const SysexLibrary& library() const { return library_; }

    // Adds a library entry with its shown line; refused, with a status line
    // saying so, when the library is full.
    std::optional<int> appendEntry(const QString& line, std::string text);

    // The notices, created at their first use.
    Notice& errDialog();
    Notice& errRandom();

    // The file dialog for .syx files; tests answer it in place of the user.
    FileDialog CMDialog1;

    // Shows a message in a box with only an OK button; tests catch it here.
    using MessageBox = std::function<void(const QString& text)>;
    void setMessageBox(MessageBox messageBox) { messageBox_ = std::move(messageBox); }
    void showMessage(const QString& text);

    // 1 while the Inspector is on, -1 while it is off.
    std::int16_t inspbrojac = -1;
    // The progress text of receiving.
    QString receiveStatus;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLibraryArea();
    void buildCommandButtons();
    void buildHiddenControls();
    void connectCommands();
    void setStatus(const QString& text);

    // Commands, one a button.
    void editorToMessage();   // Command1
    void clearList();         // Command7
    void messageToEditor();   // copytoed
    void toggleInspector();   // Command6
    void refreshInspector();  // Command3
    void saveSysex();         // command4
    void openSysex();         // Command5
    void receiveSysex();      // CmdReceiveSysex
    void sendSysex();         // CmdSendSysex
    void sendFromEditor();    // Command2
    void randomizeAndSend();  // RANDOMIZATOR

    // Events of the MIDI ports.
    void connectPorts();
    void stopReceiving();
    void drainInput();
    void outputDone();
    QByteArray bytesToSend(int row);

    void writeMessageView(const std::string& text);
    void storeMessageView();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void entryClicked(int row);
    void refuseDecode(const QString& place);
    void refuseLoadedFile();

    PanelView panel_;
    VoiceBuffer voiceBuffer_{};
    TokenBuffer tokenBuffer_{};
    SysexLibrary library_;

    QLabel* LblInQueue = nullptr;
    QLabel* checksumm = nullptr;
    QListWidget* ListSysex = nullptr;
    QPlainTextEdit* TextSysex = nullptr;
    InspForm* InspForm_ = nullptr;
    Notice* ErrDialog = nullptr;
    Notice* ErrRandom = nullptr;
    int rowBeforePress_ = -1;
    bool openingFile_ = false;
    MessageBox messageBox_;
    std::unique_ptr<RandomSource> randomSource_;
    QString sendNote_;  // what the status line adds to " Data Sent!" for the last send
    PortControl* portControl_ = nullptr;
};

}  // namespace velmora

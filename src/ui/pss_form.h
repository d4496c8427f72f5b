#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include <QWidget>

#include "core/unpack.h"
#include "edit_history.h"
#include "core/voice_buffer.h"
#include "file_dialog.h"
#include "library_model.h"
#include "panel_view.h"
#include "status_line.h"
#include "random/randomizer.h"
#include "setup_window.h"

class QCheckBox;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QSettings;
class QUndoStack;

namespace velmora {

class CollectionWindow;
struct EntrySend;
class InspForm;
class PreviewWindow;
class Notice;
class PortControl;
class Shell;


namespace audio {
class AudioOutput;
}

namespace midi {
class LiveSender;
class MidiBackend;
class TestNote;
}  // namespace midi

// What the main window reaches outside itself through, so that tests can
// stand in for the user, the devices and chance. Anything left empty is the
// real thing (the MIDI backend: an empty in-process MIDI system).
struct WindowSeams {
    std::shared_ptr<midi::MidiBackend> midiBackend = {};
    FileDialog::Chooser chooseFile = {};
    std::function<void(const QString& text)> showMessage = {};
    std::unique_ptr<RandomSource> randomSource = {};
    // How long a notice shown for the first time waits before it closes itself.
    std::chrono::milliseconds noticeAutoClose{3000};
    // Where choices are kept between runs; none: nothing is kept.
    std::shared_ptr<QSettings> settings = {};
    // The voice collection's file: empty for the user's own, none for no
    // collection at all (nothing of a run is kept then).
    std::optional<QString> collectionPath = {};
    // Where the preview sounds; empty for the machine's sound system.
    std::function<std::unique_ptr<audio::AudioOutput>()> audioOutput = {};
};

// The main window: the parameter panel, the library area and the shell's
// buttons. It owns the editor's state for the whole run. Each command is a
// method that its button's click runs; a command that needs another calls it.
class PSSForm : public QWidget {
    Q_OBJECT

public:
    explicit PSSForm(WindowSeams seams = {}, QWidget* parent = nullptr);
    ~PSSForm() override;

    // Start-up, as the program runs it before showing the window: About, then
    // the device setup, each modally. Tests build the window without it.
    void startUp();
    // Puts the window where and as large as it was when the last run ended;
    // false when there is nothing kept (the program then shows it maximized).
    bool restoreKeptGeometry();

    PortControl& ports() { return *ports_; }
    Shell& shell() { return *shell_; }
    PanelView& panel() { return panel_; }
    const PanelView& panel() const { return panel_; }
    const VoiceBuffer& voiceBuffer() const { return voiceBuffer_; }
    const LibraryModel& library() const { return *library_; }
    const QString& receiveStatus() const { return receiveStatus_; }
    bool inspectorOn() const { return inspbrojac == 1; }

    // The entry the list shows selected, or -1: the one every command acts on.
    int selectedEntry() const;
    // Selects an entry as a click on it would (-1 selects none).
    void selectEntry(int row);
    // Adds a library entry with its shown line; refused, with a status line
    // saying so, when the library is full.
    std::optional<int> appendEntry(const QString& line, std::string text);

    // The notices, created at their first use.
    Notice& errDialog();
    Notice& errRandom();

    // Commands, one a button.
    void editorToMessage();   // Command1 "Editor to Message"
    void clearList();         // Command7 "Clear List"
    void messageToEditor();   // copytoed, hidden
    void toggleInspector();   // Command6 "Inspector On/Off"
    void refreshInspector();  // Command3, hidden
    void saveSysex();         // command4 "Save SysEx"
    void openSysex();         // Command5 "Open SysEx"
    void receiveSysex();      // CmdReceiveSysex "Receive SysEx"
    void sendSysex();         // CmdSendSysex "Send SysEx"
    void sendFromEditor();    // Command2 "Send from Editor"
    void randomizeAndSend();  // RANDOMIZATOR "Randomize and Send"
    void showSetup();         // Command8 "SETUP"
    void showAbout();         // Command9 "ABOUT"
    void exitNow();           // commExit "E X I T"
    void initVoice();         // CmdInitVoice "Init Voice"
    void newEntry();          // CmdNewEntry "New Entry"
    void compare();           // CmdCompare "Compare"
    void showCollection();    // CmdCollection "Voices": the voice collection
    void togglePreview();     // CmdPreview "Preview": the FM preview and its keyboard strip
    PreviewWindow* previewWindow() const { return previewWindow_; }
    // Opens each file into the list, as "Open SysEx" does with a file chosen.
    void openFiles(const QStringList& paths);
    // Puts what this run received or made at random into the collection,
    // unless SETUP says not to; the run's end calls it.
    void keepRunVoices();
    CollectionWindow* collectionWindow() const { return collectionWindow_; }
    // "Live": while on, every change of the panel goes to the keyboard at once.
    void setLive(bool on);
    bool live() const;
    // The test note, held while "Play" (or Ctrl+Space) is held.
    void playNote();
    void stopNote();
    // Ends a sounding test note everywhere: note off and All Notes Off.
    void silenceNote();
    midi::LiveSender& liveSender() { return *liveSender_; }
    const SetupOptions& setupOptions() const { return setupOptions_; }

    // Undo and redo of every change of the panel and of the library.
    QUndoStack& history() { return *history_; }
    bool comparing() const { return comparedAway_.has_value(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLibraryArea();
    void buildCommandButtons();
    void buildKeyboardUse();
    void buildHistory();
    void buildLiveEditing();
    void keepGeometry();
    void takeSetupOptions(const SetupOptions& options);
    void decodeDump(const QByteArray& dump);
    void sendToBank(const QByteArray& dump, int bank);
    void noteRunVoice(const QByteArray& dump, const QString& name, const QString& origin);
    void sendLive();
    // The panel's voice changed: the keyboard (Live) and the preview follow.
    void voiceChanged();
    bool testNoteKey(QEvent* event);
    void buildHiddenControls();
    void connectList();
    void connectPorts();
    void setStatus(const QString& text);
    void showMessage(const QString& text);

    void stopReceiving();
    void drainInput();
    void outputDone();

    // Runs `change` and records what it did as one step of the history;
    // changes made inside it belong to that step.
    void recordChange(const QString& what, const std::function<void()>& change, int mergeKey = -1);
    WindowState captureState() const;
    void applyState(const WindowState& state);
    void panelChanged(const ControlSpec& control);
    void libraryChangedOutsideHistory();
    void rememberReferenceVoice();
    void stopComparing();

    void writeMessageView(const std::string& text);
    void storeMessageView();
    void entryClicked(int row);
    void refuseDecode(const QString& place);
    void refuseLoadedFile();
    void openSysexFile(const QString& path);
    void decodeOntoPanel(const std::string& text);
    void sendOwn(const EntrySend& send);
    bool saidLibraryIsFull();

    WindowSeams seams_;
    SetupOptions setupOptions_;
    midi::LiveSender* liveSender_ = nullptr;
    std::unique_ptr<midi::TestNote> testNote_;
    QCheckBox* live_ = nullptr;
    QPushButton* play_ = nullptr;
    bool noteHeldByKey_ = false;
    int ownSendsUnderway_ = 0;  // sends of Send SysEx whose end the status line waits for
    CollectionWindow* collectionWindow_ = nullptr;
    PreviewWindow* previewWindow_ = nullptr;
    struct RunVoice {
        QByteArray dump;
        QString name;
        QString origin;
    };
    std::vector<RunVoice> runVoices_;  // received or randomized in this run, not yet kept
    FileDialog CMDialog1;
    PanelView panel_;
    VoiceBuffer voiceBuffer_{};
    TokenBuffer tokenBuffer_{};
    LibraryModel* library_ = nullptr;

    std::map<std::string_view, QPushButton*> buttons_;
    QPushButton* receiveButton_ = nullptr;  // receiving lasts while it holds the focus
    QCheckBox* optima = nullptr;
    StatusLine* LblInQueue = nullptr;
    QLabel* checksumm = nullptr;
    QListView* ListSysex = nullptr;
    QPlainTextEdit* TextSysex = nullptr;
    InspForm* InspForm_ = nullptr;
    Notice* ErrDialog = nullptr;
    Notice* ErrRandom = nullptr;
    PortControl* ports_ = nullptr;
    Shell* shell_ = nullptr;

    QUndoStack* history_ = nullptr;
    WindowState recorded_;          // the state the history last saw
    int recording_ = 0;             // depth of recordChange calls under way
    bool applying_ = false;         // a state of the history is being put back
    bool panelEdited_ = false;      // the panel changed since it was last decoded, packed or reset
    WindowState reference_;         // the voice as last decoded or sent, for Compare
    std::optional<WindowState> comparedAway_;  // the edited voice while Compare shows the reference

    std::int16_t inspbrojac = -1;  // 1 while the Inspector is on, -1 while it is off
    QString receiveStatus_;         // the progress text of receiving
    int selectedBeforePress_ = -1;
    int lastSelected_ = -1;  // the entry the list showed selected last: choosing it again decodes nothing
    bool openingFile_ = false;
    std::string sendNote_;  // what the status line adds to " Data Sent!" for the last send
};

}  // namespace velmora

#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <QWidget>

#include "collection/voice_collection.h"
#include "editor/collection_link.h"
#include "editor/edit_session.h"
#include "editor/keyboard_link.h"
#include "editor/kept_choices.h"
#include "editor/librarian.h"
#include "editor/voice_slots.h"
#include "file_dialog.h"
#include "panel_view.h"
#include "random/randomizer.h"
#include "set_window.h"
#include "setup_window.h"
#include "shell.h"

class QAction;
class QCheckBox;
class QLabel;
class QListView;
class QPushButton;
class QSettings;

namespace velmora {

class CollectionFile;
class CollectionJobs;
class CollectionWindow;
class KeptSets;
class KeyboardMemory;
class EntryChoice;
class GrowWindow;
class CompareWindow;
class MatchRun;
class MatchWindow;
class InspectorWindow;
class Notice;
class PortControl;
class PacedSender;
class PreviewWindow;
class Recorder;
class SetWindow;
class VoiceSlots;
class StatusLine;

namespace audio {
class AudioOutput;
}

namespace midi {
class LiveSender;
class MidiBackend;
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
    // How long the collection waits for another program's write to end.
    std::chrono::milliseconds collectionBusyWait = VoiceCollection::kBusyWait;
    // Where the preview sounds; empty for the machine's sound system.
    std::function<std::unique_ptr<audio::AudioOutput>()> audioOutput = {};
    // A name the user types (a set's), `proposed` filled in; nothing when they
    // cancel. Empty for an input dialog.
    std::function<std::optional<QString>(const QString& prompt, const QString& proposed)> askName = {};
    // A file the banks window reads or writes; empty for the platform's dialogs.
    std::function<QString(SetWindowSeams::Pick pick)> pickFile = {};
    // How often a MIDI device that is missing is looked for.
    std::chrono::milliseconds deviceWatch = Shell::kDeviceWatchInterval;
};

// The main window: the parameter panel, the library area and the shell's
// buttons. It builds the widgets, binds them to the parts that own the
// editor's state (the edit session, the library, the keyboard link, the
// collection link, the kept choices) and shows their state. Each command is
// a method that its button's click runs.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(WindowSeams seams = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up, as the program runs it before showing the window: About, then
    // the device setup, each modally. Tests build the window without it.
    void startUp();
    // Puts the window where and as large as it was when the last run ended;
    // false when there is nothing kept (the program then shows it maximized).
    bool restoreKeptGeometry();

    // The parts.
    EditSession& session() { return *session_; }
    Librarian& librarian() { return *librarian_; }
    KeyboardLink& link() { return *link_; }
    CollectionLink& collectionLink() { return *collectionLink_; }
    CollectionFile& collectionFile() { return *collectionFile_; }
    CollectionJobs& collectionJobs() { return *collectionJobs_; }
    KeptSets& keptSets() { return *keptSets_; }
    VoiceSlots& voiceSlots() { return *voiceSlots_; }
    PacedSender& pacedSender() { return *pacedSender_; }
    KeyboardMemory& keyboardMemory() { return *keyboardMemory_; }
    Recorder& recorder() { return *recorder_; }
    PortControl& ports() { return *ports_; }
    Shell& shell() { return *shell_; }

    PanelView& panel() { return panel_; }
    const PanelView& panel() const { return panel_; }
    const VoiceBuffer& voiceBuffer() const { return session_->voiceBuffer(); }
    const LibraryModel& library() const { return librarian_->model(); }
    const QString& receiveStatus() const { return librarian_->receiveStatus(); }
    bool inspectorOn() const;
    EditHistory& history() { return session_->history(); }
    bool comparing() const { return session_->comparing(); }
    bool live() const { return link_->live(); }
    midi::LiveSender& liveSender() { return link_->liveSender(); }
    const SetupOptions& setupOptions() const { return kept_.value().setup; }
    PreviewWindow* previewWindow() const { return previewWindow_; }
    CollectionWindow* collectionWindow() const { return collectionWindow_; }
    SetWindow* setWindow() const { return setWindow_; }
    GrowWindow* growWindow() const { return growWindow_; }
    CompareWindow* compareWindow() const { return compareWindow_; }
    MatchWindow* matchWindow() const { return matchWindow_; }
    MatchRun& matchRun();

    // The entry the list shows selected, or -1: the one every command acts on.
    int selectedEntry() const { return librarian_->selected(); }
    // Selects an entry as a click on it would (-1 selects none).
    void selectEntry(int row) { librarian_->select(row); }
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
    void showBanks();         // CmdBanks "Banks": the five user voices as one set, and librarian jobs
    void showGrow();          // CmdGrow "Grow Voices": mutate, morph and the breeder
    CompareWindow& showCompare();  // two voices side by side
    void showMatch();         // Grow Voices' "Match a Sound...": the nearest voices to a recorded note
    // Opens each file into the list, as "Open SysEx" does with a file chosen.
    void openFiles(const QStringList& paths);
    // Puts what this run received or made at random into the collection,
    // unless SETUP says not to; the run's end calls it.
    void keepRunVoices();
    // "Live": while on, every change of the panel goes to the keyboard at once.
    void setLive(bool on);
    // The test note, held while "Play" (or Ctrl+Space) is held.
    void playNote();
    void stopNote();
    // Ends a sounding test note everywhere: note off and All Notes Off.
    void silenceNote();

protected:
    void closeEvent(QCloseEvent* event) override;
    // .syx files dropped on the window open as Open SysEx opens them.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLibraryArea();
    void buildCommandButtons();
    void buildLiveControls();
    void buildKeyboardUse();
    void buildHistoryActions();
    void bindSession();
    void bindLibrary();
    void bindLink();
    void bindShell();
    void keepGeometry();
    void takeSetupOptions(const SetupOptions& options);
    void runCommand(const QString& what, void (MainWindow::*command)());

    void entryChosen(int row);
    void decodeOntoPanel(const std::string& text);
    void decodeDump(const QByteArray& dump);
    PreviewWindow& ensurePreviewWindow();
    // The panel's voice for a slot of the five, named after the entry it came from.
    SlotVoice panelSlotVoice() const;
    // A panel packed as "Editor to Message" packs the one on show.
    QByteArray dumpOfPanel(const PanelSnapshot& panel) const;
    // The dumps of what a grown voice was made from, as the collection finds them by sound.
    std::vector<QByteArray> parentDumps(const Lineage& lineage) const;
    // A voice and its name, as the grow and compare windows take one.
    std::optional<std::pair<QString, PanelSnapshot>> selectedLibraryVoice() const;
    std::optional<std::pair<QString, PanelSnapshot>> selectedCollectionVoice() const;
    void sendToBank(const QByteArray& dump, int bank);
    void refuseDecode(const QString& place);
    void refuseLoadedFile();
    // The panel's voice changed: the keyboard (Live) and the preview follow.
    void voiceChanged();
    void linkStateChanged(LinkState state);
    bool testNoteKey(QEvent* event);
    void setStatus(const QString& text);
    void showMessage(const QString& text);

    WindowSeams seams_;
    KeptChoices kept_;
    FileDialog CMDialog1;
    PanelView panel_;
    PortControl* ports_ = nullptr;
    Librarian* librarian_ = nullptr;
    EditSession* session_ = nullptr;
    KeyboardLink* link_ = nullptr;
    CollectionFile* collectionFile_ = nullptr;
    CollectionJobs* collectionJobs_ = nullptr;
    KeptSets* keptSets_ = nullptr;
    CollectionLink* collectionLink_ = nullptr;
    KeyboardMemory* keyboardMemory_ = nullptr;
    VoiceSlots* voiceSlots_ = nullptr;
    PacedSender* pacedSender_ = nullptr;
    Recorder* recorder_ = nullptr;
    Shell* shell_ = nullptr;

    std::map<std::string_view, QPushButton*> buttons_;
    QPushButton* receiveButton_ = nullptr;  // receiving lasts while it holds the focus
    QCheckBox* optima = nullptr;
    QCheckBox* live_ = nullptr;
    QPushButton* play_ = nullptr;
    StatusLine* LblInQueue = nullptr;
    QLabel* checksumm = nullptr;
    QListView* ListSysex = nullptr;
    EntryChoice* entryChoice_ = nullptr;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    InspectorWindow* InspForm_ = nullptr;
    Notice* ErrDialog = nullptr;
    Notice* ErrRandom = nullptr;
    CollectionWindow* collectionWindow_ = nullptr;
    PreviewWindow* previewWindow_ = nullptr;
    SetWindow* setWindow_ = nullptr;
    GrowWindow* growWindow_ = nullptr;
    CompareWindow* compareWindow_ = nullptr;
    MatchRun* matchRun_ = nullptr;
    MatchWindow* matchWindow_ = nullptr;
};

}  // namespace velmora

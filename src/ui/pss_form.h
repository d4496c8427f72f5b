#pragma once

#include <functional>

#include <QWidget>

#include "core/unpack.h"
#include "core/voice_buffer.h"
#include "library/message_library.h"
#include "file_dialog.h"
#include "panel_view.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;

namespace velmora {

class InspForm;
class Notice;

// The main window: the parameter panel, the library area and the shell's
// buttons. It owns the editor's state for the whole run. Every command is the
// click of one button; commands that chain press other buttons from code,
// which runs their handling at once, nested, to its end.
class PSSForm : public QWidget {
    Q_OBJECT

public:
    explicit PSSForm(QWidget* parent = nullptr);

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
};

}  // namespace velmora

#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QWidget>

#include "collection/voice_collection.h"
#include "editor/voice_slots.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMimeData;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace velmora {

class PacedSender;
struct PacedItem;
class Recorder;
class KeptSets;
class SlotBox;
struct SetOutcome;

// What the banks window works with: the parts it shows and what it asks the
// user and the main window for.
struct SetWindowSeams {
    // The panel's voice as "Editor to Message" would pack it, and its name.
    std::function<SlotVoice()> panelVoice = {};
    // The pause SETUP sets after each dump.
    std::function<std::chrono::milliseconds()> setupPause = {};
    // Asks for a name, `proposed` filled in; nothing when the user cancels.
    std::function<std::optional<QString>(const QString& prompt, const QString& proposed)> askName = {};
    // A file to read or write; empty when the user cancels.
    enum class Pick { SetFileToRead, SetFileToWrite, FileToSend, FileToRecord };
    std::function<QString(Pick pick)> choose = {};
    std::function<void(const QString& text)> showMessage = {};
    // What each user bank of the keyboard was last sent, as far as the program knows.
    std::function<QList<KeyboardBank>()> keyboardBanks = {};
};

// The keyboard's five user voices as one set: five slots (BANK 1 to 5) filled
// by drag and drop or from the panel, heard through the preview, put on the
// panel, sent together paced to the cable, filled by what is received, and
// kept in the collection as named sets. Beside them two librarian jobs: a
// .syx file sent message by message, and a recording of what the input hears.
class SetWindow : public QWidget {
    Q_OBJECT

public:
    SetWindow(VoiceSlots& five, PacedSender& sender, Recorder& recorder, KeptSets& sets, SetWindowSeams seams,
              QWidget* parent = nullptr);
    ~SetWindow() override;

    VoiceSlots& voiceSlots() { return slots_; }
    bool receivesIntoSlots() const;
    QString status() const;
    QString outcome(int slot) const;
    int selectedSlot() const { return selected_; }
    void selectSlot(int slot);

    // Commands.
    void panelToSlot(int slot);
    void sendSet();
    void sendSlot(int slot);
    void cancelSend();
    void playSelected();
    void stopPlaying();
    void openSet(const QString& name);
    void saveSetAs();
    void renameSet();
    void duplicateSet();
    void deleteSet();
    void undoDeleteSet();
    void importSetFile();
    void exportSetFile();
    void sendFile();
    void toggleRecording();
    // What a drag dropped on a slot carries: another slot (swapped, or moved
    // there with Shift), or voices (from the collection, the message list or
    // .syx files), which fill it and the slots after it.
    void dropMime(int slot, const QMimeData* mime, Qt::KeyboardModifiers modifiers = {});
    void dropVoices(int slot, const std::vector<SlotVoice>& voices);

    // The names of the sets the collection keeps, as the list shows them.
    QStringList setNames() const;

    // "On the keyboard": what each bank was last sent, shown again; and the
    // slots filled from it, as one step.
    void showKeyboard();
    void slotsFromKeyboard();
    QString keyboardText() const;

signals:
    // A double-click on a slot: the panel shows its voice.
    void decodeRequested(const QByteArray& dump);
    // Play held on a slot: the preview plays its voice without replacing the panel.
    void auditionRequested(const QByteArray& dump);
    void auditionEnded();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildWindow();
    QWidget* buildSlots();
    QWidget* buildSendRow();
    QWidget* buildSetRow();
    QWidget* buildFileRow();
    QWidget* buildKeyboardRow();
    void showSlots();
    void enableCommands();
    void listSets(const QString& current = {});
    enum class Run { None, Set, File };
    void startSending(std::vector<PacedItem> items, std::chrono::milliseconds pause, const QString& what, Run run);
    void startRun(int total, const QString& what, Run run, const std::function<bool()>& start);
    static QString counted(int count, Run run);
    void tell(const SetOutcome& outcome);
    void chooseSet(qint64 id);
    void itemStarted(int tag, int place, int total);
    void itemFinished(int tag, bool sent, const QString& outcome);
    void sendFinished(int sent, int notSent, bool cancelled);
    std::optional<QString> askName(const QString& prompt, const QString& proposed = {});
    QString choose(SetWindowSeams::Pick pick);
    void showMessage(const QString& text);
    void setStatus(const QString& text);
    std::optional<qint64> chosenSetId() const;

    VoiceSlots& slots_;
    PacedSender& sender_;
    Recorder& recorder_;
    KeptSets& kept_;
    SetWindowSeams seams_;
    Run run_ = Run::None;  // what the words of the run's progress speak of
    int selected_ = 0;
    bool playing_ = false;

    std::array<SlotBox*, VoiceSlots::kSlots> boxes_{};
    std::vector<QPushButton*> slotCommands_;
    QPushButton* sendSet_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* play_ = nullptr;
    QPushButton* undo_ = nullptr;
    QPushButton* redo_ = nullptr;
    QCheckBox* receiveInto_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QComboBox* sets_ = nullptr;
    std::vector<QPushButton*> setCommands_;
    QPushButton* undoDelete_ = nullptr;
    QPushButton* sendFile_ = nullptr;
    QSpinBox* filePause_ = nullptr;
    QPushButton* record_ = nullptr;
    QLabel* recordStatus_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* onKeyboard_ = nullptr;
};

}  // namespace velmora

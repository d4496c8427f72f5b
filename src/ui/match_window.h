#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "audio/audio_output.h"
#include "core/panel.h"
#include "editor/file_request.h"
#include "synth/clip_player.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace velmora {

class EditSession;
class MatchRun;

// What the match window reaches outside itself through.
struct MatchSeams {
    FileChooser chooseFile = {};  // none: the platform's dialog for sound files
    std::function<std::unique_ptr<audio::AudioOutput>()> makeOutput = audio::makeRtAudioOutput;
    audio::AudioChoice audioChoice = {};  // the preview's device
    std::function<void(const PanelSnapshot& voice, const QString& name)> toLibrary = {};
    // Why the voice was not kept, or nothing when it was; `file` is the target's.
    std::function<std::optional<QString>(const PanelSnapshot& voice, const QString& name, const QString& file)>
        toCollection = {};
    std::function<void(const PanelSnapshot& voice, const QString& name, int slot)> toSlot = {};
};

// Matching a recorded note: open or drop a file of one note, see its picture
// (level in bands over time) beside a candidate's, run the search with a
// budget of seconds, and play the target and the candidates by key, A/B.
// The best candidates go to the panel (one step of its history), the
// library, the collection or a bank slot.
class MatchWindow : public QWidget {
    Q_OBJECT

public:
    MatchWindow(EditSession& session, MatchRun& run, MatchSeams seams, QWidget* parent = nullptr);
    ~MatchWindow() override;

    void openTarget(const QString& path);
    void chooseTarget();
    void startMatch();
    void cancelMatch();
    void playTarget();
    void playCandidate(int candidate);
    // Between the target and the chosen candidate, from the start.
    void toggleAB();
    void selectCandidate(int candidate);
    int selectedCandidate() const;
    void candidateToPanel();
    void candidateToLibrary();
    void candidateToCollection();
    void candidateToSlot(int slot);  // 0 to 4

    QString status() const;
    audio::AudioOutput* output() const { return output_.get(); }
    QString targetText() const;
    int candidateCount() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildSettings();
    void addPlayKeys();
    QWidget* buildPictures();
    QWidget* buildCandidates();
    void showTarget();
    void showProgress();
    void showCandidatePicture();
    void setStatus(const QString& text);
    bool play(const std::vector<float>& samples, const QString& what);
    std::optional<PanelSnapshot> chosenVoice();
    QString candidateName(int candidate) const;

    EditSession& session_;
    MatchRun& run_;
    MatchSeams seams_;
    QString targetPath_;
    synth::ClipPlayer player_;
    std::unique_ptr<audio::AudioOutput> output_;
    bool playingTarget_ = false;

    QLabel* target_ = nullptr;
    QSpinBox* note_ = nullptr;
    QDoubleSpinBox* hold_ = nullptr;
    QSpinBox* seconds_ = nullptr;
    QPushButton* match_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* targetPicture_ = nullptr;
    QLabel* candidatePicture_ = nullptr;
    QListWidget* candidates_ = nullptr;
    QComboBox* slot_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace velmora

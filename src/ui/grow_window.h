#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "core/panel.h"
#include "editor/edit_history.h"
#include "random/voice_variation.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
class QSpinBox;

namespace velmora {

class EditSession;

// What the grow window reaches outside itself through: the main window's
// library, preview, keyboard and collection, and chance.
struct GrowSeams {
    using NamedVoice = std::optional<std::pair<QString, PanelSnapshot>>;
    // The selected library entry's voice and its line; nothing when none holds a voice.
    std::function<NamedVoice()> libraryVoice = {};
    // The voice of the one row selected in the Voices window and its name; nothing when none is.
    std::function<NamedVoice()> collectionVoice = {};
    // A voice heard through the preview on the test note, the panel left as it is; and its end.
    std::function<void(const PanelSnapshot& voice)> audition = {};
    std::function<void()> endAudition = {};
    // Live on: a voice played goes to the keyboard's bank too.
    std::function<void(const PanelSnapshot& voice)> playOnKeyboard = {};
    std::function<void(const PanelSnapshot& voice, const QString& name)> toLibrary = {};
    // Why the voice was not kept, or nothing when it was; with what it grew from.
    std::function<std::optional<QString>(const PanelSnapshot& voice, const QString& name, const Lineage& lineage)>
        toCollection = {};
    // A name the user types for a voice kept, `proposed` filled in; nothing when they cancel.
    std::function<std::optional<QString>(const QString& prompt, const QString& proposed)> askName = {};
    // A draw, 0 <= r < 1.
    std::function<double()> draw = {};
    // Opens the window that matches a recorded note.
    std::function<void()> openMatch = {};
    // What the panel's voice is called (its library entry's name), as a parent of what grows from it.
    std::function<QString()> panelName = {};
};

// Growing voices from the panel's: Mutate by an amount with parameters and
// groups locked (the locks Randomize and Send keeps too), Morph between two
// voices on a slider, and a breeder of eight children a generation. The
// generations live in the edit session: each is one step of its history.
class GrowWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kChildren = 8;
    enum class MorphEnd { A, B };
    enum class VoiceSource { Panel, Library, Collection };

    GrowWindow(EditSession& session, GrowSeams seams, QWidget* parent = nullptr);

    // The amount of change, 1 to 100 %.
    int amountPercent() const;
    void setAmountPercent(int percent);
    void lockGroup(int group, bool locked);  // a ParameterGroup

    // Commands.
    void mutate();
    // A or B of the morph from the panel as it is, the selected library entry or Voices row.
    void chooseMorphVoice(MorphEnd end, VoiceSource source);
    void morphTo(int percent);   // 0 is A, 100 is B
    void breedFromPanel();
    void breedPicked();
    void previousGeneration();
    void playChild(int child);
    void stopChild();
    void childToPanel();
    void childToLibrary();
    void childToCollection();
    void pickChild(int child, bool picked);

    const std::vector<PanelSnapshot>& children() const;
    int generations() const;
    int chosenChild() const { return chosen_; }
    QString status() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildLocks();
    QWidget* buildMutateAndMorph();
    QWidget* buildBreeder();
    void locksChanged();
    void showGeneration();
    void showMorphEnds();
    void breed(const QString& what, std::vector<PanelSnapshot> children, Lineage lineage);
    std::optional<QString> askName(const QString& proposed);
    void showGroupInList(ParameterGroup group, bool locked);
    void setStatus(const QString& text);
    std::vector<int> picked() const;
    QString childName(int child) const;
    QString panelName() const;

    EditSession& session_;
    GrowSeams seams_;
    // A morph's end: what the window calls it, the name it has as a parent
    // (its entry's or row's, or the panel's), and its voice.
    struct MorphVoice {
        QString shown;
        QString name;
        PanelSnapshot voice;
    };
    std::array<std::optional<MorphVoice>, 2> morphEnds_;
    int chosen_ = -1;  // the child last played or picked
    int playing_ = -1;

    std::array<QCheckBox*, 4> groupLocks_{};
    QListWidget* controlLocks_ = nullptr;
    QSpinBox* amount_ = nullptr;
    QLabel* morphLabel_ = nullptr;
    QSlider* morph_ = nullptr;
    std::array<QPushButton*, kChildren> childButtons_{};
    QPushButton* previous_ = nullptr;
    QLabel* generationLabel_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace velmora

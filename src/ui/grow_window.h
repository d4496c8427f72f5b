#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "core/panel.h"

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
    // The selected library entry's voice and its line; nothing when none holds a voice.
    std::function<std::optional<std::pair<QString, PanelSnapshot>>()> libraryVoice = {};
    // A voice heard through the preview on the test note, the panel left as it is; and its end.
    std::function<void(const PanelSnapshot& voice)> audition = {};
    std::function<void()> endAudition = {};
    // Live on: a voice played goes to the keyboard's bank too.
    std::function<void(const PanelSnapshot& voice)> playOnKeyboard = {};
    std::function<void(const PanelSnapshot& voice, const QString& name)> toLibrary = {};
    std::function<void(const PanelSnapshot& voice, const QString& name)> toCollection = {};
    // A draw, 0 <= r < 1.
    std::function<double()> draw = {};
};

// Growing voices from the panel's: Mutate by an amount with parameters and
// groups locked (the locks Randomize and Send keeps too), Morph between two
// voices on a slider, and a breeder of eight children a generation.
class GrowWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kChildren = 8;

    GrowWindow(EditSession& session, GrowSeams seams, QWidget* parent = nullptr);

    // The amount of change, 1 to 100 %.
    int amountPercent() const;
    void setAmountPercent(int percent);
    void lockGroup(int group, bool locked);  // a ParameterGroup

    // Commands.
    void mutate();
    void setMorphA();            // the panel as it is
    void setMorphBFromPanel();
    void setMorphBFromLibrary();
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

    const std::vector<PanelSnapshot>& children() const { return children_; }
    int generations() const { return static_cast<int>(earlier_.size()) + (children_.empty() ? 0 : 1); }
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
    void setStatus(const QString& text);
    std::vector<int> picked() const;
    QString childName(int child) const;

    EditSession& session_;
    GrowSeams seams_;
    std::optional<PanelSnapshot> morphA_;
    std::optional<PanelSnapshot> morphB_;
    std::vector<PanelSnapshot> children_;
    std::vector<std::vector<PanelSnapshot>> earlier_;  // the generations before, for Previous Generation
    int chosen_ = -1;  // the child last played or picked
    int playing_ = -1;

    std::array<QCheckBox*, 4> groupLocks_{};
    QListWidget* controlLocks_ = nullptr;
    QSpinBox* amount_ = nullptr;
    QLabel* morphLabel_ = nullptr;
    QSlider* morph_ = nullptr;
    std::array<QPushButton*, kChildren> childButtons_{};
    QPushButton* previous_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace velmora

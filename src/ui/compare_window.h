#pragma once

#include <array>
#include <functional>
#include <optional>
#include <utility>

#include <QString>
#include <QWidget>

#include "core/panel.h"
#include "core/voice_compare.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;

namespace velmora {

class EditSession;

// Where a side of the comparison comes from, and how a voice is heard.
struct CompareSeams {
    using NamedVoice = std::optional<std::pair<QString, PanelSnapshot>>;
    std::function<NamedVoice()> libraryVoice = {};     // the selected library entry
    std::function<NamedVoice()> collectionVoice = {};  // the one row selected in the Voices window
    std::function<NamedVoice(int slot)> slotVoice = {};  // slot 0 to 4 of the Banks window
    // A voice heard through the preview on the test note, the panel left as it is; and its end.
    std::function<void(const PanelSnapshot& voice)> audition = {};
    std::function<void()> endAudition = {};
};

// Two voices side by side: every parameter by its readable name, the two
// values, each difference marked; either played by its key (A, B) or the
// two in turn at the same note (Space); one parameter, a group or all of it
// copied from one side onto the panel, as one step of Undo.
class CompareWindow : public QWidget {
    Q_OBJECT

public:
    enum class Side { A, B };
    enum class Source { Panel, Library, Collection, Slot };

    CompareWindow(EditSession& session, CompareSeams seams, QWidget* parent = nullptr);

    void setSide(Side side, const QString& name, const PanelSnapshot& voice, Source source);
    // Takes a side from its source (a slot: `slot` 0 to 4); says so when the source holds no voice.
    void chooseSide(Side side, Source source, int slot = 0);
    // The selected parameter, or a group of them, from `from` onto the panel.
    void copyParameter(Side from);
    void copyGroup(Side from, ParameterGroup group);
    void play(Side side);
    void stopPlaying();
    // Plays the other side at the same note, or A when nothing plays.
    void switchSides();

    QTableWidget* table() const { return table_; }
    QString status() const;
    QString sideName(Side side) const { return sides_[index(side)].name; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Shown {
        QString name;
        PanelSnapshot voice;
        Source source = Source::Panel;
        bool set = false;
    };

    static std::size_t index(Side side) { return side == Side::A ? 0 : 1; }
    void buildWindow();
    QWidget* buildSourceRow(Side side);
    QWidget* buildCopyRow(Side from);
    void showRows();
    void panelChanged();
    void setStatus(const QString& text);

    EditSession& session_;
    CompareSeams seams_;
    std::array<Shown, 2> sides_{};
    std::optional<Side> playing_;
    QTableWidget* table_ = nullptr;
    QCheckBox* differencesOnly_ = nullptr;
    std::array<QLabel*, 2> titles_{};
    std::array<QComboBox*, 2> groups_{};
    QLabel* status_ = nullptr;
};

}  // namespace velmora

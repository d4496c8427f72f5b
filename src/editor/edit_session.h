#pragma once

#include <functional>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <QObject>

#include "edit_history.h"
#include "random/voice_variation.h"

namespace velmora {

class Librarian;

// The voice being edited and its history: the panel as a value with the
// voice buffer behind it, undo and redo over the voice and the library,
// Compare and the voice it compares with, Init Voice, and whether the panel
// holds edits not yet packed. The window shows the panel it says and hands
// each change of a control in as one snapshot.
class EditSession : public QObject {
    Q_OBJECT

public:
    // `start`: the panel as the window first shows it.
    EditSession(Librarian& library, const PanelSnapshot& start, QObject* parent = nullptr);

    const VoiceState& voice() const { return voice_; }
    const PanelSnapshot& panel() const { return voice_.panel; }
    const VoiceBuffer& voiceBuffer() const { return voice_.voice; }
    // The voice as "Editor to Message" would pack it, without packing it.
    VoiceBuffer packedVoice() const { return packedVoice(voice_.panel); }
    // Another panel (a child, a morph) packed into the voice buffer behind this one.
    VoiceBuffer packedVoice(const PanelSnapshot& panel) const;

    // The user changed one control; `panel` is the whole panel after it.
    void controlChanged(const ControlSpec& control, const PanelSnapshot& panel);

    // Runs `change` and records what it did to the voice and the library as
    // one step of the history; changes made inside it belong to that step.
    void record(const QString& what, const std::function<void()>& change, int mergeKey = -1);

    // Puts a panel on (a morph, say); it counts as an edit not yet packed
    // and ends Compare, as every change of the panel's voice does.
    void setPanel(const PanelSnapshot& panel);
    // Puts on what a generator made (Mutate, a child, a random voice): what
    // is locked stays as the panel has it now, whenever the voice was made.
    void putGenerated(const PanelSnapshot& generated);
    void initVoice();
    // Packs the panel into the voice buffer as "Editor to Message" does and
    // returns the dump's hex text; the checksum label follows.
    std::string pack();
    // Decodes a library text onto the panel, as a click on its entry does;
    // the decoded voice is what Compare compares with from then on. True
    // when it replaced edits not yet packed.
    bool decode(std::string_view text);
    // Decodes a voice's bytes as a click on an entry holding them would.
    bool decodeDump(std::span<const std::uint8_t> dump);
    // The voice shown is what Compare compares with (it was just sent).
    void rememberReference();
    // Swaps the panel between the voice as edited and the voice as last
    // decoded or sent; true when the earlier voice is now shown.
    bool compare();
    bool comparing() const { return comparedAway_.has_value(); }
    bool panelEdited() const { return panelEdited_; }
    // Whether a state of the history is being put back (its selection chooses no entry).
    bool applying() const { return applying_; }

    // What Mutate, the breeder and Randomize and Send leave as it is.
    const ParameterLocks& locks() const { return locks_; }
    void setLocks(ParameterLocks locks) { locks_ = std::move(locks); }

    // The breeder's newest generation (nothing before the first); breeding
    // and stepping back a generation are steps of the history, made in record().
    const GenerationRef& generation() const { return generation_; }
    void setGeneration(GenerationRef generation);

    // How the panel's voice was made when Mutate, Morph or a child put it on:
    // said for the panel as it is now, and kept while the panel holds that
    // voice, so that a voice added from the panel keeps its parents.
    void notePanelMade(Lineage lineage);
    std::optional<Lineage> panelMade() const;

    EditHistory& history() { return history_; }
    void undo();
    void redo();

signals:
    // The session put a new panel on: the view shows it.
    void panelShown(const PanelSnapshot& panel);
    void checksumShown(const QString& text);
    // A recorded step, an undo or a redo changed the voice: the keyboard and the preview follow.
    void voiceChanged();
    void comparingChanged(bool comparing);
    void historyChanged();
    // The breeder's generation changed, by a step, an undo or a redo.
    void generationShown();

private:
    void apply(const VoiceState& voice, const std::optional<LibraryState>& library,
               const std::optional<GenerationRef>& generation);
    void show();
    void stopComparing();
    void libraryChangedOutsideHistory();

    Librarian& library_;
    VoiceState voice_;
    EditHistory history_;
    // What the history last saw, to tell what a step changed.
    VoiceState recordedVoice_;
    LibraryState recordedLibrary_;
    std::uint64_t recordedLibraryVersion_ = 0;
    GenerationRef generation_;
    GenerationRef recordedGeneration_;
    int recording_ = 0;      // depth of record calls under way
    bool applying_ = false;  // a state of the history is being put back
    bool panelEdited_ = false;
    ParameterLocks locks_;
    std::optional<std::pair<PanelSnapshot, Lineage>> panelMade_;
    VoiceState reference_;                     // the voice as last decoded or sent
    std::optional<VoiceState> comparedAway_;  // the edited voice while Compare shows the reference
};

}  // namespace velmora

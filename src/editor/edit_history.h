#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "core/panel.h"
#include "core/unpack.h"
#include "core/voice_buffer.h"
#include "library/sysex_library.h"

namespace velmora {

// The voice as the editor holds it: the panel, the voice buffer and the
// numbers of the last decode behind it, and what the checksum label shows.
struct VoiceState {
    PanelSnapshot panel;
    VoiceBuffer voice{};
    TokenBuffer tokens{};
    QString checksumText;

    bool operator==(const VoiceState&) const = default;
};

// The library's entries and which of them is selected.
struct LibraryState {
    std::vector<LibraryEntry> entries;
    int selected = -1;

    bool operator==(const LibraryState&) const = default;
};

// A generation of the breeder: its children and the generation bred before
// it. Generations are never changed once made, so a step of the history holds
// one by reference however many came before it.
struct Generation;
using GenerationRef = std::shared_ptr<const Generation>;
struct Generation {
    std::vector<PanelSnapshot> children;
    GenerationRef before = {};  // nothing for the first
    int number = 1;
};

// One step of the history: the voice before and after it, and the library
// and the breeder's generation only when the step changed them, so that a
// slider step carries neither.
struct EditStep {
    QString what;
    VoiceState voiceBefore;
    VoiceState voiceAfter;
    std::optional<LibraryState> libraryBefore;
    std::optional<LibraryState> libraryAfter;
    int mergeKey = -1;  // steps with the same key in a row merge; -1 never merges
    std::optional<GenerationRef> generationBefore = {};
    std::optional<GenerationRef> generationAfter = {};
};

// The editor's undo history. A step pushed with the merge key of the step
// before it joins that step, until something ends the merge (an undo, a redo,
// a Compare switch). The oldest steps go once there are more than the limit.
class EditHistory {
public:
    static constexpr int kLimit = 500;

    void push(EditStep step);
    // The next step starts a step of its own, whatever its merge key.
    void endMerge() { mergeOpen_ = false; }
    void clear();

    int count() const { return static_cast<int>(steps_.size()); }
    // How many steps are done: undo goes back from here, redo forward.
    int index() const { return index_; }
    bool canUndo() const { return index_ > 0; }
    bool canRedo() const { return index_ < count(); }
    QString undoText() const { return canUndo() ? steps_[index_ - 1].what : QString(); }
    QString redoText() const { return canRedo() ? steps_[index_].what : QString(); }

    // Moves back or forward one step and returns it; nothing at either end.
    const EditStep* stepBack();
    const EditStep* stepForward();

private:
    std::vector<EditStep> steps_;
    int index_ = 0;
    bool mergeOpen_ = false;
};

}  // namespace velmora

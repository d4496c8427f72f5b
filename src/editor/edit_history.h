#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/panel.h"
#include "core/unpack.h"
#include "core/voice_buffer.h"
#include "library/sysex_library.h"
#include "core/undo_steps.h"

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

// What a grown voice came from: its parents (their voices, and the names they
// had) and how it was made, the way first ("breeder crossed", "mutate 30 %").
struct Lineage {
    QString made;
    std::vector<PanelSnapshot> parents{};
    QStringList parentNames{};

    bool operator==(const Lineage&) const = default;
};

struct Generation {
    std::vector<PanelSnapshot> children;
    GenerationRef before = {};  // nothing for the first
    int number = 1;
    Lineage lineage{};  // every child's, the same for all eight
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

// Steps of the same control in a row become one: the voice after the last,
// and the library before the first that changed it.
void mergeSteps(EditStep& last, EditStep&& next);

// The editor's undo history: a slider's steps merge until something ends
// the merge (an undo, a redo, a Compare switch).
using EditHistory = UndoSteps<EditStep>;

}  // namespace velmora

#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QUndoCommand>

#include "core/panel.h"
#include "core/unpack.h"
#include "core/voice_buffer.h"
#include "library/message_library.h"

namespace velmora {

// Everything an edit can change, as plain values: the panel, the voice
// buffer and the numbers of the last decode behind it, what the checksum
// label shows, the library and which entry is selected.
struct WindowState {
    PanelSnapshot panel;
    VoiceBuffer voice{};
    TokenBuffer tokens{};
    QString checksumText;
    std::vector<LibraryEntry> entries;
    int selected = -1;

    bool operator==(const WindowState&) const = default;
};

// One step of the window's history: the state before it and after it. Steps
// on the same control in a row (a slider drag, a run of arrow-key steps)
// merge into one.
class StateStep : public QUndoCommand {
public:
    using Apply = std::function<void(const WindowState&)>;

    // `mergeKey` is the control's merge key, or -1 for a step that never merges.
    StateStep(const QString& what, WindowState before, WindowState after, int mergeKey, Apply apply);

    void undo() override;
    void redo() override;
    int id() const override { return mergeKey_; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    WindowState before_;
    WindowState after_;
    int mergeKey_;
    Apply apply_;
    bool pushing_ = true;
};

}  // namespace velmora

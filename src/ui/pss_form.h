#pragma once

#include <QWidget>

#include "core/voice_buffer.h"
#include "panel_view.h"

class QLabel;
class QListWidget;

namespace velmora {

// The main window: the parameter panel, the library area and the shell's
// buttons. It owns the editor's state for the whole run.
class PSSForm : public QWidget {
    Q_OBJECT

public:
    explicit PSSForm(QWidget* parent = nullptr);

    PanelView& panel() { return panel_; }
    VoiceBuffer& voiceBuffer() { return voiceBuffer_; }

private:
    void buildLibraryArea();
    void buildCommandButtons();

    PanelView panel_;
    VoiceBuffer voiceBuffer_{};
    QLabel* LblInQueue = nullptr;
    QListWidget* ListSysex = nullptr;
};

}  // namespace velmora

#pragma once

#include <cstdint>
#include <vector>

#include <QWidget>

class QLabel;

#include "core/voice_buffer.h"

namespace velmora {

// The Inspector: raw nibbles of the voice buffer that the panel does not
// show, as they were at the last refresh.
class InspectorWindow : public QWidget {
    Q_OBJECT

public:
    explicit InspectorWindow(QWidget* owner);

    void showFields(const VoiceBuffer& voice);

    // "Inspector On/Off" turns it on and off; a refresh shows or hides it accordingly.
    void toggle() { inspbrojac = static_cast<std::int16_t>(-inspbrojac); }
    void turnOff() { inspbrojac = -1; }
    bool isOn() const { return inspbrojac == 1; }
    void refresh(const VoiceBuffer& voice);

private:
    std::int16_t inspbrojac = -1;  // 1 while the Inspector is on, -1 while it is off
    std::vector<QLabel*> labels_;  // in the order of the Inspector's fields
};

}  // namespace velmora

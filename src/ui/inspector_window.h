#pragma once

#include <vector>

#include <QWidget>

class QLabel;

#include "core/voice_buffer.h"

namespace velmora {

// The Inspector: raw nibbles of the voice buffer that the panel does not
// show, as they were at the last refresh.
class InspForm : public QWidget {
    Q_OBJECT

public:
    explicit InspForm(QWidget* owner);

    void showFields(const VoiceBuffer& voice);

private:
    std::vector<QLabel*> labels_;  // in the order of the Inspector's fields
};

}  // namespace velmora

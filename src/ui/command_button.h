#pragma once

#include <QPushButton>

namespace velmora {

// A command button whose caption wraps onto a second line when the button is
// too narrow for it, as the window's small buttons need ("Randomize and Send").
class CommandButton : public QPushButton {
    Q_OBJECT

public:
    CommandButton(const QString& caption, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace velmora

#pragma once

#include <QDialog>

class QPushButton;

namespace velmora {

// The About window: what the program is and its version. "OK" hides it; it
// stays loaded and shows again at the next "ABOUT".
class AboutWindow : public QDialog {
    Q_OBJECT

public:
    explicit AboutWindow(QWidget* owner);

    // Shows the window at the centre of the screen and returns once "OK" has hidden it.
    void showModally();

    QPushButton* okButton() const { return Command1; }

private:
    QPushButton* Command1 = nullptr;
};

}  // namespace velmora

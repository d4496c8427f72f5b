#pragma once

#include <QPushButton>

namespace velmora {

// A command button whose caption wraps onto a second line when the button is
// too narrow for it, as the window's small buttons need ("Randomize and Send").
class CommandButton : public QPushButton {
    Q_OBJECT

public:
    CommandButton(const QString& caption, QWidget* parent);

    // Alt and `key` press the button; the key's first letter in the caption
    // is drawn underlined. The caption's text stays as it is.
    void setAccessKey(QChar key);
    // The caption as drawn, "&" before the underlined letter.
    QString drawnCaption() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QChar accessKey_;
};

}  // namespace velmora
